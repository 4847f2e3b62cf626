// qrd20-installer: the dialog, or with --console the same sequence in a terminal.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ConsoleFrontEnd.h"
#include "app/InstallerOptions.h"

#if defined(QRD_HAVE_WIN_DIALOG)
#include "app/win/DialogMain.h"
#elif defined(QRD_HAVE_GUI)
#include "app/qt/DialogMain.h"
#endif

namespace {
#if defined(QRD_HAVE_WIN_DIALOG) || defined(QRD_HAVE_GUI)
// VersionLines is told whether this build carries a dialog front end, decided at compile time by
// the same macros that pick the DialogMain header.
constexpr bool kHasDialog = true;
#else
constexpr bool kHasDialog = false;
#endif
}  // namespace

int main(int argc, char** argv) {
    // argv[0] is skipped when present; with argc 0 the vector is built from an empty range instead
    // of starting past the end.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // The trace variable's value, or null when it is unset, goes to the parser alongside the
    // arguments.
    const qrd::CommandLine cmd =
        qrd::ParseCommandLine(args, std::getenv(qrd::kTraceEnvironmentVariable));
    // Only Run falls through; every other action returns here, so help, version, errors and port
    // listing never open a window.
    switch (cmd.action) {
        case qrd::CommandAction::Error:
            std::fprintf(stderr, "qrd20-installer: %s (see 'qrd20-installer --help')\n",
                         cmd.error.c_str());
            return qrd::kExitUsage;
        case qrd::CommandAction::Help:
            std::fputs(qrd::UsageText().c_str(), stdout);
            return qrd::kExitDone;
        case qrd::CommandAction::Version:
            std::fputs(qrd::VersionLines(kHasDialog).c_str(), stdout);
            return qrd::kExitDone;
        case qrd::CommandAction::ListPorts:
            return qrd::RunListPorts(cmd.options);
        case qrd::CommandAction::Run:
            break;
    }
#if defined(QRD_HAVE_WIN_DIALOG) || defined(QRD_HAVE_GUI)
    // Without --console a dialog build hands control to the dialog front end; builds without one
    // always run in the terminal.
    if (!cmd.options.console) return qrd::RunDialog(argc, argv, cmd.options);
#endif
    return qrd::RunConsole(cmd.options);
}
