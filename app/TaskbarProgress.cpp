/*
 * Combines the dialog's progress bar and the outcome of a press into what the taskbar button
 * shows. Each setter records the bar and, while it reads as a normal bar, remembers it, so a
 * failed press can show red up to the point it reached.
 */
#include "app/TaskbarProgress.h"

#include <algorithm>

#include "app/ConsoleFrontEnd.h"

namespace qrd {

void CTaskbarProgress::StartPress() {
    m_running = true;
    m_failed = false;
    // Clearing the remembered bar keeps a failed press from showing red with an earlier press's
    // progress.
    m_lastBar = {};
}

void CTaskbarProgress::SetRange(int low, int high) {
    m_low = low;
    m_high = high;
    if (BarShown().mode == TaskbarMode::Normal) m_lastBar = BarShown();
}

void CTaskbarProgress::SetPos(int pos) {
    m_pos = pos;
    if (BarShown().mode == TaskbarMode::Normal) m_lastBar = BarShown();
}

void CTaskbarProgress::ShowBar(bool shown) {
    m_barShown = shown;
    if (BarShown().mode == TaskbarMode::Normal) m_lastBar = BarShown();
}

void CTaskbarProgress::FinishPress(const std::string& finalStatus) {
    // A second FinishPress, or one without a StartPress, changes nothing.
    if (!m_running) return;
    m_running = false;
    m_failed = OutcomeOf(finalStatus) != PressOutcome::Done;
}

TaskbarShown CTaskbarProgress::BarShown() const {
    if (!m_running || !m_barShown || m_high <= m_low) return {};
    // The arithmetic is 64-bit so high minus low cannot overflow int. With range 0 to 200, a
    // position of 250 gives 200 of 200 and a position of -5 gives 0.
    const uint64_t total = uint64_t(int64_t(m_high) - m_low);
    const uint64_t done = uint64_t(std::clamp<int64_t>(int64_t(m_pos) - m_low, 0, int64_t(total)));
    return {TaskbarMode::Normal, done, total};
}

TaskbarShown CTaskbarProgress::Shown() const {
    if (!m_failed) return BarShown();
    // Red as far as the last bar got; a whole red bar where none had moved, so it is seen.
    if (m_lastBar.done > 0) return {TaskbarMode::Error, m_lastBar.done, m_lastBar.total};
    return {TaskbarMode::Error, 1, 1};
}

}  // namespace qrd
