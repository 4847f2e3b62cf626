// CInstallerApp: the application object. It runs the main dialog modally and
// the process ends when the dialog closes.
#pragma once

#include <QApplication>

namespace qrd {

struct InstallerOptions;

class CInstallerApp {
public:
    CInstallerApp(int argc, char** argv);

    // Shows the dialog until it is closed; returns the process exit code.
    int InitInstance(const InstallerOptions& options);

private:
    int m_argc;  // QApplication keeps a reference to it
    QApplication m_app;
};

}  // namespace qrd
