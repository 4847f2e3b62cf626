#include "app/qt/DialogMain.h"

#include "app/qt/InstallerApp.h"

namespace qrd {

int RunDialog(int argc, char** argv, const InstallerOptions& options) {
    CInstallerApp app(argc, argv);
    return app.InitInstance(options);
}

}  // namespace qrd
