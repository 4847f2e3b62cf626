// Entry point of the dialog front end.
#pragma once

namespace qrd {

struct InstallerOptions;

// Runs the installer's dialog until the user closes it; returns the process exit code.
int RunDialog(int argc, char** argv, const InstallerOptions& options);

}  // namespace qrd
