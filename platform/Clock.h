// Monotonic millisecond clock and the PC's local time. Every wait sleeps; none spins.
#pragma once

#include <cstdint>

namespace qrd {

struct LocalTime {
    int weekday;  // 0 = Sunday ... 6 = Saturday
    int hour;     // 0..23
    int minute;   // 0..59
};

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds on a monotonic clock, wrapping in unsigned 32-bit arithmetic;
    // differences are taken unsigned, so the wrap is harmless.
    virtual uint32_t NowMs() = 0;
    // Microseconds on the same clock, for measuring what a millisecond cannot resolve.
    virtual uint64_t NowUs() { return uint64_t{NowMs()} * 1000; }
    // Sleeps (never spins) for the given number of milliseconds; 0 returns at once.
    virtual void SleepMs(uint32_t ms) = 0;
    // The PC's local day of week and time of day.
    virtual LocalTime Local() = 0;
};

// The process's real clock.
IClock& SystemClock();

// Waits the given number of milliseconds on the real clock.
void DelayMs(uint32_t ms);

}  // namespace qrd
