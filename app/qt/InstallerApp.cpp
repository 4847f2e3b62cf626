#include "app/qt/InstallerApp.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/InstallerOptions.h"
#include "app/InstallerSession.h"
#include "app/RecordingPortProvider.h"
#include "app/TraceFile.h"
#include "app/qt/InstallerDlg.h"
#include "platform/PortList.h"
#include "res/AppIcon.h"
#include "res/Resource.h"

namespace qrd {

CInstallerApp::CInstallerApp(int argc, char** argv) : m_argc(argc), m_app(m_argc, argv) {
    QApplication::setApplicationName(QRD_FILE_DESCRIPTION);
    QApplication::setApplicationVersion(kInstallerVersion);
    QApplication::setWindowIcon(LoadAppIcon());
}

int CInstallerApp::InitInstance(const InstallerOptions& options) {
    std::vector<std::string> paths;
    for (const PortInfo& port : BuildPortList(options.portPaths)) paths.push_back(port.path);
    CRecordingPortProvider ports(MakePortProvider(paths, DevelopmentPayload()), paths);

    // Declared before the dialog: the dialog's link writes to it until the dialog is gone.
    CTraceFile trace;
    std::string traceError;
    const bool tracing = !options.traceFile.empty() && trace.Open(options.traceFile, traceError);
    if (!options.traceFile.empty() && !tracing) {
        std::fprintf(stderr, "qrd20-installer: no trace: %s\n", traceError.c_str());
    }

    CInstallerDlg dlg(ports);
    if (tracing) dlg.Link().SetTrace(&trace);
    dlg.Sequence().SetPortRefusals(&ports);
    if (!options.backupFolder.empty()) dlg.Sequence().SetBackupFolder(options.backupFolder);
    dlg.exec();
    return 0;
}

}  // namespace qrd
