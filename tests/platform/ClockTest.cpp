// The real clock: monotonic milliseconds, sleeping waits, local time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "PtyPair.h"
#include "platform/Clock.h"
#include "tests/common/SavedEnvVar.h"

namespace qrdtest {
namespace {

TEST(SystemClock, SleepsWithoutUsingTheProcessor) {
    qrd::IClock& clock = qrd::SystemClock();
    for (const auto& sleep : {+[](uint32_t ms) { qrd::SystemClock().SleepMs(ms); },
                              +[](uint32_t ms) { qrd::DelayMs(ms); }}) {
        const uint32_t before = clock.NowMs();
        CStopwatch watch;
        sleep(80);
        EXPECT_GE(watch.ElapsedMs(), 80.0);
        // A spinning wait spends nearly all of it on the processor; how long the sleep
        // overshoots is measured by bench_port.
        EXPECT_LT(watch.CpuUsedMs(), watch.ElapsedMs() / 2);
        const uint32_t slept = clock.NowMs() - before;
        EXPECT_GE(slept, 79u);
    }
}

TEST(SystemClock, NowNeverGoesBackwards) {
    qrd::IClock& clock = qrd::SystemClock();
    uint32_t previous = clock.NowMs();
    uint64_t previousUs = clock.NowUs();
    for (int i = 0; i < 20000; ++i) {
        const uint32_t now = clock.NowMs();
        // Unsigned difference: a step back would show as a huge forward jump.
        ASSERT_LT(now - previous, 1000u);
        previous = now;
        const uint64_t nowUs = clock.NowUs();
        ASSERT_GE(nowUs, previousUs);
        previousUs = nowUs;
    }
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
