/*
 * Turns the installer's arguments into a CommandLine. Options are matched in order, and valued
 * options take their value through TakeValue. The first error stops parsing and returns
 * CommandAction::Error with a one-line message. The help, version and port-list flags only set the
 * action, so the last one given wins. The --console, --port, --journal and --trace options fill
 * the InstallerOptions. The file also builds the version and usage texts that the front ends
 * print.
 */
#include "app/CommandLine.h"

#include <filesystem>
#include <string_view>

namespace qrd {

namespace {

// Accepts "--name VALUE" and "--name=VALUE"; i is advanced past a separate value.
bool TakeValue(std::span<const std::string> args, size_t& i, std::string_view name,
               std::string& value, std::string& error) {
    // In "--port=/dev/ttyS0" the value is "/dev/ttyS0". The size check rules out a bare "--port"
    // and the '=' check rules out "--portx". Otherwise the next argument becomes the value,
    // whatever it starts with, and i moves past it.
    std::string_view arg = args[i];
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        value = std::string(arg.substr(name.size() + 1));
    } else if (i + 1 < args.size()) {
        value = args[++i];
    } else {
        error = std::string(name) + " needs a value";
        return false;
    }
    // Both forms can yield an empty value ("--port=" or a following ""), and both are refused
    // here.
    if (value.empty()) {
        error = std::string(name) + " needs a non-empty value";
        return false;
    }
    return true;
}

// True for the bare name or the name followed by '='. So "--portable" is not taken as --port and
// ends as an unknown option.
bool Matches(std::string_view arg, std::string_view name) {
    return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                           arg[name.size()] == '=');
}

// The error_code overload keeps filesystem errors from throwing: a path that cannot be checked
// counts as missing.
bool PortExists(const std::string& path) {
#ifdef _WIN32
    // COM ports are not files; the port layer checks them when they are opened.
    if (path.rfind("COM", 0) == 0) return true;
#endif
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string> args, const char* traceEnvironment) {
    CommandLine cmd;
    // Marks the result as an error and returns a copy of cmd, so options parsed before the bad
    // argument stay in it.
    auto fail = [&cmd](std::string message) {
        cmd.action = CommandAction::Error;
        cmd.error = std::move(message);
        return cmd;
    };
    // Records whether --trace was given, so that a --trace on the command line outranks
    // QRD20_TRACE.
    bool traceGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        // Parsing goes on after these flags, so a bad argument later still makes the result an
        // Error.
        if (arg == "--help" || arg == "-h") {
            cmd.action = CommandAction::Help;
        } else if (arg == "--version") {
            cmd.action = CommandAction::Version;
        } else if (arg == "--list-ports") {
            cmd.action = CommandAction::ListPorts;
        } else if (arg == "--console") {
            cmd.options.console = true;
        } else if (Matches(arg, "--port")) {
            if (!TakeValue(args, i, "--port", value, cmd.error)) return fail(cmd.error);
            if (!PortExists(value)) return fail("--port " + value + ": no such file or device");
            cmd.options.portPaths.push_back(value);
        } else if (Matches(arg, "--journal")) {
            if (!TakeValue(args, i, "--journal", value, cmd.error)) return fail(cmd.error);
            if (!PortExists(value)) return fail("--journal " + value + ": no such file");
            cmd.options.journalFile = value;
        } else if (Matches(arg, "--trace")) {
            if (!TakeValue(args, i, "--trace", value, cmd.error)) return fail(cmd.error);
            cmd.options.traceFile = value;
            traceGiven = true;
        } else {
            return fail("unknown option: " + arg);
        }
    }
    // The environment value counts only when it is non-null and non-empty; otherwise traceFile is
    // left as parsed.
    if (!traceGiven && traceEnvironment && *traceEnvironment)
        cmd.options.traceFile = traceEnvironment;
    return cmd;
}

std::string VersionText() { return std::string("QRD 20 Installer ") + kInstallerVersion; }

std::string VersionLines(bool hasDialog) {
    if (hasDialog) return VersionText() + "\n";
    return VersionText() + "\nconsole only: built without Qt 6 Widgets, so without the dialog" +
           " (install " + QRD_QT_PACKAGE + " and build again for it)\n";
}

std::string UsageText() {
    return "Usage: qrd20-installer [--console] [--port PATH]... [--trace FILE] [--journal FILE]\n"
           "       qrd20-installer --list-ports | --version | --help\n"
           "\n"
           "Installs the QRD 20 software into a unit on a serial port.\n"
           "\n"
           "  --console      run in this terminal instead of opening the dialog\n"
           "  --port PATH    serial port to search (repeatable, first is COM1);\n"
           "                 default: QRD20_PORTS (colon-separated), else the ports found\n"
           "  --trace FILE   record every byte sent and received (also QRD20_TRACE=FILE)\n"
           "  --journal FILE finish the unit's settings from this journal, copied from the\n"
           "                 computer that began an interrupted update\n"
           "  --list-ports   show the ports that would be searched\n"
           "  --version      print the version\n"
           "  --help         print this text\n"
           "\n"
           "Exit status (console): 0 updated or up to date, 1 failed (press again),\n"
           "2 bad command line, 3 no unit found, 4 code installed but the settings left\n"
           "as found (no journal here tells whether they were converted; see --journal).\n";
}

}  // namespace qrd
