/*
 * Queues calls from any thread and applies them, oldest first, on the window's thread. Calls count
 * only after SetWindow gives a window, and a null window drops queued and later calls.
 */
#include "app/win/PostedCalls.h"

#include <utility>

namespace qrd {

void CPostedCalls::SetWindow(HWND window) {
    std::lock_guard lock(m_mutex);
    m_window = window;
    if (window == nullptr) m_calls.clear();
}

void CPostedCalls::Post(std::function<void()> call) {
    std::lock_guard lock(m_mutex);
    if (m_window == nullptr) return;
    // A message is already pending whenever the queue holds calls, so three quick posts send one
    // message and one ApplyCalls runs all three.
    const bool wake = m_calls.empty();
    m_calls.push_back(std::move(call));
    // One message wakes the window for everything queued until it runs.
    if (wake) PostMessageW(m_window, WM_APP_POSTED_CALLS, 0, 0);
}

void CPostedCalls::ApplyCalls() {
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard lock(m_mutex);
        // Running the calls outside the lock lets a call post again without blocking on the mutex.
        calls.swap(m_calls);
    }
    for (std::function<void()>& call : calls) call();
}

}  // namespace qrd
