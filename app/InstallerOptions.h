// What the command line (and the environment) asks of one run of the installer;
// shared by the console front end and the dialog.
#pragma once

#include <string>
#include <vector>

namespace qrd {

inline constexpr const char* kInstallerVersion = "1.0.0.1";
inline constexpr const char* kTraceEnvironmentVariable = "QRD20_TRACE";

struct InstallerOptions {
    bool console = false;                // --console: run in the terminal, no dialog
    std::vector<std::string> portPaths;  // --port PATH (repeatable): COM1, COM2, ... in order
    std::string traceFile;               // --trace FILE or QRD20_TRACE: every byte on the wire
    std::string backupFolder;            // where settings backups go; empty = the per-user default
    std::string journalFile;  // --journal FILE: settings to finish, from another computer
};

}  // namespace qrd
