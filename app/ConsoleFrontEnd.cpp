/*
 * Runs the install sequence in a terminal. CConsoleView receives the sequence's status lines,
 * notes and progress. RunConsole builds a session around the view, runs one press on the calling
 * thread and maps the final status to an exit status. On a terminal the view redraws a one-line
 * bar in place, erasing it before any other line is printed and drawing it again afterwards.
 * Otherwise it prints one plain line per tenth of the range. Status lines and notes also go to the
 * trace once RunConsole has set it.
 */
#include "app/ConsoleFrontEnd.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "app/CommandLine.h"
#include "app/FrontEndTexts.h"
#include "app/InstallerSession.h"
#include "platform/PortList.h"

#ifdef _WIN32
#include <io.h>
#define QRD_ISATTY(fd) _isatty(fd)
#define QRD_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define QRD_ISATTY(fd) isatty(fd)
#define QRD_FILENO(f) fileno(f)
#endif

namespace qrd {

namespace {

constexpr int kBarWidth = 30;
constexpr uint32_t kRedrawIntervalMs = 100;  // a bar redraw at most this often
constexpr int kPlainStepPercent = 10;        // without a terminal, one line per this many percent

struct UnitName {
    ProgressUnit unit;
    const char* name;
};
constexpr std::array<UnitName, 2> kUnitNames = {{
    {ProgressUnit::Bytes, "bytes"},
    {ProgressUnit::Pages, "pages"},
}};

// " pages/s": the rate's unit as the bar prints it; "/s" when the operation named none.
std::string RateUnit(std::optional<ProgressUnit> unit) {
    // A reset optional equals no entry, so it falls through to the plain "/s".
    for (const UnitName& entry : kUnitNames) {
        if (unit == entry.unit) return std::string(" ") + entry.name + "/s";
    }
    return "/s";
}

// Rounds to the nearest second and prints minutes:seconds. For example, 125.6 s becomes 126,
// printed "2:06". Minutes are not folded into hours.
std::string FormatDuration(double seconds) {
    long total = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace

CConsoleView::CConsoleView(std::FILE* out, std::FILE* err, bool interactive, IClock& clock)
    : m_out(out), m_err(err), m_interactive(interactive), m_clock(clock) {}

// "\r\033[K" returns to the start of the line and erases it, so the next text replaces the bar.
// When no bar is drawn, nothing is written.
void CConsoleView::ClearBar() {
    if (m_barDrawn) {
        std::fputs("\r\033[K", m_out);
        m_barDrawn = false;
    }
}

// m_anyPrinted lets the very first status print even when it equals the initially empty
// m_lastPrinted. Each status is printed after clearing the bar, and the bar is redrawn below it.
void CConsoleView::PrintStatus(const std::string& status) {
    // The dialog repaints the same line many times; a terminal shows each change once.
    if (m_anyPrinted && status == m_lastPrinted) return;
    ClearBar();
    std::fprintf(m_out, "%s\n", status.c_str());
    if (m_trace) m_trace->OnStatus(status);
    m_lastPrinted = status;
    m_anyPrinted = true;
    if (m_visible && m_interactive) DrawBar(true);
    std::fflush(m_out);
}

void CConsoleView::ShowState(const std::string& status, const std::string& /*serial*/) {
    PrintStatus(status);
}

// The status is kept for FinalStatus as well as printed.
void CConsoleView::Finish(const std::string& status, const std::string& /*serial*/) {
    PrintStatus(status);
    m_final = status;
}

void CConsoleView::WaitCursor(bool /*on*/) {}

// An empty or inverted range reads as 100, and pos is clamped into the range. For example, low 0,
// high 200, pos 50 gives 50*100/200 = 25. The long long keeps done*100 from overflowing int.
int CConsoleView::Percent() const {
    if (m_high <= m_low) return 100;
    long long done = std::clamp(m_pos, m_low, m_high) - m_low;
    return static_cast<int>(done * 100 / (m_high - m_low));
}

void CConsoleView::SetUnit(ProgressUnit unit) { m_unit = unit; }

// A new range starts at its low end.
void CConsoleView::SetRange(int low, int high) {
    m_low = low;
    m_high = high;
    m_pos = low;
}

// The position is stored even while hidden, so Show and Percent see it. Plain output prints a line
// only when the tens of the percent change: 37% after 29% prints one "30%" line.
void CConsoleView::SetPos(int pos) {
    m_pos = pos;
    if (!m_visible) return;
    if (m_interactive) {
        DrawBar(false);
    } else {
        int step = Percent() / kPlainStepPercent;
        if (step != m_lastPlainStep) {
            m_lastPlainStep = step;
            std::fprintf(m_out, "  %3d%%\n", step * kPlainStepPercent);
            std::fflush(m_out);
        }
    }
}

// Records the time and position, so the rate counts only progress made while shown. Resetting
// m_lastPlainStep makes the first SetPos print its line, even at 0%.
void CConsoleView::Show() {
    if (m_visible) return;
    m_visible = true;
    m_shownAtMs = m_clock.NowMs();
    m_posAtShow = m_pos;
    m_lastPlainStep = -1;
    if (m_interactive) DrawBar(true);
}

void CConsoleView::Hide() {
    if (!m_visible) return;
    m_visible = false;
    // Dropping the unit means a later operation that names none shows plain "/s".
    m_unit.reset();
    ClearBar();
    std::fflush(m_out);
}

void CConsoleView::ShowLine(const std::string& line) {
    ClearBar();
    std::fprintf(m_out, "%s\n", line.c_str());
    if (m_trace) m_trace->OnNote(line);
    if (m_visible && m_interactive) DrawBar(true);
    std::fflush(m_out);
}

void CConsoleView::DrawBar(bool force) {
    const uint32_t now = m_clock.NowMs();
    // An unforced redraw within 100 ms of the last is skipped; forced redraws, made after a
    // printed line, always draw. The unsigned subtraction still gives the elapsed time when NowMs
    // wraps.
    if (!force && m_barDrawn && now - m_lastDrawMs < kRedrawIntervalMs) return;
    m_lastDrawMs = now;
    const int percent = Percent();
    // For example, 25% of 30 columns gives 7 '#' by integer division, then 23 '.'.
    const int filled = percent * kBarWidth / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    const double seconds = (now - m_shownAtMs) / 1000.0;
    const int done = m_pos - m_posAtShow;
    std::string detail;
    // The rate waits for half a second and some progress, so it never divides by zero. For
    // example, 60 pages in 2 s gives 30 pages/s, and 300 pages left then print "0:10 left".
    if (seconds > 0.5 && done > 0) {
        const double rate = done / seconds;
        const int left = std::max(0, m_high - std::clamp(m_pos, m_low, m_high));
        char text[64];
        std::snprintf(text, sizeof text, "  %.0f%s  %s left", rate, RateUnit(m_unit).c_str(),
                      FormatDuration(left / rate).c_str());
        detail = text;
    }
    std::fprintf(m_out, "\r\033[K[%s] %3d%%%s", bar.c_str(), percent, detail.c_str());
    std::fflush(m_out);
    m_barDrawn = true;
}

// Success goes to out and failure to err as a warning. Either way the bar is cleared first and
// redrawn afterwards.
void CConsoleView::OnSettingsBackup(const std::filesystem::path& path, bool saved,
                                    const std::string& error) {
    ClearBar();
    if (saved) {
        std::fprintf(m_out, "Settings read from the unit saved to %s\n", path.string().c_str());
        std::fflush(m_out);
    } else {
        std::fprintf(m_err,
                     "warning: the settings read from the unit could not be saved on this "
                     "computer (%s); the update goes on\n",
                     error.c_str());
        std::fflush(m_err);
    }
    if (m_visible && m_interactive) DrawBar(true);
}

void CConsoleView::OnSettingsJournalUnsaved(const std::string& error) {
    ClearBar();
    std::fprintf(m_err,
                 "warning: the settings journal could not be saved on this computer (%s); "
                 "if this run fails, the next one cannot finish the settings transfer\n",
                 error.c_str());
    std::fflush(m_err);
    if (m_visible && m_interactive) DrawBar(true);
}

namespace {

// The group advice is appended only when the description does not already mention it.
std::string OpenErrorHint(OpenError error) {
    // The port opened but the unit stopped answering, and the link closed it.
    if (error == OpenError::None) return "the port opened, but the unit stopped answering";
    std::string text = DescribeOpenError(error);
    if (error == OpenError::PermissionDenied && text.find("dialout") == std::string::npos)
        text += " (add your user to the dialout group and log in again)";
    return text;
}

}  // namespace

// The bar is used only when stdout is a terminal. The whole press runs inside OnInstallUpgradeNow
// on this thread, and its final status alone picks the exit status.
int RunConsole(const InstallerOptions& options) {
    const bool interactive = QRD_ISATTY(QRD_FILENO(stdout)) != 0;
    std::printf("%s%s\n", VersionText().c_str(),
                DevelopmentPayload() ? " (development payload)" : "");
    std::fflush(stdout);

    CConsoleView view(stdout, stderr, interactive);
    CInstallerSession session(options, view, &view);
    // A trace that could not be set up ends the run before the sequence runs, with the
    // bad-command-line status.
    if (!session.TraceError().empty()) {
        std::fprintf(stderr, "qrd20-installer: %s\n", session.TraceError().c_str());
        return kExitUsage;
    }
    // Set after the session exists, because the trace belongs to the session.
    view.SetTrace(session.Trace());
    session.Sequence().OnInstallUpgradeNow();
    // A history failure is only a warning and does not change the exit status.
    if (!session.History().HistoryError().empty()) {
        std::fprintf(stderr, "warning: this run could not be added to the history (%s)\n",
                     session.History().HistoryError().c_str());
    }

    const std::string& status = session.Sequence().Status();
    // For a communication error, stderr gets the port and the reason its last open gave.
    if (status == kStatusCommunicationError) {
        std::fprintf(stderr, "qrd20-installer: %s: %s\n",
                     session.DescribePort(session.Link().PortName()).c_str(),
                     OpenErrorHint(session.Link().LastOpenError()).c_str());
    }
    if (status == kStatusNotFound) {
        // Not found may only mean not reachable: say which ports could not be tried.
        for (const std::string& line : NotFoundNotes(session.PassedOverPorts()))
            std::fprintf(stderr, "qrd20-installer: %s\n", line.c_str());
    }
    return ExitStatusFor(status);
}

// Prints the port list and returns kExitDone every time.
int RunListPorts(const InstallerOptions& options) {
    std::fputs(DescribePorts(BuildPortList(options.portPaths)).c_str(), stdout);
    return kExitDone;
}

}  // namespace qrd
