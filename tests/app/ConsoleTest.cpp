// The console front end's pure parts: command line, exit status, and what it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"
#include "app/ConsoleFrontEnd.h"
#include "testkit/VirtualClock.h"

namespace {

// Each row gives the arguments, the trace environment value (null when unset) and the expected
// action. The port list, trace file and console flag are checked only when the action is not
// Error.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    const char* traceEnv;
    qrd::CommandAction action;
    std::vector<std::string> ports;
    std::string trace;
    bool console;
};
// gtest calls this to print a parameter, so a failing case shows its name instead of a byte dump.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CommandLineCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineCases, Parses) {
    const ParseCase& c = GetParam();
    qrd::CommandLine cmd = qrd::ParseCommandLine(c.args, c.traceEnv);
    // The parser's error text is streamed with a mismatch, so a wrong action shows what the parser
    // objected to.
    EXPECT_EQ(cmd.action, c.action) << cmd.error;
    if (c.action == qrd::CommandAction::Error) {
        EXPECT_FALSE(cmd.error.empty());
        EXPECT_EQ(cmd.error.find('\n'), std::string::npos);  // one line
        return;
    }
    EXPECT_EQ(cmd.options.portPaths, c.ports);
    EXPECT_EQ(cmd.options.traceFile, c.trace);
    EXPECT_EQ(cmd.options.console, c.console);
}

