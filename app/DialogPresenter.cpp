#include "app/DialogPresenter.h"

#include <system_error>

#include "app/FrontEndTexts.h"
#include "app/PressOutcome.h"
#include "app/ProcedureText.h"
#include "app/RecordingPortProvider.h"

namespace qrd {
namespace {

std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

CDialogPresenter::CDialogPresenter(IDialogWidgets& widgets, const InstallerOptions& options,
                                   IPortProvider* ports, IClock& clock)
    : m_widgets(widgets),
      m_session(ports != nullptr
                    ? std::make_unique<CInstallerSession>(*ports, clock, options, *this, this)
                    : std::make_unique<CInstallerSession>(options, *this, this)) {}

CDialogPresenter::~CDialogPresenter() { EndPress(); }

void CDialogPresenter::Initialise() {
    m_widgets.ShowProcedure(BuildProcedureText());
    UpdateData();
    m_pass = PassMarker::NotChecked;
}

bool CDialogPresenter::SetUpSequence(const std::function<void(CInstallSequence&)>& setUp) {
    if (IsPressRunning()) return false;
    setUp(m_session->Sequence());
    return true;
}

void CDialogPresenter::PressInstall() {
    if (IsPressRunning() || m_closing) return;
    // A window that handled no messages for minutes would be marked as hung and
    // invite the user to kill it mid-write, so the sequence runs on a worker. What it
    // posts is applied only once this has returned.
    try {
        m_worker = std::thread([this] { RunPress(); });
    } catch (const std::system_error&) {
        ShowStateNow(kStatusPressFault, m_serial);
        return;
    }
    m_widgets.EnableInstall(false);
    ++m_pressNumber;
    m_widgets.PressStarted();
}

void CDialogPresenter::RunPress() {
    PressResult result;
    try {
        CInstallSequence& sequence = m_session->Sequence();
        sequence.OnInstallUpgradeNow();
        result.status = sequence.Status();
        result.serial = sequence.Serial();
        result.pass = sequence.Pass();
        // "Not found" may only mean "not reachable": the reasons go with the result.
        const CRecordingPortProvider* refusals = sequence.PortRefusals();
        if (refusals != nullptr && result.status == kStatusNotFound)
            result.passedOverPorts = NotFoundNotes(refusals->PassedOverPorts());
    } catch (...) {
        // Anything thrown would end the program mid-write: the press ends, failed, instead.
        result = EndFaultedPress();
    }
    result.outcome = OutcomeOf(result.status);
    // Queued behind everything the press showed.
    m_widgets.Post([this, result] { OnPressEnded(result); });
}

PressResult CDialogPresenter::EndFaultedPress() noexcept {
    PressResult result;
    result.status = kStatusPressFault;
    try {
        const CInstallSequence& sequence = m_session->Sequence();
        result.serial = sequence.Serial();
        result.pass = sequence.Pass();
        // Through the session's own view, so that the history keeps the press as failed.
        m_session->View().Finish(result.status, result.serial);
    } catch (...) {
        // The history could not take it either; the result still ends the press.
    }
    return result;
}

void CDialogPresenter::OnPressEnded(const PressResult& result) {
    if (!IsPressRunning()) return;
    m_worker.join();
    m_pass = result.pass;
    if (m_status != result.status) {  // a press whose own finish never arrived
        m_timeLeft.Stop();
        ShowStateNow(result.status, result.serial);
    }
    if (m_waitDepth > 0) {
        m_waitDepth = 0;
        m_widgets.SetWaitCursor(false);
    }
    m_widgets.EnableInstall(true);
    if (!result.passedOverPorts.empty()) {
        std::string lines;
        for (const std::string& line : result.passedOverPorts) {
            if (!lines.empty()) lines += '\n';
            lines += line;
        }
        AddNote(NoteKind::PassedOverPorts, lines);
    }
    m_widgets.PressEnded(result);
    if (m_closing) m_widgets.CloseWindow();
}

void CDialogPresenter::Close() {
    if (m_closing) return;
    if (!IsPressRunning()) {
        m_widgets.CloseWindow();
        return;
    }
    if (!m_widgets.ConfirmCloseWhileRunning()) return;
    if (!IsPressRunning()) {  // the press ended while the question was open
        m_widgets.CloseWindow();
        return;
    }
    // The worker owns the link until it ends: stop its port calls and close when it has.
    m_status = kStoppingStatus;
    UpdateData();
    m_closing = true;
    m_session->StopPorts();
}

void CDialogPresenter::EndPress() {
    if (!IsPressRunning()) return;
    m_session->StopPorts();
    m_worker.join();
}

void CDialogPresenter::ShowStateNow(const std::string& status, const std::string& serial) {
    if (m_closing) return;  // "Stopping..." stays until the window closes
    m_status = status;
    m_serial = serial;
    UpdateData();
}

void CDialogPresenter::UpdateData() {
    m_widgets.ShowSerial(m_serial);
    ShowStatusLine();
    m_widgets.StateShown(m_status);
}

void CDialogPresenter::ShowStatusLine() {
    m_shownTimeLeft = StatusTimeLeft(m_timeLeft.Describe(SystemClock().NowMs()));
    const bool elided = m_widgets.ShowStatusLine(m_status, m_shownTimeLeft);
    // The trace records the line as shown, in full.
    const std::string shown = m_status + m_shownTimeLeft;
    if (shown != m_tracedStatus && !m_status.empty()) {
        m_tracedStatus = shown;
        if (CTraceFile* trace = m_session->Trace()) trace->OnStatus(shown);
    }
    m_widgets.SetStatusTooltip(StatusTooltip(NotesText(), m_status, elided));
}

void CDialogPresenter::RefreshTimeLeft() {
    if (StatusTimeLeft(m_timeLeft.Describe(SystemClock().NowMs())) != m_shownTimeLeft)
        ShowStatusLine();
}

void CDialogPresenter::SetWaitCursorNow(bool on) {
    if (on) {
        if (m_waitDepth++ == 0) m_widgets.SetWaitCursor(true);
    } else if (m_waitDepth > 0 && --m_waitDepth == 0) {
        m_widgets.SetWaitCursor(false);
    }
}

void CDialogPresenter::AddNote(NoteKind kind, const std::string& text) {
    if (m_notesPress != m_pressNumber) {
        m_notes.clear();
        m_notesPress = m_pressNumber;
    }
    bool replaced = false;
    for (auto& [noteKind, noteText] : m_notes) {
        if (noteKind != kind) continue;
        noteText = text;
        replaced = true;
    }
    if (!replaced) m_notes.emplace_back(kind, text);
    ShowStatusLine();
}

std::string CDialogPresenter::NotesText() const {
    std::string text;
    for (const auto& note : m_notes) {
        if (!text.empty()) text += '\n';
        text += note.second;
    }
    return text;
}

void CDialogPresenter::SetRange(int low, int high) {
    m_widgets.Post([this, low, high] {
        m_widgets.SetProgressRange(low, high);
        m_timeLeft.SetRange(low, high);
        RefreshTimeLeft();
    });
}

void CDialogPresenter::SetPos(int pos) {
    m_widgets.Post([this, pos] {
        m_widgets.SetProgressPos(pos);
        m_timeLeft.SetPos(pos);
        RefreshTimeLeft();
    });
}

void CDialogPresenter::Show() {
    m_widgets.Post([this] { m_widgets.ShowProgress(true); });
}

void CDialogPresenter::Hide() {
    m_widgets.Post([this] { m_widgets.ShowProgress(false); });
}

void CDialogPresenter::ShowState(const std::string& status, const std::string& serial) {
    m_widgets.Post([this, status, serial] { ShowStateNow(status, serial); });
}

void CDialogPresenter::Finish(const std::string& status, const std::string& serial) {
    m_widgets.Post([this, status, serial] {
        m_timeLeft.Stop();
        ShowStateNow(status, serial);
    });
}

void CDialogPresenter::WaitCursor(bool on) {
    m_widgets.Post([this, on] { SetWaitCursorNow(on); });
}

void CDialogPresenter::StartLongStep(UpdateStep step, std::optional<uint32_t> periodMs,
                                     bool checkOnly) {
    m_widgets.Post([this, step, periodMs, checkOnly] {
        m_timeLeft.StartStep(step, periodMs, checkOnly, SystemClock().NowMs());
        ShowStatusLine();
    });
}

void CDialogPresenter::LineMeasured(uint32_t latencyMs) {
    m_widgets.Post([this, latencyMs] {
        m_timeLeft.SetLatency(latencyMs);
        RefreshTimeLeft();
    });
}

void CDialogPresenter::OnSettingsBackup(const std::filesystem::path& path, bool saved,
                                        const std::string& error) {
    const std::string note =
        saved ? "The settings read from the QRD 20 were saved on this computer as " + PathText(path)
              : "The settings read from the QRD 20 could not be saved on this computer: " + error;
    m_widgets.Post([this, note] { AddNote(NoteKind::Backup, note); });
}

void CDialogPresenter::OnSettingsJournalUnsaved(const std::string& error) {
    const std::string note = "The settings journal could not be saved on this computer (" + error +
                             "); if this run fails, the next one cannot finish the settings "
                             "transfer";
    m_widgets.Post([this, note] { AddNote(NoteKind::JournalUnsaved, note); });
}

void CDialogPresenter::OnSettingsJournalWritten(const std::filesystem::path& /*path*/) {
    // Nothing to show: the console prints no line for it either, the history keeps it.
}

void CDialogPresenter::OnUpdateTime(const std::string& line) {
    m_widgets.Post([this, line] {
        // The trace keeps it as the console's does.
        if (CTraceFile* trace = m_session->Trace()) trace->OnNote(line);
        AddNote(NoteKind::UpdateTime, line);
    });
}

}  // namespace qrd
