// The link behind a USB-serial adapter: the simulated unit program hands every reply
// over at the ticks of an adapter's latency timer, over a real pseudo-terminal.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "link/DeviceLink.h"
#include "platform/PortList.h"
#include "testkit/SimProcess.h"

namespace qrdtest {
namespace {

// Every command the link sent, as text, in order; and every byte each way with its
// time, which a failure prints (a timing fault shows only there).
class CSentCommands final : public qrd::ILinkTrace {
public:
    void OnBytes(bool sent, qrd::Bytes bytes, const char* operation) override {
        if (sent) commands.emplace_back(bytes.begin(), bytes.end());
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - m_start)
                            .count();
        std::string line = std::to_string(us) + (sent ? " > " : " < ") + operation + ":";
        for (uint8_t b : bytes) {
            std::array<char, 4> hex{};
            std::snprintf(hex.data(), hex.size(), " %02x", b);
            line += hex.data();
        }
        m_log += line + "\n";
    }
    ~CSentCommands() override {
        if (::testing::Test::HasFailure()) std::fputs(m_log.c_str(), stderr);
    }
    int Count(const std::string& command) const {
        int n = 0;
        for (const std::string& c : commands) n += c == command ? 1 : 0;
        return n;
    }
    std::vector<std::string> commands;

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::string m_log;
};

// The link on the simulated unit's pseudo-terminal, its bytes traced.
struct CTracedLink {
    explicit CTracedLink(const CSimProcess& sim)
        : ports(qrd::MakePortProvider({sim.LinkPath()}, true)), link(*ports) {
        link.SetTrace(&sent);
    }
    std::unique_ptr<qrd::IPortProvider> ports;
    CSentCommands sent;  // outlives the link, which may trace while it closes
    qrd::CDeviceLink link;
};

struct LatencyCase {
    int adapterMs;
    uint32_t lowestEstimateMs;
};
void PrintTo(const LatencyCase& c, std::ostream* os) { *os << c.adapterMs << "ms"; }

class AdapterLatencyOverPty : public ::testing::TestWithParam<LatencyCase> {};

// From the search on, the link measures the latency and waits that much longer for
// replies: every command of the search, the loader entry, the speed change and the
// short loader exchanges is answered at its first sending.
TEST_P(AdapterLatencyOverPty, EveryCommandIsAnsweredAtItsFirstSending) {
    const LatencyCase& c = GetParam();
    CSimProcess sim({"--scenario", "later-gen", "--realistic", "--adapter-latency",
                     std::to_string(c.adapterMs)});
    ASSERT_TRUE(sim.Running());
    CTracedLink traced(sim);
    qrd::CDeviceLink& link = traced.link;
    const CSentCommands& sent = traced.sent;
    std::string status;

    ASSERT_EQ(link.FindDevice(status), 1);
    EXPECT_GE(link.ReplyLatency().SampleCount(), 1u);

    ASSERT_EQ(link.EnterLoaderFast(status), 1) << status;
    EXPECT_EQ(sent.Count("V"), 1);
    EXPECT_EQ(sent.Count(std::string("h\x01", 2)), 1);
    // Loader exchanges whose own limits are shortest: program mode, signature, a fuse.
    EXPECT_EQ(link.SendExpectCr(qrd::AsBytes("P"), 35), 1);
    std::array<uint8_t, 4> reply{};
    EXPECT_EQ(link.SendAndReceive(qrd::AsBytes("s"), 80, reply, 3), 1);
    EXPECT_EQ(link.SendAndReceive(qrd::AsBytes("F"), 20, reply, 1), 1);
    EXPECT_EQ(sent.Count("P"), 1);
    EXPECT_EQ(sent.Count("s"), 1);
    EXPECT_EQ(sent.Count("F"), 1);
    // Replies meet the timer anywhere in its period: some of them wait most of it.
    EXPECT_GE(link.ReplyLatency().EstimateMs(), c.lowestEstimateMs);
    EXPECT_LE(link.ReplyLatency().AllowanceMs(), qrd::kReplyAllowanceCapMs);
    link.ClosePort();
}

// A unit left in its loader (a press that failed there) answers the wake line feed
// as well, and behind the adapter that answer may come after the probe's drain: each
// search still finds it, whatever phase of the adapter's timer the probes meet.
TEST(AdapterLatencyOverPtySearch, AUnitWaitingInItsLoaderIsFoundAtEachSearch) {
    CSimProcess sim(
        {"--scenario", "later-gen", "--state", "loader", "--realistic", "--adapter-latency", "16"});
    ASSERT_TRUE(sim.Running());
    CTracedLink traced(sim);
    qrd::CDeviceLink& link = traced.link;
    std::string status;
    for (int search = 0; search < 3; ++search) {
        SCOPED_TRACE(search);
        link.Reset();
        ASSERT_EQ(link.FindDevice(status), 1) << status;
        EXPECT_EQ(status, "QRD 20 found");
        // Back into the loader for the next search.
        ASSERT_EQ(link.EnterLoader(status), 1) << status;
        link.ClosePort();
    }
}

INSTANTIATE_TEST_SUITE_P(Adapters, AdapterLatencyOverPty,
                         ::testing::Values(LatencyCase{0, 0}, LatencyCase{16, 6}),
                         [](const auto& info) {
                             return std::to_string(info.param.adapterMs) + "ms";
                         });

}  // namespace
}  // namespace qrdtest
