// The installer in a terminal: the same sequence as the dialog, each status line
// printed as the dialog would show it, and a progress bar on a terminal.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/InstallSequence.h"
#include "app/InstallerOptions.h"
#include "app/PressOutcome.h"
#include "app/TraceFile.h"
#include "platform/Clock.h"

namespace qrd {

class CConsoleView : public ISequenceView, public ISequenceNotes {
public:
    // interactive: draw a live bar (stdout is a terminal); otherwise plain lines.
    CConsoleView(std::FILE* out, std::FILE* err, bool interactive, IClock& clock = SystemClock());

    void ShowState(const std::string& status, const std::string& serial) override;
    void Finish(const std::string& status, const std::string& serial) override;
    void WaitCursor(bool on) override;
    // The console tells the update's time once (OnUpdateTime), not as time left per step.
    void StartLongStep(UpdateStep, std::optional<uint32_t>, bool) override {}
    void LineMeasured(uint32_t) override {}
    void SetUnit(ProgressUnit unit) override;
    void SetRange(int low, int high) override;
    void SetPos(int pos) override;
    void Show() override;
    void Hide() override;
    void ShowLine(const std::string& line) override;
    void OnSettingsBackup(const std::filesystem::path& path, bool saved,
                          const std::string& error) override;
    void OnSettingsJournalUnsaved(const std::string& error) override;
    // The journal's name is in the history; the terminal needs no line for it.
    void OnSettingsJournalWritten(const std::filesystem::path&) override {}
    void OnUpdateTime(const std::string& line) override { ShowLine(line); }

    const std::string& FinalStatus() const { return m_final; }
    // The trace that records each status line and note printed (none by default).
    void SetTrace(CTraceFile* trace) { m_trace = trace; }

private:
    void PrintStatus(const std::string& status);
    void ClearBar();
    void DrawBar(bool force);
    int Percent() const;

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_interactive;
    IClock& m_clock;
    CTraceFile* m_trace = nullptr;
    std::string m_lastPrinted;
    bool m_anyPrinted = false;
    std::string m_final;
    int m_low = 0;
    int m_high = 100;
    int m_pos = 0;
    std::optional<ProgressUnit> m_unit;  // what the range counts, for the rate
    bool m_visible = false;
    bool m_barDrawn = false;
    uint32_t m_shownAtMs = 0;
    int m_posAtShow = 0;
    uint32_t m_lastDrawMs = 0;
    int m_lastPlainStep = -1;
};

// Runs one press in the terminal and returns the exit status.
int RunConsole(const InstallerOptions& options);

// Prints the ports that would be searched.
int RunListPorts(const InstallerOptions& options);

}  // namespace qrd
