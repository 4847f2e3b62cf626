// The termios serial port over real pseudo-terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "testkit/PtyPair.h"
#include "platform/SerialDevice.h"

namespace qrdtest {
namespace {

using qrd::ISerialPort;
using qrd::OpenError;
using qrd::TimeoutSet;

class SerialPortPosix : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_pty.IsOpen());
        SpoilLineSettings(m_pty.Master());
        m_port = Open();
        ASSERT_NE(m_port, nullptr);
        ASSERT_TRUE(m_port->SetLineSettings(19200));
        ASSERT_TRUE(m_port->SetTimeouts(TimeoutSet::Normal));
    }

    // Starts from a cooked 7E2 line with flow control both ways, modem lines watched and
    // breaks interrupting, so the port must set up every bit itself.
    static void SpoilLineSettings(int fd) {
        termios tio{};
        ASSERT_EQ(::tcgetattr(fd, &tio), 0);
        tio.c_iflag |= ICRNL | INLCR | IXON | IXOFF | IXANY | ISTRIP | BRKINT | PARMRK | INPCK;
        tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK);
        tio.c_oflag |= OPOST | ONLCR;
        tio.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
        tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS | HUPCL;
        tio.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
    }

    std::unique_ptr<ISerialPort> Open(bool requirePty = false) { return Open(m_pty, requirePty); }
    static std::unique_ptr<ISerialPort> Open(const CPtyPair& pty, bool requirePty = false) {
        OpenError error = OpenError::Other;
        auto port = qrd::OpenSerialDevice(pty.SlavePath(), requirePty, error);
        EXPECT_EQ(error, OpenError::None);
        return port;
    }

    std::vector<uint8_t> ReadPort(size_t count) {
        std::vector<uint8_t> buffer(count);
        size_t received = 0;
        EXPECT_TRUE(m_port->Read(buffer, received));
        buffer.resize(received);
        return buffer;
    }

    CPtyPair m_pty;
    std::unique_ptr<ISerialPort> m_port;
};

// Line-discipline specials (CR, LF, ^C, XON, XOFF, DEL, 0xFF) must pass untouched.
const std::vector<uint8_t> kAwkwardBytes = {'S',  'T',  'F',  '?',  '\n', '\r', 0x03, 0x11,
                                            0x13, 0x7F, 0xFF, 0x00, 0x0D, 0x0A, 0x1A};

TEST_F(SerialPortPosix, SetsEveryTableRateSeenByTheOtherSide) {
    constexpr std::array<std::pair<uint32_t, speed_t>, 8> kRates = {{{19200, B19200},
                                                                     {1200, B1200},
                                                                     {2400, B2400},
                                                                     {4800, B4800},
                                                                     {9600, B9600},
                                                                     {38400, B38400},
                                                                     {57600, B57600},
                                                                     {115200, B115200}}};
    for (const auto& [baud, code] : kRates) {
        SCOPED_TRACE(baud);
        ASSERT_TRUE(m_port->SetLineSettings(baud));
        uint32_t reported = 0;
        EXPECT_TRUE(m_port->GetLineSettings(reported));
        EXPECT_EQ(reported, baud);
        EXPECT_EQ(m_pty.MasterSeenSpeed(), code);
    }
    EXPECT_FALSE(m_port->SetLineSettings(12345));
}

// The fixture leaves the line in RTS/CTS mode, as another program might. A pty keeps
// and reports every termios flag but has no modem lines, so it shows the settings
// asked for, not a stalled write.
TEST_F(SerialPortPosix, LineIsThreeWireRaw8N1WhateverWasLeft) {
    termios tio{};
    ASSERT_EQ(::tcgetattr(m_pty.Master(), &tio), 0);
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (CRTSCTS | CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    // A break or a garbled byte neither stops the transfer nor adds marker bytes.
    EXPECT_EQ(tio.c_iflag & (IGNBRK | BRKINT | PARMRK | INPCK), static_cast<tcflag_t>(IGNBRK));
    EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

// The port asks for low-latency mode on opening; a pty has no such setting and says no.
TEST_F(SerialPortPosix, ReportsThatAPtyRefusesLowLatencyMode) {
    EXPECT_EQ(m_port->LowLatency(), qrd::LowLatencyMode::Refused);
}

TEST_F(SerialPortPosix, ClosingRestoresTheSettingsFound) {
    // A pty of its own: Linux refuses a second tcsetattr of these same settings (EINVAL).
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    SpoilLineSettings(pty.Master());
    termios found{};
    ASSERT_EQ(::tcgetattr(pty.Master(), &found), 0);
    auto port = Open(pty);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->SetLineSettings(115200));
    port.reset();
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.Master(), &after), 0);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&found));
}

