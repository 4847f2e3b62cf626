// ISerialPort over termios. The descriptor stays non-blocking; every wait is a
// poll() bounded by the installed time-out set, so no call spins or hangs.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "platform/SerialDevice.h"
#include "platform/TimeoutSets.h"
#include "platform/posix/PseudoTerminal.h"
#include "platform/posix/UniqueFd.h"

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace qrd {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct SpeedCode {
    uint32_t baud;
    speed_t code;
};

// Rates termios can name; reading back an unusual driver default still yields a number.
constexpr std::array<SpeedCode, 18> kSpeedCodes = {{
    {50, B50},
    {75, B75},
    {110, B110},
    {134, B134},
    {150, B150},
    {200, B200},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
}};

// One frame of 8N1 is ten bits on the wire.
constexpr uint32_t kBitsPerFrame = 10;
// Slack for the flush deadline beyond the time the queued bytes need on the wire.
constexpr uint32_t kFlushMarginMs = 100;
constexpr milliseconds kFlushStep{1};
// Rate assumed for the flush deadline when the driver reports an unnamed one.
constexpr uint32_t kSlowestLinkBaud = 1200;

constexpr short kFailureEvents = POLLERR | POLLHUP | POLLNVAL;

bool SpeedCodeOf(uint32_t baud, speed_t& code) {
    const auto it = std::find_if(kSpeedCodes.begin(), kSpeedCodes.end(),
                                 [baud](const SpeedCode& s) { return s.baud == baud; });
    if (it == kSpeedCodes.end()) return false;
    code = it->code;
    return true;
}

uint32_t BaudOf(speed_t code) {
    const auto it = std::find_if(kSpeedCodes.begin(), kSpeedCodes.end(),
                                 [code](const SpeedCode& s) { return s.code == code; });
    return it == kSpeedCodes.end() ? 0 : it->baud;
}

// The unit's cable has three wires: raw 8N1 with no flow control either way, the
// modem lines ignored, a break ignored and a garbled byte passed on instead of
// stopping the transfer, whatever the last program left.
void MakeThreeWireRaw8N1(termios& tio) {
    tio.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                                          IXON | IXOFF | IXANY | IMAXBEL);
    tio.c_iflag |= IGNBRK;
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // Reads are bounded by poll(); the port is non-blocking, so the line discipline never
    // waits. VMIN = 1 has an idle line answer EAGAIN and a hung-up one 0, which tells them
    // apart without a second call on every empty read.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
}

int RemainingMs(SteadyClock::time_point until) {
    const auto left = until - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) return 0;
    // Round up so a wait never ends before its time.
    const auto ms = std::chrono::ceil<milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

// Waits for events until the deadline; the returned revents are 0 on time-out, -1 on error.
int PollUntil(int fd, short events, SteadyClock::time_point until) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, RemainingMs(until));
        if (n > 0) return p.revents;
        if (n == 0) {
            if (SteadyClock::now() >= until) return 0;
            continue;  // woke a little early
        }
        if (errno != EINTR) return -1;
    }
}

bool IsNothingPending(ssize_t result) {
    // A hung-up tty answers 0, and so does an empty one still at VMIN 0 (line not yet set).
    return result == 0 || (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

// Drivers that report their transmitter state (8250 UARTs) say when the last bit has left.
bool TransmitterEmpty(int fd) {
#ifdef TIOCSERGETLSR
    unsigned int lsr = 0;
    if (::ioctl(fd, TIOCSERGETLSR, &lsr) == 0) return (lsr & TIOCSER_TEMT) != 0;
#else
    (void)fd;
#endif
    return true;
}

// Asks the driver to pass received bytes on at once; pseudo-terminals and some
// adapters refuse, which only costs time, and the advice line says so.
LowLatencyMode RequestLowLatency(int fd) {
#ifdef __linux__
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return LowLatencyMode::Refused;
    if (serial.flags & ASYNC_LOW_LATENCY) return LowLatencyMode::On;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd, TIOCSSERIAL, &serial) != 0) return LowLatencyMode::Refused;
    // Drivers may accept the call and keep their own setting: read it back.
    serial_struct applied{};
    if (::ioctl(fd, TIOCGSERIAL, &applied) != 0 || !(applied.flags & ASYNC_LOW_LATENCY))
        return LowLatencyMode::Refused;
    return LowLatencyMode::On;
#else
    (void)fd;
    return LowLatencyMode::Refused;
#endif
}

