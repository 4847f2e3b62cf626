// The reply latency estimate: samples, the timer period they show, the allowance.
#include <gtest/gtest.h>

#include <vector>

#include "link/ReplyLatency.h"

namespace qrdtest {
namespace {

using qrd::CReplyLatency;

constexpr uint32_t k115200 = 115200;
constexpr uint64_t kUs = 1000;  // a millisecond

// One exchange: a one-byte command at t, its one-byte reply pending at t + replyAfterMs.
void Exchange(CReplyLatency& latency, uint32_t t, uint32_t replyAfterMs) {
    latency.OnCommandSent(t * kUs, 1, k115200);
    latency.OnReplyPending((t + replyAfterMs) * kUs);
    latency.OnReplyStarted((t + replyAfterMs + 3) * kUs, 1);
}

struct EstimateCase {
    const char* name;
    std::vector<uint32_t> replyAfterMs;
    uint32_t estimateMs;
    uint32_t allowanceMs;
};
void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

class ReplyLatencyEstimate : public ::testing::TestWithParam<EstimateCase> {};

// Each sample is the reply's delay less 2 ms of wire time (one byte each way at 115200).
TEST_P(ReplyLatencyEstimate, FollowsTheLargestRecentSampleRoundedToATimerPeriod) {
    CReplyLatency latency;
    uint32_t t = 1000;
    for (uint32_t after : GetParam().replyAfterMs) Exchange(latency, t += 100, after);
    EXPECT_EQ(latency.EstimateMs(), GetParam().estimateMs);
    EXPECT_EQ(latency.AllowanceMs(), GetParam().allowanceMs);
}

// A few replies that the host's own load delayed move the waits, not the typical period.
TEST(ReplyLatency, TypicalPeriodIgnoresAFewLateSamples) {
    CReplyLatency latency;
    EXPECT_EQ(latency.TypicalPeriodMs(), 0u);
    uint32_t t = 0;
    for (uint32_t after : {8u, 16u, 12u, 4u, 14u, 10u, 7u, 42u}) Exchange(latency, t += 100, after);
    EXPECT_EQ(latency.TypicalPeriodMs(), 16u);
    EXPECT_EQ(latency.EstimateMs(), 64u);
    for (uint32_t after : {2u, 3u, 2u, 2u, 3u, 2u, 40u, 2u}) Exchange(latency, t += 100, after);
    EXPECT_EQ(latency.EstimateMs(), 64u);
}

// Commands that follow a fixed wait meet the timer at one phase, so their replies come
// well before a full period; a reply handed over at a tick is seen a little after it.
// The samples keep their microseconds: a 4 ms timer's replies seen 4.3 ms after the
// wire time, whole milliseconds apart on the clock, would read as an 8 ms timer.
TEST(ReplyLatency, TypicalPeriodFromTheLargestSamplesToTheMicrosecond) {
    // Two-byte commands at 19200, replies seen pending at their first byte: 1,562 us on
    // the wire before that.
    constexpr uint64_t kWireUs = 1562;
    auto exchange = [](CReplyLatency& latency, uint64_t t, uint64_t latencyUs) {
        latency.OnCommandSent(t, 2, 19200);
        latency.OnReplyPending(t + kWireUs + latencyUs);
        latency.OnReplyStarted(t + kWireUs + latencyUs + 40, 2);
    };
    struct Case {
        const char* timer;
        std::vector<uint64_t> latencyUs;
        uint32_t periodMs;
    };
    const Case cases[] = {
        {"4 ms", {1200, 4300, 2500, 4250, 3100, 800, 4200, 2000}, 4},
        {"8 ms, one reply late", {8300, 2000, 7900, 5000, 12600, 3000, 6100, 8200}, 8},
        {"16 ms, met mostly early", {1000, 5000, 1000, 11000, 1000, 6000, 9600, 1000, 5000}, 16},
        {"none: the unit's and host's handling", {200, 300, 250, 1900, 300, 200, 2400, 300}, 0},
        // One reply a tick (a long transfer) sits just below the period; a loaded host
        // reads a few of them past it.
        {"16 ms, two replies read late",
         {15800, 15700, 17600, 15750, 14000, 15800, 17200, 15780, 15600, 15790},
         16},
        {"4 ms, two replies read late", {3800, 3750, 4700, 3790, 3000, 4600, 3800, 3780}, 4},
    };
    uint64_t t = 999'700;  // commands sent late in a millisecond, replies early in another
    for (const Case& c : cases) {
        CReplyLatency latency;
        for (uint64_t us : c.latencyUs) exchange(latency, t += 100 * kUs, us);
        EXPECT_EQ(latency.TypicalPeriodMs(), c.periodMs) << c.timer;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyLatencyEstimate,
    ::testing::Values(
        EstimateCase{"NoSamples", {}, 0, 0},
        EstimateCase{"BuiltInPort", {2, 3, 2, 2, 3, 2, 2, 2}, 1, 1},
        EstimateCase{"FewSamplesShowingLatencyGetTheCap", {9, 4}, 8, qrd::kReplyAllowanceCapMs},
        EstimateCase{"Adapter16", {7, 12, 3, 17, 9, 14, 5, 11, 8}, 16, 16},
        EstimateCase{"Adapter4", {3, 5, 6, 4, 2, 5, 6, 3}, 4, 4},
        EstimateCase{"CappedAt", {60, 55, 58, 61, 59, 57, 60, 62}, 64, qrd::kReplyAllowanceCapMs},
        // Sixteen later samples push an old outlier out.
        EstimateCase{
            "OldOutlierForgotten", {40, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyLatency, BytesAfterAPauseTellNothingUnlessTheReplyWasSeenFirst) {
    CReplyLatency latency;
    latency.OnCommandSent(0, 1, k115200);
    latency.OnPause();
    latency.OnReplyStarted(500 * kUs, 1);
    EXPECT_EQ(latency.SampleCount(), 0u);

    // The reply was seen pending during the pause: dated then, less the wire time of the
    // command and of its first byte (2 + 1 ms at 19200): 11 ms, a 16 ms timer. The 21
    // bytes read after the pause came over several ticks: their 11 ms do not count.
    latency.OnCommandSent(1000 * kUs, 2, 19200);
    latency.OnReplyPending(1014 * kUs);
    latency.OnPause();
    latency.OnReplyStarted(1500 * kUs, 21);
    EXPECT_EQ(latency.SampleCount(), 1u);
    EXPECT_EQ(latency.EstimateMs(), 16u);
}

}  // namespace
}  // namespace qrdtest