TEST_F(SerialPortPosix, BytesRoundTripBothWaysUnchanged) {
    ASSERT_TRUE(m_port->SetLineSettings(115200));
    size_t written = 0;
    ASSERT_TRUE(m_port->Write(kAwkwardBytes, written));
    EXPECT_EQ(written, kAwkwardBytes.size());
    EXPECT_TRUE(m_port->FlushOutput());
    EXPECT_EQ(m_pty.ReadMaster(kAwkwardBytes.size(), 1000), kAwkwardBytes);

    m_pty.WriteMaster(kAwkwardBytes);
    ASSERT_TRUE(m_port->WaitReadable(1000));
    EXPECT_EQ(ReadPort(kAwkwardBytes.size()), kAwkwardBytes);
}

TEST_F(SerialPortPosix, NormalReadWithNothingComingWaitsFivePlusNMs) {
    for (const size_t count : {size_t{1}, size_t{20}}) {
        SCOPED_TRACE(count);
        CStopwatch watch;
        EXPECT_TRUE(ReadPort(count).empty());
        EXPECT_GE(watch.ElapsedMs(), 5.0 + static_cast<double>(count) - 0.5);
    }
}

TEST_F(SerialPortPosix, NormalReadReturnsSoonAfterAGapFollowsReceivedBytes) {
    // Without the gap rule this read would last 5 + 1000 ms; how soon it ends is bench_port's.
    m_pty.WriteMaster({'a', 'b', 'c'});
    ASSERT_TRUE(m_port->WaitReadable(1000));
    CStopwatch watch;
    EXPECT_EQ(ReadPort(1000), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_LT(watch.ElapsedMs(), 500.0);
}

TEST_F(SerialPortPosix, NormalReadWaitsForLateBytesUntilItsTotalLimit) {
    // The gap rule only starts with the first byte: bytes arriving 20 ms in are still taken,
    // and the read then ends well before its limit of 5 + 1000 ms.
    std::thread unit([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_pty.WriteMaster({'x', 'y'});
    });
    CStopwatch watch;
    const std::vector<uint8_t> got = ReadPort(1000);
    const double elapsed = watch.ElapsedMs();
    unit.join();
    EXPECT_EQ(got, (std::vector<uint8_t>{'x', 'y'}));
    EXPECT_GE(elapsed, 15.0);
    EXPECT_LT(elapsed, 500.0);
}

TEST_F(SerialPortPosix, NonBlockingReadReturnsAtOnceWithWhatHasArrived) {
    ASSERT_TRUE(m_port->SetTimeouts(TimeoutSet::NonBlocking));
    // Under the normal set this read would wait 5 + 1000 ms.
    CStopwatch watch;
    EXPECT_TRUE(ReadPort(1000).empty());
    EXPECT_LT(watch.ElapsedMs(), 500.0);

    m_pty.WriteMaster({1, 2, 3, 4});
    ASSERT_TRUE(m_port->WaitReadable(1000));
    EXPECT_EQ(ReadPort(64), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(SerialPortPosix, WaitReadableSleepsUntilDataOrTimeout) {
    CStopwatch idle;
    EXPECT_FALSE(m_port->WaitReadable(100));
    EXPECT_GE(idle.ElapsedMs(), 99.5);
    EXPECT_LT(idle.CpuUsedMs(), idle.ElapsedMs() / 2);  // slept in poll, did not spin

    std::thread unit([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        m_pty.WriteMaster({'!'});
    });
    CStopwatch woken;
    const bool readable = m_port->WaitReadable(5000);
    const double elapsed = woken.ElapsedMs();
    unit.join();
    EXPECT_TRUE(readable);
    EXPECT_GE(elapsed, 20.0);
    EXPECT_LT(elapsed, 1000.0);
}

TEST_F(SerialPortPosix, PurgeDiscardsPendingInput) {
    m_pty.WriteMaster({9, 8, 7, 6, 5});
    ASSERT_TRUE(m_port->WaitReadable(1000));
    EXPECT_TRUE(m_port->Purge());
    ASSERT_TRUE(m_port->SetTimeouts(TimeoutSet::NonBlocking));
    EXPECT_TRUE(ReadPort(16).empty());
    // The line still works afterwards.
    m_pty.WriteMaster({1});
    ASSERT_TRUE(m_port->WaitReadable(1000));
    EXPECT_EQ(ReadPort(16), std::vector<uint8_t>{1});
}

TEST_F(SerialPortPosix, WriteIntoAStalledLineGivesUpAfterItsLimit) {
    // Fill the line through the test's own descriptor while nobody reads the far end.
    const int flags = ::fcntl(m_pty.Slave(), F_GETFL);
    ASSERT_EQ(::fcntl(m_pty.Slave(), F_SETFL, flags | O_NONBLOCK), 0);
    const std::vector<uint8_t> block(4096, 0x55);
    // The kernel moves buffered bytes on in the background; fill until it has no room left.
    bool full = false;
    for (int round = 0; round < 100 && !full; ++round) {
        while (::write(m_pty.Slave(), block.data(), block.size()) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        full = ::write(m_pty.Slave(), block.data(), 1) < 0;
    }
    ASSERT_TRUE(full);

    const std::vector<uint8_t> data(20, 0xAA);
    size_t written = data.size();
    CStopwatch watch;
    EXPECT_TRUE(m_port->Write(data, written));  // a short write, as a timed-out WriteFile
    EXPECT_LT(written, data.size());
    EXPECT_GE(watch.ElapsedMs(), 5.0 + 20.0 - 0.5);
    EXPECT_LT(watch.CpuUsedMs(), watch.ElapsedMs() / 2);  // waited in poll
}

TEST_F(SerialPortPosix, HungUpLineFailsInsteadOfWaiting) {
    m_pty.CloseSlave();
    m_pty.CloseMaster();
    std::array<uint8_t, 8> buffer{};
    size_t count = 0;
    for (const TimeoutSet set : {TimeoutSet::Normal, TimeoutSet::NonBlocking}) {
        m_port->SetTimeouts(set);
        EXPECT_FALSE(m_port->Read(buffer, count));
    }
    EXPECT_FALSE(m_port->Write(buffer, count));
    EXPECT_TRUE(m_port->WaitReadable(1000));  // wakes so the caller's read can report it
}

TEST_F(SerialPortPosix, SecondOpenIsBusyUntilTheFirstCloses) {
    OpenError error = OpenError::None;
    EXPECT_EQ(qrd::OpenSerialDevice(m_pty.SlavePath(), false, error), nullptr);
    EXPECT_EQ(error, OpenError::Busy);
    m_port.reset();
    EXPECT_NE(qrd::OpenSerialDevice(m_pty.SlavePath(), false, error), nullptr);
    EXPECT_EQ(error, OpenError::None);
}

TEST(SerialDeviceOpen, RefusesWhatItShouldNotTouch) {
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qrd-platform-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path link = dir / "unit";
    const std::filesystem::path plainFile = dir / "plain";
    std::filesystem::create_symlink(pty.SlavePath(), link);
    std::fclose(std::fopen(plainFile.c_str(), "w"));

    struct Case {
        std::string path;
        bool requirePty;
        OpenError expected;
    };
    const Case cases[] = {
        {"/nonexistent/ttyUSB9", false, OpenError::NoSuchPort},
        {"/nonexistent/ttyUSB9", true, OpenError::NoSuchPort},
        {"", false, OpenError::NoSuchPort},
        {"/dev/null", false, OpenError::Other},  // not a terminal
        {"/dev/null", true, OpenError::NotPseudoTerminal},
        {plainFile.string(), true, OpenError::NotPseudoTerminal},
        {link.string(), true, OpenError::None},  // the simulator's symlink to its pty
        {pty.SlavePath(), true, OpenError::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.requirePty ? " (pty only)" : ""));
        OpenError error = OpenError::Other;
        const auto port = qrd::OpenSerialDevice(c.path, c.requirePty, error);
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(port != nullptr, c.expected == OpenError::None);
    }
    std::filesystem::remove_all(dir);
}

TEST(SerialDeviceOpen, UserWithoutAccessGetsPermissionDenied) {
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0), 0);
    // An unprivileged child tries the port; root would be let in.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::getuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(100);
        OpenError error = OpenError::None;
        const bool opened = qrd::OpenSerialDevice(pty.SlavePath(), false, error) != nullptr;
        ::_exit(opened ? 101 : static_cast<int>(error));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(OpenError::PermissionDenied));
    EXPECT_NE(std::string(qrd::DescribeOpenError(OpenError::PermissionDenied)).find("dialout"),
              std::string::npos);
}

}  // namespace
}  // namespace qrdtest
