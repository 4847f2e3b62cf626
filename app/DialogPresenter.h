// The installer dialog without its toolkit: the sequence's view and notes, the status
// line with its time left and tooltip, the wait cursor, the press on its worker thread
// and closing while it runs. Each update the worker reports goes to the UI thread through
// the widgets' one Post; a toolkit supplies the widgets (IDialogWidgets) and nothing else.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/InstallSequence.h"
#include "app/InstallerOptions.h"
#include "app/InstallerSession.h"
#include "app/PressOutcome.h"
#include "app/SequenceView.h"
#include "app/TimeLeft.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"

    namespace qrd {

    // The status line of a press that something thrown ended.
    inline constexpr const char* kStatusPressFault =
        "The update stopped on an unexpected error. Please try again";

    // What a press left, handed to the UI thread once its worker has ended.
    struct PressResult {
        std::string status;
        std::string serial;
        PassMarker pass = PassMarker::NotChecked;
        PressOutcome outcome = PressOutcome::Done;
        // Not found: each port that could not be opened, with the reason.
        std::vector<std::string> passedOverPorts;
    };

    // A dialog's widgets as the presenter drives them. Post may come from any thread; every
    // other call comes on the UI thread.
    class IDialogWidgets {
    public:
        virtual ~IDialogWidgets() = default;
        // Runs call on the UI thread after every call posted before it; a window that is gone
        // drops it.
        virtual void Post(std::function<void()> call) = 0;
        virtual void ShowProcedure(const std::string& text) = 0;
        virtual void ShowSerial(const std::string& serial) = 0;
        // The status line: status, elided when the line cannot hold it beside timeLeft, then
        // timeLeft whole. Returns whether status was elided.
        virtual bool ShowStatusLine(const std::string& status, const std::string& timeLeft) = 0;
        virtual void SetStatusTooltip(const std::string& tooltip) = 0;
        // The status line and the serial field now show status.
        virtual void StateShown(const std::string& status) = 0;
        virtual void SetProgressRange(int low, int high) = 0;
        virtual void SetProgressPos(int pos) = 0;
        virtual void ShowProgress(bool show) = 0;
        // Only on a change: on when the first long operation starts, off when the last ends.
        virtual void SetWaitCursor(bool on) = 0;
        virtual void EnableInstall(bool enable) = 0;
        // Asks whether to close while the unit is being written; true = close.
        virtual bool ConfirmCloseWhileRunning() = 0;
        virtual void CloseWindow() = 0;
        virtual void PressStarted() = 0;
        // The worker has ended; status and serial are shown, the button is enabled again.
        virtual void PressEnded(const PressResult& result) = 0;
    };

    class CDialogPresenter final : public ISequenceView, public ISequenceNotes {
    public:
        // The ports searched are the caller's (simulated units, test ports), or without them
        // those the options and the system give.
        CDialogPresenter(IDialogWidgets& widgets, const InstallerOptions& options,
                         IPortProvider* ports = nullptr, IClock& clock = SystemClock());
        ~CDialogPresenter() override;
        CDialogPresenter(const CDialogPresenter&) = delete;
        CDialogPresenter& operator=(const CDialogPresenter&) = delete;

        // On the UI thread from here on.
        // The window exists: the procedure and the empty status line, pass marker 5.
        void Initialise();
        // "Install Upgrade Now": the press runs on a worker; ignored while one runs or closing.
        void PressInstall();
        // Escape or the window's close button: a running press is asked about, then stopped,
        // and the window closes once its worker has ended.
        void Close();
        // Stops a running press at its next port call and waits until its worker has ended.
        void EndPress();
        // The status line laid out anew (its control changed size or font).
        void ShowStatusLine();

        bool IsPressRunning() const { return m_worker.joinable(); }
        bool WaitCursorShown() const { return m_waitDepth > 0; }
        // The install pass marker as the last press left it (5 after initialisation).
        PassMarker Pass() const { return m_pass; }
        const CInstallerSession& Session() const { return *m_session; }
        // Runs setUp on the sequence before a press (trace, backups, port refusals); while a
        // press runs the sequence is the worker's, and this returns false without running it.
        bool SetUpSequence(const std::function<void(CInstallSequence&)>& setUp);

        // ISequenceView and ISequenceNotes: from the worker (or any thread), posted.
        void SetRange(int low, int high) override;
        void SetPos(int pos) override;
        void Show() override;
        void Hide() override;
        void ShowState(const std::string& status, const std::string& serial) override;
        void Finish(const std::string& status, const std::string& serial) override;
        void WaitCursor(bool on) override;
        void StartLongStep(UpdateStep step, std::optional<uint32_t> periodMs,
                           bool checkOnly) override;
        void LineMeasured(uint32_t latencyMs) override;
        void OnSettingsBackup(const std::filesystem::path& path, bool saved,
                              const std::string& error) override;
        void OnSettingsJournalUnsaved(const std::string& error) override;
        void OnSettingsJournalWritten(const std::filesystem::path& path) override;
        void OnUpdateTime(const std::string& line) override;

    private:
        // The notes kept in the status line's tooltip, one of each kind.
        enum class NoteKind { Backup, JournalUnsaved, UpdateTime, PassedOverPorts };

        // The worker's body: the press behind its exception barrier, then the result posted.
        void RunPress();
        PressResult EndFaultedPress() noexcept;
        void OnPressEnded(const PressResult& result);
        void ShowStateNow(const std::string& status, const std::string& serial);
        void UpdateData();
        void SetWaitCursorNow(bool on);
        void RefreshTimeLeft();
        void AddNote(NoteKind kind, const std::string& text);
        std::string NotesText() const;

        IDialogWidgets& m_widgets;
        std::unique_ptr<CInstallerSession> m_session;

        // UI thread only.
        std::string m_status;
        std::string m_serial;
        PassMarker m_pass = PassMarker::NotChecked;
        CTimeLeft m_timeLeft;
        std::string m_shownTimeLeft;  // " - about 6 min left" while a long step runs
        std::string m_tracedStatus;   // the status line last recorded in the trace
        // The notes belong to the press that gave them: the first note of a press replaces
        // those of the presses before it.
        std::vector<std::pair<NoteKind, std::string>> m_notes;
        int m_pressNumber = 0;
        int m_notesPress = 0;
        int m_waitDepth = 0;
        bool m_closing = false;
        std::thread m_worker;  // joinable while a press runs
    };

}  // namespace qrd
