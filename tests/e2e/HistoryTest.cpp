// The history file as the programs write and read it: two installer processes on two
// ports at the same time both keep their lines, and qrd20-tool history lists them,
// passing over a damaged line with a warning that names it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/InstallSequence.h"
#include "app/PressHistory.h"
#include "app/PressOutcome.h"
#include "common/TempDir.h"
#include "testkit/SimProcess.h"

namespace {

namespace fs = std::filesystem;

const std::string kInstaller = std::string(QRD_BUILD_DIR) + "/qrd20-installer";
const std::string kTool = std::string(QRD_BUILD_DIR) + "/qrd20-tool";

// Each test's own folder, named after the test program.
struct TempDir : qrdtest::TempDir {
    TempDir() : qrdtest::TempDir("qrd-history") {}
};

// Binary mode keeps line endings untouched; a file that cannot be opened reads as an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// exitStatus stays -1 unless the program is seen to exit normally, so a crash or a failed wait
// never passes as status 0.
struct ProgramResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Starts every program at once, each with the user's data folder dataHome, and waits for all.
std::vector<ProgramResult> RunTogether(const std::vector<std::vector<std::string>>& commands,
                                       const fs::path& dataHome) {
    // The captured streams go to a folder of their own, apart from dataHome.
    TempDir dir;
    std::vector<pid_t> pids;
    for (size_t i = 0; i < commands.size(); ++i) {
        // The variable set in front reaches only this one command, and single quotes keep a path
        // with blanks as one argument.
        std::string line = "XDG_DATA_HOME='" + dataHome.string() + "'";
        for (const std::string& word : commands[i]) line += " '" + word + "'";
        const std::string name = (dir.path / std::to_string(i)).string();
        // Command i writes to i.out and i.err, for example the second command to 1.out and 1.err.
        line += " >'" + name + ".out' 2>'" + name + ".err'";
        // Every child is forked before any wait, so the programs run side by side; a failed exec
        // leaves with 127 through _exit, which skips the exit handlers inherited from the parent.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // A failed fork stores -1, which keeps indexes aligned with commands and is skipped by the
        // pids[i] > 0 check.
        pids.push_back(pid);
    }
    std::vector<ProgramResult> results(commands.size());
    // Each child's files are read only after that child has been waited for, so they hold its
    // whole output.
    for (size_t i = 0; i < pids.size(); ++i) {
        int status = 0;
        if (pids[i] > 0 && ::waitpid(pids[i], &status, 0) == pids[i] && WIFEXITED(status))
            results[i].exitStatus = WEXITSTATUS(status);
        const fs::path name = dir.path / std::to_string(i);
        results[i].out = ReadText(name.string() + ".out");
        results[i].err = ReadText(name.string() + ".err");
    }
    return results;
}

ProgramResult RunOne(const std::vector<std::string>& command, const fs::path& dataHome) {
    return RunTogether({command}, dataHome)[0];
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A table row's cells: the columns stand two or more blanks apart.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    const std::regex gap(" {2,}");
    for (std::sregex_token_iterator it(row.begin(), row.end(), gap, -1), end; it != end; ++it)
        cells.push_back(*it);
    return cells;
}

TEST(HistoryFile, TwoInstallersOnTwoPortsAtOnceBothKeepTheirLinesAndTheToolListsThem) {
    // Two units the update does not fit: each press ends soon after the search.
    qrdtest::CSimProcess application({"--scenario", "other-model"});
    qrdtest::CSimProcess loader({"--scenario", "loader", "--model", "qrd30"});
    ASSERT_TRUE(application.Running());
    ASSERT_TRUE(loader.Running());
    TempDir data;
    // Both installers share one data folder, so both append to the same history file at the same
    // time.
    const std::vector<ProgramResult> runs =
        RunTogether({{kInstaller, "--console", "--port", application.LinkPath()},
                     {kInstaller, "--console", "--port", loader.LinkPath()}},
                    data.path);
    for (const ProgramResult& run : runs) {
        EXPECT_EQ(run.exitStatus, qrd::kExitFailed) << run.out << run.err;
        EXPECT_EQ(run.err, "");
    }

    // The history lives in a qrd20-installer folder under XDG_DATA_HOME.
    const fs::path file = data.path / "qrd20-installer" / qrd::kHistoryFileName;
    const std::string written = ReadText(file);
    const qrd::PressHistory history = qrd::ReadPressHistory(written, file.string());
    EXPECT_TRUE(history.warnings.empty());
    ASSERT_EQ(history.records.size(), 2u) << written;
    // The order is the order they finished in.
    const bool applicationFirst = history.records[0].device == application.LinkPath();
    const qrd::PressRecord& onApplication = history.records[applicationFirst ? 0 : 1];
    const qrd::PressRecord& onLoader = history.records[applicationFirst ? 1 : 0];
    EXPECT_EQ(onApplication.device, application.LinkPath());
    EXPECT_EQ(onLoader.device, loader.LinkPath());
    for (const qrd::PressRecord& r : history.records) {
        EXPECT_EQ(r.port, "COM1");
        EXPECT_EQ(r.status, qrd::kStatusWrongModel);
        EXPECT_EQ(r.outcome, qrd::kExitFailed);
        EXPECT_EQ(r.route, qrd::kRouteNone);
        EXPECT_TRUE(r.steps.empty());
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.found->model, "QRD 30");
    }
    EXPECT_EQ(onApplication.found->state, "application");
    EXPECT_EQ(onLoader.found->state, "loader");

