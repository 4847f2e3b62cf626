// The qrd20-sim program over a real pseudo-terminal: rates as the host sets them,
// memories and counters kept across runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/PortList.h"
#include "testkit/SimProcess.h"

namespace {

using qrdtest::CSimProcess;

class CPtyHost {
public:
    explicit CPtyHost(const std::string& link) {
        m_ports = qrd::MakePortProvider({link}, true);
        qrd::OpenError err = qrd::OpenError::None;
        m_port = m_ports->Open("COM1", err);
    }
    bool Ok() const { return m_port != nullptr; }
    void SetBaud(uint32_t baud) { m_port->SetLineSettings(baud); }
    // Sends and collects whatever arrives until the line has been quiet for 150 ms.
    std::string Exchange(std::string_view out) {
        size_t written = 0;
        m_port->Write({reinterpret_cast<const uint8_t*>(out.data()), out.size()}, written);
        std::string in;
        while (m_port->WaitReadable(150)) {
            uint8_t buf[256];
            size_t n = 0;
            if (!m_port->Read(buf, n) || n == 0) break;
            in.append(reinterpret_cast<char*>(buf), n);
        }
        return in;
    }

private:
    std::unique_ptr<qrd::IPortProvider> m_ports;
    std::unique_ptr<qrd::ISerialPort> m_port;
};

TEST(SimProgram, AnswersOnlyAtItsRate) {
    CSimProcess sim({"--app-baud", "57600"});
    ASSERT_TRUE(sim.Running());
    CPtyHost host(sim.LinkPath());
    ASSERT_TRUE(host.Ok());
    host.SetBaud(19200);
    const std::string wrong = host.Exchange("\n?\n");
    EXPECT_EQ(wrong.find("QRD"), std::string::npos) << wrong;
    host.SetBaud(57600);
    EXPECT_EQ(host.Exchange("\n").find("Invalid Command"), 0u);  // the junk line ends
    EXPECT_EQ(host.Exchange("?\n"), "QRD 20 Version 2.14\r\n");
    // Raw mode both ways: a CR arrives as CR, nothing is echoed.
    EXPECT_EQ(host.Exchange("Z\n"), "");
    host.SetBaud(19200);
    EXPECT_EQ(host.Exchange("y"), "\r");
}

TEST(SimProgram, KeepsMemoriesAndCountersAcrossRuns) {
    CSimProcess sim({"--state", "loader"});
    ASSERT_TRUE(sim.Running());
    {
        CPtyHost host(sim.LinkPath());
        ASSERT_TRUE(host.Ok());
        host.SetBaud(19200);
        EXPECT_EQ(host.Exchange(std::string("a\x0f\x00", 3) + "d\x42"), "\r\r");
    }
    sim.Stop();
    EXPECT_EQ(sim.ReadCounter("settings_byte_writes"), 1u);

    ASSERT_TRUE(sim.Start({"--state", "loader"}));
    {
        CPtyHost host(sim.LinkPath());
        ASSERT_TRUE(host.Ok());
        host.SetBaud(19200);
        EXPECT_EQ(host.Exchange(std::string("a\x0f\x00", 3) + "D"), "\r\x42");
    }
    sim.Stop();
    EXPECT_EQ(sim.ReadCounter("settings_byte_writes"), 1u);
    EXPECT_EQ(sim.ReadCounter("settings_byte_reads"), 1u);
}

TEST(SimProgram, LosesTheReplyOfTheChosenLoaderCommand) {
    // The write at 0x3F is carried out without its CR; sent again it lands in 0x40.
    CSimProcess sim({"--state", "loader", "--lose-reply", "d:0x3F"});
    ASSERT_TRUE(sim.Running());
    {
        CPtyHost host(sim.LinkPath());
        ASSERT_TRUE(host.Ok());
        host.SetBaud(19200);
        EXPECT_EQ(host.Exchange(std::string("a\x00\x3F", 3) + "d\x42"), "\r");
        EXPECT_EQ(host.Exchange("d\x43"), "\r");
        EXPECT_EQ(host.Exchange(std::string("a\x00\x3F", 3) + "DD"), "\r\x42\x43");
    }
    sim.Stop();
    EXPECT_EQ(sim.ReadCounter("lost_replies"), 1u);
    EXPECT_EQ(sim.ReadCounter("settings_byte_writes"), 2u);
}

}  // namespace
