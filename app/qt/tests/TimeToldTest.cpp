// The time told holds, end to end: the console program and the dialog each update a
// realistic simulated unit over a pseudo-terminal behind a simulated adapter, and their
// traces' status lines show what the user saw and when. The console's "The update takes
// about N min." must lie within 20 % of the update's time, the time left the dialog shows
// as each long step starts within 25 % or a minute of the time that remained. All runs go
// at once: each waits on the line almost all of the time, so together they take as long
// as the slowest (behind the 4 ms adapter).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "app/InstallSequence.h"
#include "testkit/SimProcess.h"

namespace {

// Behind a 16 ms adapter one run takes about a quarter of an hour: that case is a test of
// its own, so CI starts it first and runs the rest beside it.
constexpr std::array<int, 2> kShortAdapterMs = {0, 4};
constexpr std::array<int, 1> kSlowAdapterMs = {16};
constexpr int kWaitMs = 25 * 60 * 1000;
constexpr double kConsoleTolerance = 0.20;
constexpr double kDialogTolerance = 0.25;
constexpr double kDialogSlackS = 60;
// Lines of a step's start: the time left the step was announced with, and the one
// before it that the status came with.
constexpr uint32_t kStepStartMs = 5000;
// A line shown for less than this was never read.
constexpr uint32_t kUnreadMs = 100;

struct TraceLine {
    uint32_t ms;
    std::string text;
};

// The "<ms> status: <text>" lines of a trace.
std::vector<TraceLine> StatusLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<TraceLine> lines;
    const std::regex status(R"(^\s*(\d+) status: (.*)$)");
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, m, status))
            lines.push_back({static_cast<uint32_t>(std::stoul(m[1])), m[2]});
    return lines;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The seconds "about N min" or "about N s" can stand for: (N - 1) to N minutes (or
// seconds), as the text rounds up.
struct Told {
    double lowS;
    double highS;
};
std::optional<Told> ParseTold(const std::string& text, const std::regex& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, pattern)) return std::nullopt;
    const double n = std::stod(m[1]);
    const double unit = m[2] == "min" ? 60 : 1;
    return Told{(n - 1) * unit, n * unit};
}

// True when what was told can stand for a time within tolerance of the actual one.
bool Holds(const Told& told, double actualS, double toleranceS) {
    return told.highS >= actualS - toleranceS && told.lowS <= actualS + toleranceS;
}

// One simulated unit behind the adapter and its temporary folder.
struct Unit {
    explicit Unit(int adapterMs)
        : sim({"--scenario", "old-gen", "--realistic", "--adapter-latency",
               std::to_string(adapterMs)}) {}
    qrdtest::CSimProcess sim;
    QTemporaryDir dir;
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
};

