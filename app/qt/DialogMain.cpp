#include "app/qt/DialogMain.h"

#include <cstdio>
#include <cstdlib>

#include "app/ConsoleFrontEnd.h"
#include "app/qt/InstallerApp.h"

namespace qrd {
namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Whether a window can be opened at all: on X11 and Wayland desktops the session
// names its display; an explicit platform choice is taken as it stands.
bool DisplayAvailable() {
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
#endif
}

}  // namespace

int RunDialog(int argc, char** argv, const InstallerOptions& options) {
    // Without a display the toolkit would abort; the same sequence runs in the terminal.
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "qrd20-installer: no display found, running in the terminal\n");
        return RunConsole(options);
    }
    CInstallerApp app(argc, argv);
    return app.InitInstance(options);
}

}  // namespace qrd
