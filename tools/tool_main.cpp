// qrd20-tool: offline utilities for the carried payload and for settings records.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/ToolCommands.h"
#include "tools/ToolFiles.h"

namespace {

// A command-line command: the name matched against the first argument, its help line, and the
// handler that gets the arguments after the name and returns the exit code.
struct Command {
    const char* name;
    const char* usage;
    int (*run)(const qrdtool::Args&);
};

// Commands are added here as they are built.
constexpr Command kCommands[] = {
    {"payload-info",
     "payload-info                 list the carried flash images and EEPROM content",
     qrdtool::RunPayloadInfo},
    {"payload-dump", "payload-dump ITEM FILE       write one carried item as embedded",
     qrdtool::RunPayloadDump},
    {"pack", "pack [--level N] IN OUT      pack a file as the installer packs BT3 data images",
     qrdtool::RunPack},
    {"convert", "convert OLD NEW              convert a saved settings record to the new layout",
     qrdtool::RunConvert},
    {"show-settings",
     "show-settings FILE           list a settings record, or a journal with both its records",
     qrdtool::RunShowSettings},
    {"history",
     "history [--json] [FILE]      the installer's presses, newest last (or their lines)",
     qrdtool::RunHistory},
};

// Prints the help line of every entry that has a name.
void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: qrd20-tool COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& c : kCommands) {
        if (c.name) std::fprintf(out, "  %s\n", c.usage);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // With no command, usage goes to stderr with exit code 2; "--help" or "-h" prints it to stdout
    // with exit code 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // The handler sees only the arguments after the command name.
    qrdtool::Args args(argv + 2, argv + argc);
    for (const Command& c : kCommands) {
        // The first entry whose name matches wins, and its handler's result is the program's exit
        // code.
        if (c.name && std::strcmp(c.name, argv[1]) == 0) return c.run(args);
    }
    // Falls through to usage exit code 2 when no name matches.
    return qrdtool::BadUsage(std::string("unknown command '") + argv[1] + "'");
}