OpenError OpenErrorOf(int err) {
    switch (err) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR:
            return OpenError::NoSuchPort;
        case EACCES:
        case EPERM:
            return OpenError::PermissionDenied;
        case EBUSY:
        case EWOULDBLOCK:
            return OpenError::Busy;
        default:
            return OpenError::Other;
    }
}

class CSerialPortPosix final : public ISerialPort {
public:
    CSerialPortPosix(CUniqueFd fd, const termios& found, LowLatencyMode lowLatency)
        : m_fd(std::move(fd)), m_found(found), m_lowLatency(lowLatency) {}

    ~CSerialPortPosix() override {
        // The next program finds the port as this one found it.
        (void)::tcsetattr(m_fd.Get(), TCSANOW, &m_found);
        // Lift the exclusive flag: a pseudo-terminal keeps it while its master lives.
        (void)::ioctl(m_fd.Get(), TIOCNXCL);
    }

    bool GetLineSettings(uint32_t& baud) override {
        termios tio{};
        if (::tcgetattr(m_fd.Get(), &tio) != 0) return false;
        baud = BaudOf(::cfgetospeed(&tio));
        return true;
    }

    bool SetLineSettings(uint32_t baud) override {
        speed_t code{};
        if (!SpeedCodeOf(baud, code)) return false;
        termios tio{};
        if (::tcgetattr(m_fd.Get(), &tio) != 0) return false;
        MakeThreeWireRaw8N1(tio);
        if (::cfsetispeed(&tio, code) != 0 || ::cfsetospeed(&tio, code) != 0) return false;
        if (::tcsetattr(m_fd.Get(), TCSANOW, &tio) != 0) return false;
        // tcsetattr succeeds when any part was applied; make sure the rate was.
        termios applied{};
        if (::tcgetattr(m_fd.Get(), &applied) != 0) return false;
        return ::cfgetospeed(&applied) == code;
    }

    bool FlushOutput() override {
        int queued = 0;
        if (::ioctl(m_fd.Get(), TIOCOUTQ, &queued) != 0) return false;
        uint32_t baud = 0;
        if (!GetLineSettings(baud) || baud == 0) baud = kSlowestLinkBaud;
        const uint64_t wireMs =
            static_cast<uint64_t>(std::max(queued, 0)) * kBitsPerFrame * 1000 / baud;
        const auto deadline = SteadyClock::now() + milliseconds(wireMs + kFlushMarginMs);
        // Never tcdrain: it waits for ever on a stalled driver.
        for (;;) {
            if (::ioctl(m_fd.Get(), TIOCOUTQ, &queued) != 0) return false;
            if (queued == 0 && TransmitterEmpty(m_fd.Get())) return true;
            if (SteadyClock::now() >= deadline) return false;
            std::this_thread::sleep_for(kFlushStep);
        }
    }

    bool GetTimeouts() override { return IsUsable(); }

    bool SetTimeouts(TimeoutSet set) override {
        if (!IsUsable()) return false;
        m_timeouts = set;
        return true;
    }

    bool Purge() override { return ::tcflush(m_fd.Get(), TCIOFLUSH) == 0; }

