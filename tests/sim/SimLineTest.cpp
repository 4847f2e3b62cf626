// When the unit's reply bytes reach the host: at once, paced by the line, or held
// until the next tick of a USB-serial adapter's latency timer.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/SimLine.h"
#include "sim/SimTiming.h"

namespace {

using qrdsim::CSimLine;
using qrdsim::CSimUnit;
using qrdsim::SimOptions;

SimOptions LoaderBehindAdapter(uint32_t latencyMs, bool realistic) {
    SimOptions o;
    o.startState = qrdsim::RunState::Loader;
    o.loaderVersion = "30";
    o.realistic = realistic;
    o.adapterLatencyMs = latencyMs;
    return o;
}

struct TickCase {
    uint32_t latencyMs;
    bool realistic;
    uint64_t sentUs;       // when the host writes "V"
    uint64_t deliveredUs;  // when both reply bytes reach the host
};

class SimLineTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(SimLineTicks, ReplyReachesTheHostAtTheNextTick) {
    const TickCase c = GetParam();
    CSimUnit unit(LoaderBehindAdapter(c.latencyMs, c.realistic));
    CSimLine line(unit);
    const std::array<uint8_t, 1> version = {'V'};
    line.Write(c.sentUs, version, 19200);

    std::array<uint8_t, 8> out{};
    EXPECT_EQ(line.Take(c.deliveredUs - 1, out), 0u);
    ASSERT_EQ(line.NextArrivalUs(), c.deliveredUs);
    // Both bytes come in one run: one hand-over, as the adapter sends them in one packet.
    EXPECT_EQ(line.RunEndUs(out.size()), c.deliveredUs);
    ASSERT_EQ(line.Take(c.deliveredUs, out), 2u);
    EXPECT_EQ(out[0], '3');
    EXPECT_EQ(out[1], '0');
}

// Paced, "V" and its two-byte reply are off the line 1.66 ms after the write.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimLineTicks,
    ::testing::Values(TickCase{0, false, 1000, 1000}, TickCase{16, false, 1000, 16000}, TickCase{16, false, 32000, 32000},
                      TickCase{4, true, 1000, 4000}, TickCase{1, true, 1000, 3000},
                      TickCase{16, true, 15000, 32000}));

constexpr uint64_t kByteUs = qrdsim::ByteTimeUs(19200);

TEST(SimLineTicks, AReplyThatStraddlesATickComesInTwoRuns) {
    CSimUnit unit(LoaderBehindAdapter(1, true));
    CSimLine line(unit);
    const std::array<uint8_t, 1> version = {'V'};
    // The first reply byte is off the line just before the tick at 2 ms, the second after it.
    const uint64_t firstOffUs = 2 * kByteUs + qrdsim::kCommandUs;
    line.Write(2000 - firstOffUs - 10, version, 19200);
    EXPECT_EQ(line.NextArrivalUs(), 2000u);
    EXPECT_EQ(line.RunEndUs(8), 2000u);
    std::array<uint8_t, 8> out{};
    EXPECT_EQ(line.Take(2000, out), 1u);
    EXPECT_EQ(line.NextArrivalUs(), 3000u);
}

}  // namespace
