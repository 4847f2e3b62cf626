/*
 * Implements the sequence's view and notes by turning each call into a lambda on the dialog,
 * queued under a mutex. Post sends WM_APP_VIEW_CALLS only when the queue was empty, and ApplyCalls
 * runs the queue on the window's thread. The worker thread therefore never touches the dialog's
 * widgets.
 */
#include "app/win/PostedView.h"

#include <utility>

#include "app/win/InstallerDlg.h"

namespace qrd {

void CPostedView::SetWindow(HWND window) {
    std::lock_guard lock(m_mutex);
    m_window = window;
    // After the window is gone, calls still queued would reach a dialog that no longer exists, so
    // they are dropped.
    if (window == nullptr) m_calls.clear();
}

void CPostedView::Post(Call call) {
    std::lock_guard lock(m_mutex);
    if (m_window == nullptr) return;
    const bool wake = m_calls.empty();
    m_calls.push_back(std::move(call));
    // One message wakes the window for everything queued until it runs.
    if (wake) PostMessageW(m_window, WM_APP_VIEW_CALLS, 0, 0);
}

void CPostedView::ApplyCalls(CInstallerDlg& dialog) {
    std::deque<Call> calls;
    {
        std::lock_guard lock(m_mutex);
        // Swapping under the lock leaves an empty queue, so the next Post sends a new message even
        // while this batch runs.
        calls.swap(m_calls);
    }
    for (Call& call : calls) call(dialog);
}

void CPostedView::SetRange(int low, int high) {
    Post([low, high](CInstallerDlg& dlg) { dlg.SetProgressRange(low, high); });
}

void CPostedView::SetPos(int pos) {
    Post([pos](CInstallerDlg& dlg) { dlg.SetProgressPos(pos); });
}

void CPostedView::Show() {
    Post([](CInstallerDlg& dlg) { dlg.ShowProgress(true); });
}

void CPostedView::Hide() {
    Post([](CInstallerDlg& dlg) { dlg.ShowProgress(false); });
}

// The strings are captured by value because the caller's references may be gone when the window's
// thread runs the call.
void CPostedView::ShowState(const std::string& status, const std::string& serial) {
    Post([status, serial](CInstallerDlg& dlg) { dlg.ShowSequenceState(status, serial); });
}

void CPostedView::Finish(const std::string& status, const std::string& serial) {
    Post([status, serial](CInstallerDlg& dlg) {
        // The time left stops before the final state is shown, so no later tick overwrites the
        // finished status line.
        dlg.StopTimeLeft();
        dlg.ShowSequenceState(status, serial);
    });
}

void CPostedView::StartLongStep(UpdateStep step, std::optional<uint32_t> periodMs, bool checkOnly) {
    Post([step, periodMs, checkOnly](CInstallerDlg& dlg) {
        dlg.StartLongStep(step, periodMs, checkOnly);
    });
}

void CPostedView::LineMeasured(uint32_t latencyMs) {
    Post([latencyMs](CInstallerDlg& dlg) { dlg.LineMeasured(latencyMs); });
}

void CPostedView::WaitCursor(bool on) {
    Post([on](CInstallerDlg& dlg) { dlg.SetWaitCursor(on); });
}

void CPostedView::OnSettingsBackup(const std::filesystem::path& path, bool saved,
                                   const std::string& error) {
    // The UTF-8 bytes of the path are copied one for one into a std::string, so the note stays
    // UTF-8 like the error text.
    const std::u8string where = path.u8string();
    const std::string note =
        saved ? "The settings read from the QRD 20 were saved on this computer as " +
                    std::string(where.begin(), where.end())
              : "The settings read from the QRD 20 could not be saved on this computer: " + error;
    Post([note](CInstallerDlg& dlg) { dlg.SetStatusNote(note); });
}

}  // namespace qrd