    bool Read(std::span<uint8_t> buffer, size_t& received) override {
        received = 0;
        if (buffer.empty()) return true;
        const TimeoutValues& t = TimeoutValuesOf(m_timeouts);
        if (t.ReturnsAtOnce()) return ReadPending(buffer, received);

        const auto deadline = SteadyClock::now() + milliseconds(t.ReadTotalMs(buffer.size()));
        auto until = deadline;
        for (;;) {
            const ssize_t n =
                ::read(m_fd.Get(), buffer.data() + received, buffer.size() - received);
            if (n > 0) {
                received += static_cast<size_t>(n);
                if (received == buffer.size()) return true;
                // The interval time-out runs from the latest byte.
                until = std::min(deadline, SteadyClock::now() + milliseconds(t.readInterval));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (!IsNothingPending(n)) return false;
            if (SteadyClock::now() >= until) return true;
            const int events = PollUntil(m_fd.Get(), POLLIN, until);
            if (events < 0) return false;
            if (events == 0) return true;  // time-out: what has arrived is the result
            // A hung-up line polls readable yet reads nothing: stop instead of spinning.
            if (events & kFailureEvents) return false;
        }
    }

    bool Write(std::span<const uint8_t> data, size_t& written) override {
        written = 0;
        if (data.empty()) return true;
        uint32_t limitMs = TimeoutValuesOf(m_timeouts).WriteTotalMs(data.size());
        // Zero means "no limit" to Windows; here a stalled driver must not hang the
        // installer, so such writes get the normal limit.
        if (limitMs == 0) limitMs = kNormalTimeouts.WriteTotalMs(data.size());
        const auto deadline = SteadyClock::now() + milliseconds(limitMs);
        while (written < data.size()) {
            const ssize_t n = ::write(m_fd.Get(), data.data() + written, data.size() - written);
            if (n > 0) {
                written += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
            if (SteadyClock::now() >= deadline) return true;
            const int events = PollUntil(m_fd.Get(), POLLOUT, deadline);
            if (events < 0) return false;
            if (events == 0) return true;  // time limit passed: a short write, not an error
            if (events & kFailureEvents) return false;
        }
        return true;
    }

    LowLatencyMode LowLatency() const override { return m_lowLatency; }

    bool WaitReadable(uint32_t timeoutMs) override {
        const auto until = SteadyClock::now() + milliseconds(timeoutMs);
        // A hung-up port also wakes the caller, whose next read then reports it.
        return PollUntil(m_fd.Get(), POLLIN, until) > 0;
    }

private:
    bool IsUsable() const {
        termios tio{};
        return ::tcgetattr(m_fd.Get(), &tio) == 0;
    }

    // Takes what has arrived, without waiting.
    bool ReadPending(std::span<uint8_t> buffer, size_t& received) {
        bool idle = false;
        while (received < buffer.size()) {
            const ssize_t n =
                ::read(m_fd.Get(), buffer.data() + received, buffer.size() - received);
            if (n > 0) {
                received += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (!IsNothingPending(n)) return false;
            idle = n < 0;  // EAGAIN: the line is there, only quiet
            break;
        }
        if (received > 0 || idle) return true;
        // Nothing read: tell an idle port from one that has hung up.
        pollfd p{m_fd.Get(), POLLIN, 0};
        return !(::poll(&p, 1, 0) > 0 && (p.revents & kFailureEvents));
    }

    CUniqueFd m_fd;
    termios m_found;  // the settings the port had when opened
    LowLatencyMode m_lowLatency;
    TimeoutSet m_timeouts = TimeoutSet::Normal;
};

}  // namespace

std::unique_ptr<ISerialPort> OpenSerialDevice(const std::string& path, bool requirePseudoTerminal,
                                              OpenError& error) {
    error = OpenError::None;
    if (path.empty()) {
        error = OpenError::NoSuchPort;
        return nullptr;
    }
    if (requirePseudoTerminal) {
        // Checked before opening: opening a real port already changes its modem lines.
        struct stat node {};
        if (::stat(path.c_str(), &node) != 0) {
            error = OpenErrorOf(errno);
            return nullptr;
        }
        if (!IsPseudoTerminalSlave(node)) {
            error = OpenError::NotPseudoTerminal;
            return nullptr;
        }
    }
    CUniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsValid()) {
        error = OpenErrorOf(errno);
        return nullptr;
    }
    if (requirePseudoTerminal) {
        // The node may have been replaced between the check and the open.
        struct stat opened {};
        if (::fstat(fd.Get(), &opened) != 0 || !IsPseudoTerminalSlave(opened)) {
            error = OpenError::NotPseudoTerminal;
            return nullptr;
        }
    }
    if (!::isatty(fd.Get())) {
        error = OpenError::Other;
        return nullptr;
    }
    // The advisory lock also excludes processes that TIOCEXCL lets through (root).
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        error = (errno == EWOULDBLOCK) ? OpenError::Busy : OpenError::Other;
        return nullptr;
    }
    if (::ioctl(fd.Get(), TIOCEXCL) != 0) {
        error = OpenError::Other;
        return nullptr;
    }
    termios found{};
    if (::tcgetattr(fd.Get(), &found) != 0) {
        error = OpenError::Other;
        return nullptr;
    }
    const LowLatencyMode lowLatency = RequestLowLatency(fd.Get());
    return std::make_unique<CSerialPortPosix>(std::move(fd), found, lowLatency);
}

}  // namespace qrd
