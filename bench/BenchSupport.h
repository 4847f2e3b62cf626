// What the benchmarks share: a real clock that adds up the installer's pauses, a port
// that passes every call through (measuring ports override what they measure), a silent
// progress bar, the process's CPU and wall time, and the wait for the unit's counters.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <utility>

#include "link/Progress.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "tests/common/NoProgress.h"

namespace qrdtest {

// The real clock, adding up every pause the installer makes.
class CPauseCountingClock : public qrd::IClock {
public:
    uint32_t NowMs() override { return m_inner.NowMs(); }
    void SleepMs(uint32_t ms) override {
        m_pausedMs += ms;
        m_inner.SleepMs(ms);
    }
    qrd::LocalTime Local() override { return m_inner.Local(); }

    uint64_t PausedMs() const { return m_pausedMs; }
    void ResetPauses() { m_pausedMs = 0; }

private:
    qrd::IClock& m_inner = qrd::SystemClock();
    uint64_t m_pausedMs = 0;
};

// Passes every call to the port it wraps.
class CForwardingPort : public qrd::ISerialPort {
public:
    explicit CForwardingPort(std::unique_ptr<qrd::ISerialPort> inner) : m_inner(std::move(inner)) {}

    bool GetLineSettings(uint32_t& baud) override { return m_inner->GetLineSettings(baud); }
    bool SetLineSettings(uint32_t baud) override { return m_inner->SetLineSettings(baud); }
    bool FlushOutput() override { return m_inner->FlushOutput(); }
    bool GetTimeouts() override { return m_inner->GetTimeouts(); }
    bool SetTimeouts(qrd::TimeoutSet set) override { return m_inner->SetTimeouts(set); }
    bool Purge() override { return m_inner->Purge(); }
    bool Read(std::span<uint8_t> buffer, size_t& received) override {
        return m_inner->Read(buffer, received);
    }
    bool Write(std::span<const uint8_t> data, size_t& written) override {
        return m_inner->Write(data, written);
    }
    bool WaitReadable(uint32_t timeoutMs) override { return m_inner->WaitReadable(timeoutMs); }
    qrd::LowLatencyMode LowLatency() const override { return m_inner->LowLatency(); }

private:
    std::unique_ptr<qrd::ISerialPort> m_inner;
};

// User and system CPU time of this process so far.
inline double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Monotonic wall time in seconds.
inline double WallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The simulated unit's counters are current once the line has been quiet this long.
inline void LetCountersSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }

}  // namespace qrdtest
