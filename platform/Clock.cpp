// The process's real clock: a monotonic millisecond counter that sleeps instead of
// spinning and cannot jump when the wall clock is adjusted, plus the local time.
#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace qrd {

namespace {

class CSystemClock final : public IClock {
public:
    uint32_t NowMs() override {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        // Truncation to 32 bits is the intended wrap.
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }

    uint64_t NowUs() override {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    }

    void SleepMs(uint32_t ms) override {
        if (ms == 0) return;
        // sleep_until on the steady clock resumes after signals without shortening the wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::this_thread::sleep_until(until);
    }

    LocalTime Local() override {
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
#ifdef _WIN32
        localtime_s(&parts, &now);
#else
        localtime_r(&now, &parts);
#endif
        return LocalTime{parts.tm_wday, parts.tm_hour, parts.tm_min};
    }
};

}  // namespace

IClock& SystemClock() {
    static CSystemClock clock;
    return clock;
}

void DelayMs(uint32_t ms) { SystemClock().SleepMs(ms); }

}  // namespace qrd
