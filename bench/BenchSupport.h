// What the benchmarks share: a real clock that adds up the installer's pauses, a port
// that passes every call through (measuring ports override what they measure), a silent
// progress bar, the process's CPU and wall time, and the wait for the unit's counters.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "link/Progress.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "platform/SerialPort.h"
#include "testkit/ForwardingPort.h"
#include "testkit/PtyPair.h"

namespace qrdtest {

// The real clock, adding up every pause the installer makes.
class CPauseCountingClock : public qrd::IClock {
public:
    uint32_t NowMs() override { return m_inner.NowMs(); }
    uint64_t NowUs() override { return m_inner.NowUs(); }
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

// The host's own cost of one exchange over a pseudo-terminal: a byte written through
// the installer's serial port to a process that sends it straight back, until the port
// has read it (the median of many). Every exchange with the simulated unit pays it on top
// of the line time and the unit's work; no installer can go below it on this host.
inline double HostRoundTripSeconds(int rounds = 2000) {
    CPtyPair pair;
    if (!pair.IsOpen()) return 0;
    const pid_t echo = fork();
    if (echo == 0) {
        // As the simulated unit runs: a better share of the CPU, exact wake-ups.
        setpriority(PRIO_PROCESS, 0, -10);
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        uint8_t byte = 0;
        for (;;) {
            pollfd p{pair.Master(), POLLIN, 0};
            if (poll(&p, 1, -1) <= 0 || read(pair.Master(), &byte, 1) != 1) _exit(0);
            if (write(pair.Master(), &byte, 1) != 1) _exit(0);
        }
    }
    std::vector<double> trips;
    qrd::OpenError error{};
    if (auto port = qrd::OpenSerialDevice(pair.SlavePath(), true, error);
        port && port->SetLineSettings(115200) && port->SetTimeouts(qrd::TimeoutSet::Normal)) {
        const uint8_t out = 0x55;
        for (int i = 0; i < rounds; ++i) {
            const double t0 = WallSeconds();
            size_t written = 0;
            if (!port->Write({&out, 1}, written) || written != 1) break;
            uint8_t in = 0;
            size_t got = 0;
            while (got == 0 && port->WaitReadable(100) && port->Read({&in, 1}, got)) {
            }
            if (got != 1) break;
            trips.push_back(WallSeconds() - t0);
        }
    }
    kill(echo, SIGTERM);
    waitpid(echo, nullptr, 0);
    if (trips.empty()) return 0;
    std::nth_element(trips.begin(), trips.begin() + static_cast<std::ptrdiff_t>(trips.size() / 2),
                     trips.end());
    return trips[trips.size() / 2];
}

}  // namespace qrdtest