    // A press with long steps, a line cut by a crash and finished off by the next writer,
    // and one being written.
    qrd::PressRecord stepped = history.records[0];
    // Each step is a name, a flag shown as "(check)", and milliseconds: 3400 ms prints as 0:03 and
    // 3723000 ms as 1:02:03, while the press's 3800000 ms prints as 1:03:20.
    stepped.steps = {{"read settings", false, 3400}, {"EEPROM", true, 3723000}};
    stepped.status = qrd::kStatusComplete;
    stepped.outcome = qrd::kExitDone;
    stepped.ms = 3800000;
    const std::string lines = written + qrd::FormatPressRecord(stepped) + "\n";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << lines << "{\"time\":\"cut\"\n"
            << "{\"time\":";
    }

    const ProgramResult table = RunOne({kTool, "history"}, data.path);  // the default file
    EXPECT_EQ(table.exitStatus, 0);
    EXPECT_EQ(table.err, "qrd20-tool: warning: " + file.string() +
                             ":4: damaged line skipped (',' or '}' expected at column 14)\n");
    const std::vector<std::string> rows = Lines(table.out);
    ASSERT_EQ(rows.size(), 5u) << table.out;  // heading, three presses, one line of steps
    EXPECT_EQ(Cells(rows[0]), (std::vector<std::string>{"Time", "Port", "Rate", "Found", "Route",
                                                        "Took", "Exit", "Status"}));
    // The table shows the time as characters 0 to 9 and 11 to 18 of the record's time, joined by a
    // blank.
    const std::string time =
        history.records[0].time.substr(0, 10) + " " + history.records[0].time.substr(11, 8);
    const std::string firstPort = "COM1 (" + history.records[0].device + ")";
    const std::string firstFound = "QRD 30, " + history.records[0].found->state;
    std::vector<std::string> cells = Cells(rows[1]);
    ASSERT_EQ(cells.size(), 8u) << rows[1];
    // This duration varies from run to run, so it is checked as under one minute and then
    // replaced, letting the whole row be compared at once.
    EXPECT_TRUE(std::regex_match(cells[5], std::regex("0:[0-5][0-9]"))) << cells[5];
    cells[5] = "took";
    EXPECT_EQ(cells, (std::vector<std::string>{time, firstPort, "19200", firstFound, "none", "took",
                                               "1", qrd::kStatusWrongModel}));
    // Row 3 is the stepped copy of records[0], sharing its time, port and found cells; row 4 under
    // it lists its steps.
    EXPECT_EQ(Cells(rows[3]),
              (std::vector<std::string>{time, firstPort, "19200", firstFound, "none", "1:03:20",
                                        "0", "QRD 20 code update complete."}));
    EXPECT_EQ(rows[4], "    read settings 0:03, EEPROM (check) 1:02:03");

    // The lines as they are, for other programs.
    const ProgramResult json = RunOne({kTool, "history", "--json", file.string()}, data.path);
    EXPECT_EQ(json.exitStatus, 0);
    EXPECT_EQ(json.out, lines);
    EXPECT_NE(json.err.find(file.string() + ":4: damaged line skipped"), std::string::npos);
}

TEST(HistoryFile, AConsoleRunThatCannotAddItsLineWarnsAndEndsAsItWould) {
    qrdtest::CSimProcess sim({"--scenario", "other-model"});
    ASSERT_TRUE(sim.Running());
    TempDir data;
    // The history's name is taken by a folder.
    const fs::path file = data.path / "qrd20-installer" / qrd::kHistoryFileName;
    // A folder at the history's path makes opening it fail.
    fs::create_directories(file);
    const ProgramResult r = RunOne({kInstaller, "--console", "--port", sim.LinkPath()}, data.path);
    EXPECT_EQ(r.exitStatus, qrd::kExitFailed);
    // The run still prints its status on a line of its own and keeps its exit status.
    EXPECT_NE(r.out.find(std::string("\n") + qrd::kStatusWrongModel + "\n"), std::string::npos)
        << r.out;
    // The warning has no program prefix and is followed by the system's reason.
    EXPECT_TRUE(
        r.err.starts_with("warning: this run could not be added to the history (cannot "
                          "open " +
                          file.string() + ": "))
        << r.err;
}

TEST(HistoryFile, ToolSaysWhenNothingWasRecordedYet) {
    TempDir data;
    // A missing history file is not an error: the table form says so and exits 0, and the JSON
    // form prints nothing.
    const ProgramResult r = RunOne({kTool, "history"}, data.path);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const std::string file = (data.path / "qrd20-installer" / qrd::kHistoryFileName).string();
    EXPECT_EQ(r.out, "No presses recorded yet (no " + file + ").\n");
    const ProgramResult json = RunOne({kTool, "history", "--json"}, data.path);
    EXPECT_EQ(json.exitStatus, 0);
    EXPECT_EQ(json.out, "");
}

}  // namespace
