// When the unit's reply bytes reach the host: at once, paced by the line, or held
// until the next tick of a USB-serial adapter's latency timer.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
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
    ::testing::Values(TickCase{0, false, 1000, 1000}, TickCase{16, false, 1000, 16000},
                      TickCase{16, false, 32000, 32000}, TickCase{4, true, 1000, 4000},
                      TickCase{1, true, 1000, 3000}, TickCase{16, true, 15000, 32000}));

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

namespace {

// A loader with a one-byte receive buffer keeps the byte that arrives while it answers the
// one before and drops the next while that one waits: a two-byte reply takes the time of
// two command bytes, so of reads sent back to back the first two and every other one
// after them are answered. A command sent once the line is quiet is taken whole.
struct OneByteCase {
    const char* name;
    bool oneByteReceive;
    size_t reads;            // 'R' commands in one write
    size_t repliesExpected;  // of them answered
};
void PrintTo(const OneByteCase& c, std::ostream* os) { *os << c.name; }

class SimLineOneByteReceive : public ::testing::TestWithParam<OneByteCase> {};

TEST_P(SimLineOneByteReceive, KeepsOneByteThatArrivesWhileItReplies) {
    const OneByteCase& c = GetParam();
    SimOptions o = LoaderBehindAdapter(0, true);
    o.oneByteReceive = c.oneByteReceive;
    CSimUnit unit(o);
    CSimLine line(unit);
    const std::vector<uint8_t> reads(c.reads, 'R');
    line.Write(1000, reads, 19200);
    std::array<uint8_t, 64> out{};
    EXPECT_EQ(line.Take(1000000, out), 2 * c.repliesExpected);
    EXPECT_EQ(line.DroppedBytes(), c.reads - c.repliesExpected);
    EXPECT_EQ(unit.Counter("flash_word_reads"), c.repliesExpected);

    const std::array<uint8_t, 3> address = {'a', 0x00, 0x10};
    line.Write(2000000, address, 19200);
    EXPECT_EQ(line.Take(3000000, out), 1u);
    EXPECT_EQ(out[0], '\r');
}

INSTANTIATE_TEST_SUITE_P(Cases, SimLineOneByteReceive,
                         ::testing::Values(OneByteCase{"oneRead", true, 1, 1},
                                           OneByteCase{"twoReads", true, 2, 2},
                                           OneByteCase{"eightReads", true, 8, 5},
                                           OneByteCase{"eightReadsBuffered", false, 8, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
