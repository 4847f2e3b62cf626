// A clock for protocol tests: time moves only when someone sleeps or waits on it.
#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace qrdtest {

// Every virtual clock starts here, just below the 32-bit millisecond wrap, so a run's time
// limits and elapsed times are measured across it as a long-running PC measures them.
inline constexpr uint32_t kVirtualClockStartMs = 0xFFFFFF00u;

class CVirtualClock : public qrd::IClock {
public:
    CVirtualClock() = default;
    explicit CVirtualClock(qrd::LocalTime local) : m_local(local) {}

    uint32_t NowMs() override { return static_cast<uint32_t>(m_nowUs / 1000); }
    void SleepMs(uint32_t ms) override { Advance(ms); }
    qrd::LocalTime Local() override { return m_local; }

    void Advance(uint32_t ms) { m_nowUs += uint64_t{ms} * 1000; }
    void AdvanceUs(uint64_t us) { m_nowUs += us; }
    // Moves the clock forward to the given time (never back).
    void AdvanceToUs(uint64_t us) {
        if (us > m_nowUs) m_nowUs = us;
    }
    uint64_t NowUs() override { return m_nowUs; }
    uint64_t NowUs() const { return m_nowUs; }
    void SetLocal(qrd::LocalTime local) { m_local = local; }

private:
    uint64_t m_nowUs = uint64_t{kVirtualClockStartMs} * 1000;
    qrd::LocalTime m_local{1, 12, 0};  // Monday, noon
};

}  // namespace qrdtest
