// The sequence's view for the Windows dialog: every call made on the worker
// thread is queued, in order, and a posted message tells the window's thread to
// apply the queue there.
#pragma once

#include <windows.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "app/InstallSequence.h"

namespace qrd {

class CInstallerDlg;

// Posted to the dialog when calls wait in the queue.
inline constexpr UINT WM_APP_VIEW_CALLS = WM_APP + 1;

class CPostedView : public ISequenceView, public ISequenceNotes {
public:
    using Call = std::function<void(CInstallerDlg&)>;

    // The window the queue is applied on; null drops further calls (window gone).
    void SetWindow(HWND window);
    // Queues a call from any thread.
    void Post(Call call);
    // On the window's thread: applies every queued call, oldest first.
    void ApplyCalls(CInstallerDlg& dialog);

    void SetRange(int low, int high) override;
    void SetPos(int pos) override;
    void Show() override;
    void Hide() override;
    void ShowState(const std::string& status, const std::string& serial) override;
    void Finish(const std::string& status, const std::string& serial) override;
    void WaitCursor(bool on) override;
    void StartLongStep(UpdateStep step, std::optional<uint32_t> periodMs, bool checkOnly) override;
    void LineMeasured(uint32_t latencyMs) override;
    void OnSettingsBackup(const std::filesystem::path& path, bool saved,
                          const std::string& error) override;

private:
    std::mutex m_mutex;
    HWND m_window = nullptr;
    std::deque<Call> m_calls;
};

}  // namespace qrd
