/*
 * Estimates the seconds left from the current step's progress bar plus the per-step estimates.
 * StartStep resets progress, SetRange and SetPos count bar runs and track the position, and
 * SetLatency fills in the estimates for this step and those after it. SecondsLeft uses the
 * estimate until enough of the step's own pace is seen, then extrapolates from elapsed time.
 */
#include "app/TimeLeft.h"

#include <algorithm>

namespace qrd {

namespace {

int BarRuns(UpdateStep step) { return InfoOf(step).barRuns; }

// The step's own pace is trusted over its estimate once this much of it is seen.
constexpr double kPaceFraction = 0.05;
constexpr uint32_t kPaceMs = 3000;
constexpr uint32_t kMsPerSecond = 1000;

}  // namespace

void CTimeLeft::StartStep(UpdateStep step, std::optional<uint32_t> periodMs, bool checkOnly,
                          uint32_t nowMs) {
    m_step = step;
    m_checkOnly = checkOnly;
    m_startMs = nowMs;
    m_measured = false;
    // With a known period the estimates are available at once; without one, SecondsLeft stays
    // empty until SetLatency.
    if (periodMs) SetLatency(*periodMs);
    m_runs = 0;
    m_low = m_high = m_pos = 0;
}

void CTimeLeft::SetLatency(uint32_t latencyMs) {
    if (!m_step) return;
    m_measured = true;
    const UpdateStep step = *m_step;
    m_stepMs = EstimateStepMs(step, latencyMs);
    m_afterMs = EstimateStepsAfterMs(step, latencyMs, m_checkOnly);
}

void CTimeLeft::SetRange(int low, int high) {
    if (!m_step) return;
    // The count is capped at BarRuns, so extra ranges cannot push the fraction past 1.
    m_runs = std::min(m_runs + 1, BarRuns(*m_step));
    m_low = low;
    m_high = high;
    m_pos = low;
}

void CTimeLeft::SetPos(int pos) {
    // The bar starting over without a new range is the step's next run of it.
    if (m_step && pos < m_pos && m_runs > 0 && m_runs < BarRuns(*m_step)) ++m_runs;
    m_pos = pos;
}

double CTimeLeft::Fraction() const {
    if (!m_step || m_runs == 0) return 0;
    const double run =
        m_high > m_low ? std::clamp(static_cast<double>(m_pos - m_low) / (m_high - m_low), 0.0, 1.0)
                       : 0.0;
    // With two bar runs and the second run half done, the result is (2 - 1 + 0.5) / 2 = 0.75.
    return (m_runs - 1 + run) / BarRuns(*m_step);
}

std::optional<uint32_t> CTimeLeft::SecondsLeft(uint32_t nowMs) const {
    if (!m_step || !m_measured) return std::nullopt;
    const double done = Fraction();
    // Unsigned subtraction stays correct even if the millisecond clock wraps between start and
    // now.
    const uint32_t elapsed = nowMs - m_startMs;
    double stepLeftMs = m_stepMs * (1 - done);
    // With 10% done after 6000 ms, the step has 6000 * 0.9 / 0.1 = 54000 ms left.
    if (done >= kPaceFraction && elapsed >= kPaceMs) stepLeftMs = elapsed * (1 - done) / done;
    const double leftMs = stepLeftMs + m_afterMs;
    // Rounds up to whole seconds, so 54001 ms gives 55 s.
    return static_cast<uint32_t>((leftMs + kMsPerSecond - 1) / kMsPerSecond);
}

std::string CTimeLeft::Describe(uint32_t nowMs) const {
    const auto seconds = SecondsLeft(nowMs);
    return seconds ? DescribeDuration(*seconds) + " left" : std::string();
}

}  // namespace qrd
