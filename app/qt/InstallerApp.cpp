/*
 * Names the Qt application, sets its version and icon, then runs the main dialog modally,
 * reporting a trace that could not be opened on stderr first; the exit code is 0.
 */
#include "app/qt/InstallerApp.h"

#include <cstdio>

#include "app/InstallerOptions.h"
#include "app/qt/InstallerDlg.h"
#include "res/AppIcon.h"
#include "res/Resource.h"

namespace qrd {

// m_argc is declared before m_app, so it exists before QApplication takes its reference.
CInstallerApp::CInstallerApp(int argc, char** argv) : m_argc(argc), m_app(m_argc, argv) {
    QApplication::setApplicationName(QRD_FILE_DESCRIPTION);
    QApplication::setApplicationVersion(kInstallerVersion);
    QApplication::setWindowIcon(LoadAppIcon());
}

int CInstallerApp::InitInstance(const InstallerOptions& options) {
    CInstallerDlg dlg(options);
    if (!dlg.Session().TraceError().empty()) {
        std::fprintf(stderr, "qrd20-installer: no trace: %s\n", dlg.Session().TraceError().c_str());
    }
    dlg.exec();
    return 0;
}

}  // namespace qrd
