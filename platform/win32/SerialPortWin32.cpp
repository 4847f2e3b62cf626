// ISerialPort over the Win32 communications calls. The driver enforces the
// time-out sets, so reads and writes are single blocking calls; a wait for input
// is a one-byte read that the driver holds until a byte comes or the time passes.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/SerialDevice.h"
#include "platform/TimeoutSets.h"

namespace qrd {

namespace {

constexpr const char* kDevicePrefix = "\\\\.\\";
// With both of these in the read time-outs, a read returns at once with what has
// arrived, else with the first byte that comes, else empty after the constant.
constexpr DWORD kFirstByteInterval = MAXDWORD;
constexpr DWORD kFirstByteMultiplier = MAXDWORD;
// The longest wait the driver accepts in that record (MAXDWORD is not a time).
constexpr DWORD kLongestFirstByteWaitMs = MAXDWORD - 1;

COMMTIMEOUTS CommTimeoutsOf(TimeoutSet set) {
    const TimeoutValues& t = TimeoutValuesOf(set);
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = t.readInterval;
    timeouts.ReadTotalTimeoutMultiplier = t.readMultiplier;
    timeouts.ReadTotalTimeoutConstant = t.readConstant;
    timeouts.WriteTotalTimeoutMultiplier = t.writeMultiplier;
    timeouts.WriteTotalTimeoutConstant = t.writeConstant;
    return timeouts;
}

// The unit's cable has three wires: no handshake of either kind, the modem lines
// held on and ignored, binary data passed as it is, and a line error does not stop
// the transfers (the link's checks catch a damaged byte).
void MakeThreeWire(DCB& dcb) {
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
}

bool SameTimeouts(const COMMTIMEOUTS& a, const COMMTIMEOUTS& b) {
    return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
           a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
           a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
           a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
           a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

OpenError OpenErrorOf(DWORD err) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return OpenError::NoSuchPort;
        // A COM port that another program holds answers "access denied".
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return OpenError::Busy;
        default:
            return OpenError::Other;
    }
}

class CHandle {
public:
    explicit CHandle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~CHandle() {
        if (IsValid()) CloseHandle(m_handle);
    }
    CHandle(CHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    CHandle& operator=(CHandle&&) = delete;
    HANDLE Get() const { return m_handle; }
    bool IsValid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

// What the port was set to before it was opened here, put back when it is closed.
struct SavedPortState {
    DCB dcb;
    COMMTIMEOUTS timeouts;
};

class CSerialPortWin32 final : public ISerialPort {
public:
    CSerialPortWin32(CHandle port, const SavedPortState& saved)
        : m_port(std::move(port)), m_saved(saved) {}

    ~CSerialPortWin32() override {
        SetCommTimeouts(m_port.Get(), &m_saved.timeouts);
        SetCommState(m_port.Get(), &m_saved.dcb);
    }
    CSerialPortWin32(const CSerialPortWin32&) = delete;
    CSerialPortWin32& operator=(const CSerialPortWin32&) = delete;

    // The three-wire line and the normal time-outs, before anything is sent.
    bool SetUpLine() {
        DCB dcb = m_saved.dcb;
        MakeThreeWire(dcb);
        return SetCommState(m_port.Get(), &dcb) && SetTimeouts(TimeoutSet::Normal);
    }

    bool GetLineSettings(uint32_t& baud) override {
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        if (!GetCommState(m_port.Get(), &dcb)) return false;
        baud = dcb.BaudRate;
        return true;
    }

    bool SetLineSettings(uint32_t baud) override {
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        if (!GetCommState(m_port.Get(), &dcb)) return false;
        dcb.BaudRate = baud;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        MakeThreeWire(dcb);
        return SetCommState(m_port.Get(), &dcb) != FALSE;
    }

    bool FlushOutput() override { return FlushFileBuffers(m_port.Get()) != FALSE; }

    bool GetTimeouts() override {
        COMMTIMEOUTS timeouts{};
        return GetCommTimeouts(m_port.Get(), &timeouts) != FALSE;
    }

    bool SetTimeouts(TimeoutSet set) override {
        m_timeouts = set;
        return Install(CommTimeoutsOf(set));
    }

    bool Purge() override {
        m_lookahead.reset();
        return PurgeComm(m_port.Get(), PURGE_TXCLEAR | PURGE_RXCLEAR) != FALSE;
    }

    bool Read(std::span<uint8_t> buffer, size_t& received) override {
        received = 0;
        if (buffer.empty()) return true;
        // The byte a wait took in comes first.
        if (m_lookahead) {
            buffer[0] = *m_lookahead;
            m_lookahead.reset();
            received = 1;
            buffer = buffer.subspan(1);
            if (buffer.empty()) return true;
        }
        if (!Install(CommTimeoutsOf(m_timeouts))) return false;
        DWORD count = 0;
        const bool ok = ReadFile(m_port.Get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                 &count, nullptr) != FALSE;
        received += count;
        return ok;
    }

    // The write limits are the same in every record this port installs.
    bool Write(std::span<const uint8_t> data, size_t& written) override {
        written = 0;
        DWORD count = 0;
        if (!WriteFile(m_port.Get(), data.data(), static_cast<DWORD>(data.size()), &count,
                       nullptr)) {
            return false;
        }
        written = count;
        return true;
    }

    bool WaitReadable(uint32_t timeoutMs) override {
        if (m_lookahead) return true;
        DWORD errors = 0;
        COMSTAT status{};
        // A failing port wakes the caller at once; its next read reports the failure.
        if (!ClearCommError(m_port.Get(), &errors, &status) || status.cbInQue > 0) return true;
        if (timeoutMs == 0) return false;
        // Blocks in the driver until a byte comes; the byte waits here for the next read.
        COMMTIMEOUTS firstByte = CommTimeoutsOf(m_timeouts);
        firstByte.ReadIntervalTimeout = kFirstByteInterval;
        firstByte.ReadTotalTimeoutMultiplier = kFirstByteMultiplier;
        firstByte.ReadTotalTimeoutConstant = std::min<DWORD>(timeoutMs, kLongestFirstByteWaitMs);
        if (!Install(firstByte)) return true;
        uint8_t byte = 0;
        DWORD count = 0;
        if (!ReadFile(m_port.Get(), &byte, 1, &count, nullptr)) return true;
        if (count == 0) return false;
        m_lookahead = byte;
        return true;
    }

private:
    // Hands the driver a time-out record unless it already holds that one.
    bool Install(COMMTIMEOUTS timeouts) {
        if (m_installed && SameTimeouts(*m_installed, timeouts)) return true;
        m_installed.reset();
        if (!SetCommTimeouts(m_port.Get(), &timeouts)) return false;
        m_installed = timeouts;
        return true;
    }

    CHandle m_port;
    SavedPortState m_saved;
    TimeoutSet m_timeouts = TimeoutSet::Normal;
    std::optional<COMMTIMEOUTS> m_installed;  // what the driver holds, when known
    std::optional<uint8_t> m_lookahead;       // a byte taken in by a wait, not yet read
};

}  // namespace

std::unique_ptr<ISerialPort> OpenSerialDevice(const std::string& path, bool requirePseudoTerminal,
                                              OpenError& error) {
    error = OpenError::None;
    if (path.empty()) {
        error = OpenError::NoSuchPort;
        return nullptr;
    }
    // Windows has no pseudo-terminals: a development build talks to no port here.
    if (requirePseudoTerminal) {
        error = OpenError::NotPseudoTerminal;
        return nullptr;
    }
    const std::string device = path.starts_with(kDevicePrefix) ? path : kDevicePrefix + path;
    CHandle port(CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr));
    if (!port.IsValid()) {
        error = OpenErrorOf(GetLastError());
        return nullptr;
    }
    SavedPortState saved{};
    saved.dcb.DCBlength = sizeof(saved.dcb);
    if (!GetCommState(port.Get(), &saved.dcb) || !GetCommTimeouts(port.Get(), &saved.timeouts)) {
        error = OpenError::Other;
        return nullptr;
    }
    // From here on the object puts the port's settings back when it closes it.
    auto opened = std::make_unique<CSerialPortWin32>(std::move(port), saved);
    // The line is made three-wire before anything is sent, whatever the last program left.
    if (!opened->SetUpLine()) {
        error = OpenError::Other;
        return nullptr;
    }
    return opened;
}

}  // namespace qrd
