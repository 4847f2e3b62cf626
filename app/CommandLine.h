// The installer's command line.
#pragma once

#include <span>
#include <string>

#include "app/InstallerOptions.h"

namespace qrd {

enum class CommandAction { Run, Help, Version, ListPorts, Error };

struct CommandLine {
    CommandAction action = CommandAction::Run;
    InstallerOptions options;
    std::string error;  // one line, for CommandAction::Error
};

// args: the arguments after the program name. traceEnvironment: the value of
// QRD20_TRACE (may be null), used when --trace is not given.
CommandLine ParseCommandLine(std::span<const std::string> args, const char* traceEnvironment);

std::string UsageText();
std::string VersionText();
// What --version prints: VersionText, and for a build without a dialog a second line
// that says so and names the package the dialog needs.
std::string VersionLines(bool hasDialog);

}  // namespace qrd