using A = qrd::CommandAction;
// The last lambda turns each case name into the test name's suffix, so the names must be unique.
// MissingPort shows that a --port path that does not exist is rejected during parsing.
// TraceOptionWins shows that --trace overrides the environment value.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineCases,
    ::testing::Values(
        ParseCase{"NoArguments", {}, nullptr, A::Run, {}, "", false},
        ParseCase{"ConsoleTwoPorts",
                  {"--console", "--port", "/dev/null", "--port=/dev/zero"},
                  nullptr,
                  A::Run,
                  {"/dev/null", "/dev/zero"},
                  "",
                  true},
        ParseCase{"TraceFromEnvironment", {"--console"}, "/tmp/t", A::Run, {}, "/tmp/t", true},
        ParseCase{"TraceOptionWins", {"--trace", "/tmp/a"}, "/tmp/b", A::Run, {}, "/tmp/a", false},
        ParseCase{"Version", {"--version"}, nullptr, A::Version, {}, "", false},
        ParseCase{"Help", {"--help"}, nullptr, A::Help, {}, "", false},
        ParseCase{"ListPorts", {"--list-ports"}, nullptr, A::ListPorts, {}, "", false},
        ParseCase{"UnknownOption", {"--frobnicate"}, nullptr, A::Error, {}, "", false},
        ParseCase{"MissingPort",
                  {"--console", "--port", "/nonexistent/ttyQRD"},
                  nullptr,
                  A::Error,
                  {},
                  "",
                  false},
        ParseCase{"PortWithoutValue", {"--port"}, nullptr, A::Error, {}, "", false},
        ParseCase{"EmptyTrace", {"--trace="}, nullptr, A::Error, {}, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Complete and up to date give 0, not found gives 3, and the others give 1. Any text that differs
// from a known status, even slightly, falls to 1.
TEST(ConsoleExitStatus, FollowsTheFinalStatus) {
    EXPECT_EQ(qrd::ExitStatusFor(qrd::kStatusComplete), 0);
    EXPECT_EQ(qrd::ExitStatusFor(qrd::kStatusUpToDate), 0);
    EXPECT_EQ(qrd::ExitStatusFor("QRD 20 code up to date. All done."), 1);  // without its blank
    EXPECT_EQ(qrd::ExitStatusFor(qrd::kStatusNotFound), 3);
    EXPECT_EQ(qrd::ExitStatusFor(qrd::kStatusWrongModel), 1);
    EXPECT_EQ(qrd::ExitStatusFor(qrd::kStatusCommunicationError), 1);
    EXPECT_EQ(qrd::VersionText(), "QRD 20 Installer 1.0.0.1");
}

// With the package present, the output is the version line alone. Without it, the version stays
// the first line and a second line starting "console only: " names the package, which makes
// exactly two newlines.
TEST(CommandLineVersion, NamesAConsoleOnlyBuildAndThePackageItLacks) {
    EXPECT_EQ(qrd::VersionLines(true), "QRD 20 Installer 1.0.0.1\n");
    const std::string consoleOnly = qrd::VersionLines(false);
    // The first line stays the version alone, for whatever reads it.
    EXPECT_EQ(consoleOnly.rfind("QRD 20 Installer 1.0.0.1\n", 0), 0u) << consoleOnly;
    EXPECT_NE(consoleOnly.find("\nconsole only: "), std::string::npos) << consoleOnly;
    EXPECT_NE(consoleOnly.find("qt6-base-dev"), std::string::npos) << consoleOnly;
    EXPECT_EQ(std::count(consoleOnly.begin(), consoleOnly.end(), '\n'), 2) << consoleOnly;
}

// The rewind lets this be called again on the same file, and each call returns everything written
// so far.
std::string ReadAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

// These two temporary files stand in for standard output and standard error. Closing a tmpfile
// file removes it.
struct ConsoleFiles {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ~ConsoleFiles() {
        std::fclose(out);
        std::fclose(err);
    }
};

// The expected 14 lines are three text lines plus 11 progress lines. The text lines are the two
// distinct states, since the repeated search prints once, and the final status. The 11 progress
// lines fit one per tenth from 0% to 100%, even though SetPos moves in 2% steps.
TEST(ConsoleView, PrintsEachStatusChangeOnceAndPlainProgressSteps) {
    ConsoleFiles files;
    qrdtest::CVirtualClock clock;
    qrd::CConsoleView view(files.out, files.err, false, clock);
    view.ShowState("Searching for QRD 20...", "");
    view.ShowState("Searching for QRD 20...", "");
    view.ShowState("QRD 20 found", "");
    view.SetRange(0, 200);
    view.SetPos(0);
    view.Show();
    for (int pos = 0; pos <= 200; pos += 4) view.SetPos(pos);
    view.Hide();
    view.Finish("QRD 20 code update complete.", "");
    EXPECT_EQ(view.FinalStatus(), "QRD 20 code update complete.");

    const std::string out = ReadAll(files.out);
    EXPECT_EQ(out.find("Searching for QRD 20...\nQRD 20 found\n"), 0u) << out;
    EXPECT_NE(out.find("   50%\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  100%\nQRD 20 code update complete.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("\r"), std::string::npos);  // no terminal control without a terminal
    size_t lines = 0;
    for (char ch : out) lines += ch == '\n';
    EXPECT_EQ(lines, 3u + 11u);
}

// Passing true for interactive selects the terminal bar. Both units expect the same percent, rate
// and time left; only the word after the rate follows SetUnit.
TEST(ConsoleView, TerminalBarShowsPercentRateInTheOperationsUnitAndTimeLeft) {
    for (const auto& [unit, expected] :
         {std::pair{qrd::ProgressUnit::Pages, "]  50%  5 pages/s  0:10 left"},
          std::pair{qrd::ProgressUnit::Bytes, "]  50%  5 bytes/s  0:10 left"}}) {
        ConsoleFiles files;
        qrdtest::CVirtualClock clock;
        qrd::CConsoleView view(files.out, files.err, true, clock);
        view.SetUnit(unit);
        view.SetRange(0, 100);
        view.Show();
        clock.Advance(10000);
        view.SetPos(50);  // 5 per second, 50 to go: 10 s left
        const std::string out = ReadAll(files.out);
        EXPECT_NE(out.find(expected), std::string::npos) << out;
    }
}

// The same sequence runs with a terminal and without one. Without one, the diagnostic line must
// start the output or follow a newline.
TEST(ConsoleView, ADiagnosticLineGoesBetweenBarUpdatesOnALineOfItsOwn) {
    for (const bool interactive : {true, false}) {
        ConsoleFiles files;
        qrdtest::CVirtualClock clock;
        qrd::CConsoleView view(files.out, files.err, interactive, clock);
        view.SetUnit(qrd::ProgressUnit::Pages);
        view.SetRange(0, 100);
        view.Show();
        clock.Advance(10000);
        view.SetPos(50);
        view.ShowLine("Hash Memory: 80");
        clock.Advance(1000);
        view.SetPos(60);
        view.Hide();
        const std::string out = ReadAll(files.out);
        const size_t line = out.find("Hash Memory: 80\n");
        ASSERT_NE(line, std::string::npos) << out;
        if (interactive) {
            // The bar's line is cleared first, and the bar comes back below the line.
            EXPECT_EQ(out.rfind("\r\033[K", line), line - 4) << out;
            EXPECT_NE(out.find("\r\033[K[", line), std::string::npos) << out;
        } else {
            EXPECT_TRUE(line == 0 || out[line - 1] == '\n') << out;
        }
    }
}

// ReadAll rewinds each file, so the checks see the success path in out and the failure reason in
// err.
TEST(ConsoleView, BackupFailureGoesToStandardError) {
    ConsoleFiles files;
    qrdtest::CVirtualClock clock;
    qrd::CConsoleView view(files.out, files.err, false, clock);
    view.OnSettingsBackup("/data/qrd20-settings-1.bin", true, "");
    view.OnSettingsBackup("/ro", false, "cannot create /ro: Permission denied");
    EXPECT_NE(ReadAll(files.out).find("/data/qrd20-settings-1.bin"), std::string::npos);
    EXPECT_NE(ReadAll(files.err).find("Permission denied"), std::string::npos);
}

}  // namespace
