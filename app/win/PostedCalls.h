// The calls the dialog presenter posts from the worker thread: queued, in order, and a
// posted message tells the window's thread to apply the queue there.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

namespace qrd {

// Posted to the dialog when calls wait in the queue.
inline constexpr UINT WM_APP_POSTED_CALLS = WM_APP + 1;

class CPostedCalls {
public:
    // The window the queue is applied on; null drops further calls (window gone).
    void SetWindow(HWND window);
    // Queues a call from any thread.
    void Post(std::function<void()> call);
    // On the window's thread: applies every queued call, oldest first.
    void ApplyCalls();

private:
    std::mutex m_mutex;
    HWND m_window = nullptr;
    std::deque<std::function<void()>> m_calls;
};

}  // namespace qrd
