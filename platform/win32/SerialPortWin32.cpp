// ISerialPort over the Win32 communications calls. The driver enforces the
// time-out sets itself, so reads and writes are single blocking calls.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>

#include "platform/SerialDevice.h"
#include "platform/TimeoutSets.h"

namespace qrd {

namespace {

constexpr const char* kDevicePrefix = "\\\\.\\";
// Input polling step of WaitReadable; the port offers no cheaper wait without overlapped I/O.
constexpr DWORD kWaitStepMs = 1;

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

class CSerialPortWin32 final : public ISerialPort {
public:
    explicit CSerialPortWin32(HANDLE handle) : m_handle(handle) {}
    ~CSerialPortWin32() override { CloseHandle(m_handle); }
    CSerialPortWin32(const CSerialPortWin32&) = delete;
    CSerialPortWin32& operator=(const CSerialPortWin32&) = delete;

    bool GetLineSettings(uint32_t& baud) override {
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        if (!GetCommState(m_handle, &dcb)) return false;
        baud = dcb.BaudRate;
        return true;
    }

    bool SetLineSettings(uint32_t baud) override {
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        if (!GetCommState(m_handle, &dcb)) return false;
        dcb.BaudRate = baud;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        return SetCommState(m_handle, &dcb) != FALSE;
    }

    bool FlushOutput() override { return FlushFileBuffers(m_handle) != FALSE; }

    bool GetTimeouts() override {
        COMMTIMEOUTS timeouts{};
        return GetCommTimeouts(m_handle, &timeouts) != FALSE;
    }

    bool SetTimeouts(TimeoutSet set) override {
        COMMTIMEOUTS timeouts = CommTimeoutsOf(set);
        return SetCommTimeouts(m_handle, &timeouts) != FALSE;
    }

    bool Purge() override { return PurgeComm(m_handle, PURGE_TXCLEAR | PURGE_RXCLEAR) != FALSE; }

    bool Read(std::span<uint8_t> buffer, size_t& received) override {
        received = 0;
        DWORD count = 0;
        if (!ReadFile(m_handle, buffer.data(), static_cast<DWORD>(buffer.size()), &count,
                      nullptr)) {
            return false;
        }
        received = count;
        return true;
    }

    bool Write(std::span<const uint8_t> data, size_t& written) override {
        written = 0;
        DWORD count = 0;
        if (!WriteFile(m_handle, data.data(), static_cast<DWORD>(data.size()), &count, nullptr)) {
            return false;
        }
        written = count;
        return true;
    }

    bool WaitReadable(uint32_t timeoutMs) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            DWORD errors = 0;
            COMSTAT status{};
            if (!ClearCommError(m_handle, &errors, &status)) return true;  // the read reports it
            if (status.cbInQue > 0) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
            Sleep(kWaitStepMs);
        }
    }

private:
    HANDLE m_handle;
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
    HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = OpenErrorOf(GetLastError());
        return nullptr;
    }
    return std::make_unique<CSerialPortWin32>(handle);
}

}  // namespace qrd
