// The reply latency estimate: samples, the timer period they show, the allowance.
#include <gtest/gtest.h>

#include <vector>

#include "link/ReplyLatency.h"

namespace qrdtest {
namespace {

using qrd::CReplyLatency;

constexpr uint32_t k115200 = 115200;

// One exchange: a one-byte command at t, its one-byte reply pending at t + replyAfterMs.
void Exchange(CReplyLatency& latency, uint32_t t, uint32_t replyAfterMs) {
    latency.OnCommandSent(t, 1, k115200);
    latency.OnReplyPending(t + replyAfterMs);
    latency.OnReplyStarted(t + replyAfterMs + 3, 1);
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
// well before a full period; at 19200 a byte's line time is half a millisecond.
TEST(ReplyLatency, TypicalPeriodFromTheLargestSamplesWithLineTimeRoundedDown) {
    // Two-byte commands and replies at 19200: 2.08 ms on the wire in all.
    auto exchange = [](CReplyLatency& latency, uint32_t t, uint32_t replyAfterMs) {
        latency.OnCommandSent(t, 2, 19200);
        latency.OnReplyPending(t + replyAfterMs);
        latency.OnReplyStarted(t + replyAfterMs, 2);
    };
    struct Case {
        std::vector<uint32_t> replyAfterMs;
        uint32_t periodMs;
    };
    const Case cases[] = {
        {{3, 5, 4, 3, 6, 4, 3, 5}, 4},        // a 4 ms timer
        {{3, 7, 3, 13, 3, 8, 12, 3, 7}, 16},  // a 16 ms timer, met mostly early
        {{2, 3, 2, 2, 3, 2, 2, 3}, 0},        // a built-in port: wire time and the host
    };
    uint32_t t = 0;
    for (const Case& c : cases) {
        CReplyLatency latency;
        for (uint32_t after : c.replyAfterMs) exchange(latency, t += 100, after);
        EXPECT_EQ(latency.TypicalPeriodMs(), c.periodMs) << c.replyAfterMs[0];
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
    latency.OnReplyStarted(500, 1);
    EXPECT_EQ(latency.SampleCount(), 0u);

    // The reply was seen pending during the pause: dated then, less the wire time of the
    // command and of every byte read at once (2 + 11 ms at 19200): 12 ms, a 16 ms timer.
    latency.OnCommandSent(1000, 2, 19200);
    latency.OnReplyPending(1025);
    latency.OnPause();
    latency.OnReplyStarted(1500, 21);
    EXPECT_EQ(latency.SampleCount(), 1u);
    EXPECT_EQ(latency.EstimateMs(), 16u);
}

}  // namespace
}  // namespace qrdtest
