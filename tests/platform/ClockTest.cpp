// The real clock: waits that last what was asked asleep, milliseconds and microseconds
// of one clock, local time.
#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "testkit/PtyPair.h"
#include "platform/Clock.h"
#include "tests/common/SavedEnvVar.h"

namespace qrdtest {
namespace {

// Each wait lasts at least what was asked, by an outside stopwatch and by the clock's own
// readings (milliseconds taken as unsigned differences), and spends it asleep.
TEST(SystemClock, SleepsLastAtLeastWhatWasAskedWithoutUsingTheProcessor) {
    qrd::IClock& clock = qrd::SystemClock();
    struct Wait {
        const char* name;
        void (*sleep)(uint32_t ms);
    };
    const Wait waits[] = {{"SleepMs", +[](uint32_t ms) { qrd::SystemClock().SleepMs(ms); }},
                          {"DelayMs", +[](uint32_t ms) { qrd::DelayMs(ms); }}};
    for (const Wait& wait : waits) {
        for (const uint32_t ms : {1u, 3u, 20u, 80u}) {
            SCOPED_TRACE(std::string(wait.name) + " " + std::to_string(ms) + " ms");
            const uint32_t beforeMs = clock.NowMs();
            const uint64_t beforeUs = clock.NowUs();
            CStopwatch watch;
            wait.sleep(ms);
            EXPECT_GE(watch.ElapsedMs(), ms);
            EXPECT_GE(clock.NowUs() - beforeUs, uint64_t{ms} * 1000);
            EXPECT_GE(clock.NowMs() - beforeMs, ms);
            // A spinning wait spends nearly all of it on the processor; how long the sleep
            // overshoots is measured by bench_port.
            if (ms >= 20) {
                EXPECT_LT(watch.CpuUsedMs(), watch.ElapsedMs() / 2);
            }
        }
    }
}

// A zero wait returns at once: a thousand of them take less than one 20 ms wait.
TEST(SystemClock, ZeroWaitDoesNotSleep) {
    CStopwatch watch;
    for (int i = 0; i < 1000; ++i) qrd::SystemClock().SleepMs(0);
    EXPECT_LT(watch.ElapsedMs(), 20.0);
}

volatile std::sig_atomic_t g_signalsTaken = 0;

// A signal that interrupts the sleep (its handler installed without restarting calls)
// does not shorten it.
TEST(SystemClock, SignalDuringASleepDoesNotShortenIt) {
    struct sigaction action {};
    action.sa_handler = [](int) { g_signalsTaken = g_signalsTaken + 1; };
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    g_signalsTaken = 0;

    const pthread_t sleeper = ::pthread_self();
    std::thread interrupter([sleeper] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            ::pthread_kill(sleeper, SIGUSR1);
        }
    });
    CStopwatch watch;
    qrd::SystemClock().SleepMs(100);
    const double slept = watch.ElapsedMs();
    interrupter.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GT(g_signalsTaken, 0);
    EXPECT_GE(slept, 100.0);
}

// Microseconds are the same clock: their millisecond is the one NowMs reads.
TEST(SystemClock, MicrosecondsFallInTheMillisecondRead) {
    qrd::IClock& clock = qrd::SystemClock();
    for (int i = 0; i < 2000; ++i) {
        const uint32_t before = clock.NowMs();
        const auto ms = static_cast<uint32_t>(clock.NowUs() / 1000);
        const uint32_t after = clock.NowMs();
        ASSERT_LE(ms - before, after - before);
    }
}

class LocalTimeZone : public ::testing::Test {
protected:
    void TearDown() override {
        m_tz.Restore();
        ::tzset();
    }
    qrdtest::CSavedEnvVar m_tz{"TZ"};
};

TEST_F(LocalTimeZone, LocalFollowsTheTimeZone) {
    struct Case {
        const char* tz;
        long offsetSeconds;
    };
    // UTC+14 shifts the day of the week for most of the day.
    for (const Case& c : {Case{"UTC0", 0}, Case{"<+14>-14", 14 * 3600}, Case{"<-10>10", -36000}}) {
        SCOPED_TRACE(c.tz);
        ::setenv("TZ", c.tz, 1);
        ::tzset();
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::time_t shifted = std::time(nullptr) + c.offsetSeconds;
            std::tm expected{};
            ::gmtime_r(&shifted, &expected);
            const qrd::LocalTime local = qrd::SystemClock().Local();
            if (local.minute != expected.tm_min && attempt == 0) continue;  // a minute turned
            EXPECT_EQ(local.weekday, expected.tm_wday);
            EXPECT_EQ(local.hour, expected.tm_hour);
            EXPECT_EQ(local.minute, expected.tm_min);
            break;
        }
    }
}

}  // namespace
}  // namespace qrdtest
