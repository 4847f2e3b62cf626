// The in-process port that other tests drive the unit through: naming, exclusivity,
// read time-outs on the virtual clock, and the realistic timing model.
#include <gtest/gtest.h>

#include <string>

#include "sim/SimTiming.h"
#include "tests/common/InProcessSim.h"

namespace {

using qrdtest::CInProcessSim;

// Appends reads until one fails or returns no bytes.
std::string ReadAll(qrd::ISerialPort& port) {
    std::string s;
    uint8_t buf[256];
    size_t n = 0;
    while (port.Read(buf, n) && n > 0) s.append(reinterpret_cast<char*>(buf), n);
    return s;
}

// Fails unless the whole string is accepted. As an ASSERT inside a void helper, a failure ends
// only this helper, not the calling test.
void Write(qrd::ISerialPort& port, std::string_view s) {
    size_t written = 0;
    ASSERT_TRUE(port.Write({reinterpret_cast<const uint8_t*>(s.data()), s.size()}, written));
    ASSERT_EQ(written, s.size());
}

// Only COM1 exists, and it opens once at a time: a second open reports Busy until the first handle
// is released.
TEST(InProcessSim, OnlyCom1AndOneOpenAtATime) {
    CInProcessSim sim;
    qrd::OpenError err = qrd::OpenError::None;
    EXPECT_EQ(sim.Ports().Open("COM2", err), nullptr);
    EXPECT_EQ(err, qrd::OpenError::NoSuchPort);
    auto port = sim.Ports().Open("COM1", err);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(sim.Ports().Open("COM1", err), nullptr);
    EXPECT_EQ(err, qrd::OpenError::Busy);
    port.reset();
    EXPECT_NE(sim.Ports().Open("COM1", err), nullptr);
}

TEST(InProcessSim, ReadsFollowTheTimeoutSetOnTheVirtualClock) {
    CInProcessSim sim;
    qrd::OpenError err;
    auto port = sim.Ports().Open("COM1", err);
    ASSERT_TRUE(port->SetLineSettings(19200));
    uint32_t baud = 0;
    ASSERT_TRUE(port->GetLineSettings(baud));
    EXPECT_EQ(baud, 19200u);

    uint8_t buf[10];
    size_t n = 99;
    const uint32_t t0 = sim.Clock().NowMs();
    ASSERT_TRUE(port->Read(buf, n));  // normal set, nothing there: 5 + n ms
    EXPECT_EQ(n, 0u);
    // The read used the normal time-out set with a 10-byte buffer, so the virtual clock moved 5 +
    // 10 = 15 ms.
    EXPECT_EQ(sim.Clock().NowMs() - t0, 15u);

    ASSERT_TRUE(port->SetTimeouts(qrd::TimeoutSet::NonBlocking));
    ASSERT_TRUE(port->Read(buf, n));
    EXPECT_EQ(n, 0u);
    // A non-blocking read costs no virtual time, while WaitReadable on an empty line spends its
    // whole 40 ms, bringing the total to 55.
    EXPECT_EQ(sim.Clock().NowMs() - t0, 15u);
    EXPECT_FALSE(port->WaitReadable(40));
    EXPECT_EQ(sim.Clock().NowMs() - t0, 55u);

    Write(*port, "\n?\n");
    EXPECT_TRUE(port->WaitReadable(0));
    EXPECT_EQ(ReadAll(*port), "QRD 20 Version 2.14\r\n");
    // The three bytes written show up as three entries in the host write log.
    EXPECT_EQ(sim.HostWrites().size(), 3u);

    Write(*port, "P1P?\n");
    // Purge drops the pending reply before it is read, so nothing is left to drain.
    ASSERT_TRUE(port->Purge());
    EXPECT_EQ(ReadAll(*port), "");
}

TEST(InProcessSim, RealisticModePacesBytesAndModelsDeviceWork) {
    qrdsim::SimOptions o;
    o.realistic = true;
    o.startState = qrdsim::RunState::Loader;
    CInProcessSim sim(o);
    qrd::OpenError err;
    auto port = sim.Ports().Open("COM1", err);
    port->SetLineSettings(19200);
    port->SetTimeouts(qrd::TimeoutSet::NonBlocking);

    // 'm' lo hi: three bytes in, the page write, one CR out.
    const uint64_t t0 = sim.Clock().NowUs();
    // The string is built with an explicit length because the low address byte is NUL.
    Write(*port, std::string("m\x00\x80", 3));
    ASSERT_TRUE(port->WaitReadable(100));
    const uint64_t elapsed = sim.Clock().NowUs() - t0;
    // Four byte times cover the three command bytes in and the CR out, plus the command time and
    // one page write.
    const uint64_t expected =
        4 * qrdsim::ByteTimeUs(19200) + qrdsim::kCommandUs + qrdsim::kFlashPageWriteUs;
    EXPECT_EQ(elapsed, expected);
    EXPECT_EQ(ReadAll(*port), "\r");

    // 'S' at 19200: ten reply bytes follow one another at the line rate.
    const uint64_t t1 = sim.Clock().NowUs();
    Write(*port, "S");
    std::string reply;
    while (reply.size() < 10 && port->WaitReadable(100)) reply += ReadAll(*port);
    EXPECT_EQ(reply, "QRD 20 ISP");
    // Eleven byte times cover the command byte and the ten reply bytes, each paced at the line
    // rate, plus the command time once.
    EXPECT_EQ(sim.Clock().NowUs() - t1, 11 * qrdsim::ByteTimeUs(19200) + qrdsim::kCommandUs);
}

}  // namespace
