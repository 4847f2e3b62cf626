// The Windows dialog front end's entry point.
#pragma once

namespace qrd {

struct InstallerOptions;

// Shows the dialog until it is closed; returns the process exit code.
int RunDialog(int argc, char** argv, const InstallerOptions& options);

}  // namespace qrd
