// What the three programs say when they are given something they cannot use: a bad
// command line ends with a pointer at --help, and a file the tool cannot read or write
// is named with the system's reason.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kInstaller = std::string(QRD_BUILD_DIR) + "/qrd20-installer";
const std::string kTool = std::string(QRD_BUILD_DIR) + "/qrd20-tool";
// The simulator is held to the same one-line command-line message as the installer and the tool.
const std::string kSim = QRD_SIM_PROGRAM;

// Each test's own folder, named after the test program.
struct TempDir : qrdtest::TempDir {
    TempDir() : qrdtest::TempDir("qrd-messages") {}
};

struct ProgramResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Runs the program through the shell with stdout and stderr sent to files; exitStatus stays -1
// unless the shell exits normally.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    TempDir dir;
    std::string command = "'" + program + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " >'" + (dir.path / "out").string() + "' 2>'" + (dir.path / "err").string() + "'";
    ProgramResult result;
    const int status = std::system(command.c_str());
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    // A file that cannot be opened reads as an empty string.
    auto text = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    result.out = text(dir.path / "out");
    result.err = text(dir.path / "err");
    return result;
}

// name doubles as the test's suffix through the naming lambda below, so each must be a valid test
// name; PrintTo makes failure output show it instead of the raw fields.
struct BadLine {
    const char* name;
    std::string program;
    std::vector<std::string> args;
};
void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }

class BadCommandLines : public ::testing::TestWithParam<BadLine> {};

// A bad command line must end with status 2, nothing on stdout, and one stderr line such as
// "qrd20-tool: ... (see 'qrd20-tool --help')".
TEST_P(BadCommandLines, EndInOneLineThatPointsAtHelp) {
    const BadLine& c = GetParam();
    const ProgramResult r = RunProgram(c.program, c.args);
    EXPECT_EQ(r.exitStatus, 2) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string name = fs::path(c.program).filename().string();
    const std::string hint = " (see '" + name + " --help')\n";
    EXPECT_TRUE(r.err.starts_with(name + ": ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(hint)) << r.err;
    // A count of one newline rules out a usage text or a second message after the first line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// InstallerMissingPort counts as a command-line error too: the port path is given but does not
// exist.
INSTANTIATE_TEST_SUITE_P(
    Programs, BadCommandLines,
    ::testing::Values(BadLine{"InstallerUnknownOption", kInstaller, {"--bogus"}},
                      BadLine{"InstallerPortWithoutValue", kInstaller, {"--port"}},
                      BadLine{"InstallerMissingPort", kInstaller, {"--port", "/nonexistent/ttyQ"}},
                      BadLine{"ToolUnknownCommand", kTool, {"frobnicate"}},
                      BadLine{"ToolInfoWithArguments", kTool, {"payload-info", "x"}},
                      BadLine{"ToolDumpUnknownItem", kTool, {"payload-dump", "nosuch", "f"}},
                      BadLine{"ToolPackOneFile", kTool, {"pack", "in"}},
                      BadLine{"ToolPackBadLevel", kTool, {"pack", "--level", "x", "in", "out"}},
                      BadLine{"ToolConvertOneFile", kTool, {"convert", "old"}},
                      BadLine{"ToolShowSettingsNoFile", kTool, {"show-settings"}},
                      BadLine{"ToolHistoryUnknownOption", kTool, {"history", "--table"}},
                      BadLine{"ToolHistoryTwoFiles", kTool, {"history", "a", "b"}},
                      BadLine{"SimUnknownOption", kSim, {"--bogus", "1"}},
                      BadLine{"SimOptionWithoutValue", kSim, {"--link"}},
                      BadLine{"SimBadScenario", kSim, {"--link", "/tmp/x", "--scenario", "nosuch"}},
                      BadLine{"SimNoLink", kSim, {"--realistic"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolFiles, AFileThatCannotBeReadOrWrittenIsNamedWithTheSystemsReason) {
    TempDir dir;
    const std::string missingFolder = (dir.path / "images" / "main.bin").string();
    const std::string missingFile = (dir.path / "absent.bin").string();
    const std::string folder = dir.path.string();
    const std::string record = (dir.path / "record.bin").string();
    // record.bin is 4096 zero bytes that convert reads without complaint, so only its write fails;
    // block.bin holds ten bytes for pack.
    std::ofstream(record, std::ios::binary) << std::string(4096, '\0');
    const std::string block = (dir.path / "block.bin").string();
    std::ofstream(block, std::ios::binary) << "aaaaaaaaaa";
    // The expected reasons come from strerror, so they match the platform's own wording.
    const std::string noEntry = std::strerror(ENOENT);

    struct Case {
        std::vector<std::string> args;
        int exitStatus;
        std::string err;
    };
    // missingFolder sits in a folder that does not exist, so writing it fails with ENOENT; write
    // failures end with 1, the read failures of convert and show-settings with 2, and pack's with
    // 1 under a "qrd20-tool pack" prefix.
    const std::vector<Case> cases = {
        {{"payload-dump", "main", missingFolder},
         1,
         "qrd20-tool: cannot write '" + missingFolder + "': " + noEntry + "\n"},
        {{"convert", record, missingFolder},
         1,
         "qrd20-tool: cannot write '" + missingFolder + "': " + noEntry + "\n"},
        {{"convert", missingFile, record},
         2,
         "qrd20-tool: cannot read '" + missingFile + "': " + noEntry + "\n"},
        {{"show-settings", folder},
         2,
         "qrd20-tool: cannot read '" + folder + "': " + std::strerror(EISDIR) + "\n"},
        {{"pack", missingFile, record},
         1,
         "qrd20-tool pack: cannot read '" + missingFile + "': " + noEntry + "\n"},
        {{"pack", block, missingFolder},
         1,
         "qrd20-tool pack: cannot write '" + missingFolder + "': " + noEntry + "\n"},
    };
    // All cases run in one test, and each failure is tagged with the subcommand it came from.
    for (const Case& c : cases) {
        const ProgramResult r = RunProgram(kTool, c.args);
        EXPECT_EQ(r.exitStatus, c.exitStatus) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

}  // namespace