// The console program, its output in a file.
class CConsoleRun {
public:
    CConsoleRun(int adapterMs) : m_unit(adapterMs) {
        const std::string installer = QRD_BUILD_DIR "/qrd20-installer";
        const std::string out = m_unit.Path("console.out");
        const std::string data = m_unit.Path("data");
        const std::string trace = m_unit.Path("console.trace");
        m_pid = fork();
        if (m_pid == 0) {
            std::freopen(out.c_str(), "w", stdout);
            std::freopen(out.c_str(), "a", stderr);
            setenv("XDG_DATA_HOME", data.c_str(), 1);
            execl(installer.c_str(), installer.c_str(), "--console", "--port",
                  m_unit.sim.LinkPath().c_str(), "--trace", trace.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~CConsoleRun() {
        if (m_pid > 0 && !Ended()) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Ended() {
        if (m_status) return true;
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, WNOHANG) != m_pid) return m_pid <= 0;
        m_status = status;
        return true;
    }
    int ExitStatus() const {
        return m_status && WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : -1;
    }
    std::string Output() const { return ReadText(m_unit.Path("console.out")); }
    std::vector<TraceLine> Statuses() const { return StatusLines(m_unit.Path("console.trace")); }

private:
    Unit m_unit;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// The dialog, pressed once.
class CDialogRun {
public:
    CDialogRun(int adapterMs) : m_unit(adapterMs) {
        qrd::InstallerOptions options;
        options.portPaths = {m_unit.sim.LinkPath()};
        options.backupFolder = m_unit.Path("backups");
        options.traceFile = m_unit.Path("dialog.trace");
        m_dialog = std::make_unique<qrd::CInstallerDlg>(options);
        m_dialog->show();
        qrdtest::DialogControls(*m_dialog).install->click();
    }
    bool Ended() const { return !m_dialog->IsSequenceRunning(); }
    std::vector<TraceLine> Statuses() const { return StatusLines(m_unit.Path("dialog.trace")); }

private:
    Unit m_unit;
    std::unique_ptr<qrd::CInstallerDlg> m_dialog;
};

// The ms of the last line with exactly this text, if any.
std::optional<uint32_t> LastAt(const std::vector<TraceLine>& lines, const std::string& text) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->text == text) return it->ms;
    return std::nullopt;
}

void CheckConsole(int adapterMs, CConsoleRun& run) {
    SCOPED_TRACE("console behind " + std::to_string(adapterMs) + " ms");
    const std::string output = run.Output();
    EXPECT_EQ(run.ExitStatus(), 0) << output;
    const std::optional<uint32_t> endMs = LastAt(run.Statuses(), qrd::kStatusComplete);
    ASSERT_TRUE(endMs) << output;
    const std::optional<Told> told =
        ParseTold(output, std::regex(R"(update takes about (\d+) (min|s))"));
    ASSERT_TRUE(told) << output;
    const double actualS = *endMs / 1000.0;
    EXPECT_TRUE(Holds(*told, actualS, kConsoleTolerance * actualS))
        << "told " << told->lowS << " to " << told->highS << " s, took " << actualS << " s\n"
        << output;
}

void CheckDialog(int adapterMs, const CDialogRun& run) {
    SCOPED_TRACE("dialog behind " + std::to_string(adapterMs) + " ms");
    const std::vector<TraceLine> lines = run.Statuses();
    std::string shown;
    for (const TraceLine& line : lines) shown += std::to_string(line.ms) + " " + line.text + "\n";
    const std::optional<uint32_t> endMs = LastAt(lines, qrd::kStatusComplete);
    ASSERT_TRUE(endMs) << shown;
    const std::regex timeLeft(R"( - about (\d+) (min|s) left$)");
    // The status each long step starts under, in the order they come (the settings check
    // starts inside the main code's session, under its status, with no line of its own).
    const std::vector<std::string> steps = {qrd::kStatusGetting, qrd::kStatusEeLoader,
                                            qrd::kStatusSaving, qrd::kStatusEeprom,
                                            qrd::kStatusEeDone};
    for (const std::string& step : steps) {
        SCOPED_TRACE(step);
        // The step's first line, then its lines with a time left at its start (the settings
        // read tells its time once the line is measured, its first time left).
        auto first = std::find_if(lines.begin(), lines.end(),
                                  [&](const TraceLine& l) { return l.text.rfind(step, 0) == 0; });
        ASSERT_NE(first, lines.end()) << shown;
        int checked = 0;
        for (auto it = first; it != lines.end() && it->text.rfind(step, 0) == 0; ++it) {
            // A line replaced at once (the status came with the time left of the step
            // before, and the new step's followed) was never read.
            const auto next = std::next(it);
            if (next != lines.end() && next->ms - it->ms < kUnreadMs) continue;
            const bool atStart = it->ms - first->ms <= kStepStartMs;
            const std::optional<Told> told = ParseTold(it->text, timeLeft);
            if (!told || (!atStart && (step != qrd::kStatusGetting || checked > 0))) continue;
            const double remainingS = (*endMs - it->ms) / 1000.0;
            const double toleranceS = std::max(kDialogTolerance * remainingS, kDialogSlackS);
            EXPECT_TRUE(Holds(*told, remainingS, toleranceS))
                << it->ms << " ms: \"" << it->text << "\" with " << remainingS << " s left\n"
                << shown;
            ++checked;
        }
        EXPECT_GT(checked, 0) << shown;
    }
}

// Runs the console and the dialog behind each adapter, all at once, and checks them.
void CheckAdapters(std::span<const int> adapterMs) {
    std::vector<std::unique_ptr<CConsoleRun>> consoles;
    std::vector<std::unique_ptr<CDialogRun>> dialogs;
    for (int ms : adapterMs) {
        consoles.push_back(std::make_unique<CConsoleRun>(ms));
        dialogs.push_back(std::make_unique<CDialogRun>(ms));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(consoles.begin(), consoles.end(),
                               [](const auto& run) { return run->Ended(); }) &&
                   std::all_of(dialogs.begin(), dialogs.end(),
                               [](const auto& run) { return run->Ended(); });
        },
        kWaitMs));
    for (size_t i = 0; i < adapterMs.size(); ++i) {
        CheckConsole(adapterMs[i], *consoles[i]);
        CheckDialog(adapterMs[i], *dialogs[i]);
    }
}

TEST(TimeTold, ConsoleAndDialogHoldBehindAdaptersOf0And4Ms) { CheckAdapters(kShortAdapterMs); }

TEST(TimeTold, ConsoleAndDialogHoldBehindA16MsAdapter) { CheckAdapters(kSlowAdapterMs); }

}  // namespace
