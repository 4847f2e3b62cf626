// Serial port layer: the few port calls the device link needs, with the same
// meaning on every platform (termios here, Win32 behind the same interface).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qrd {

// The two read time-out sets of the link.
//   Normal:      a read of n bytes returns after at most 5 + n ms, or as soon as
//                a gap of more than 1 ms follows a received byte.
//   NonBlocking: a read returns at once with whatever has arrived (maybe nothing).
enum class TimeoutSet { Normal, NonBlocking };

// Why a port could not be opened; the console turns this into a hint.
enum class OpenError {
    None,
    NoSuchPort,         // no entry in the port list, or the device node is missing
    Busy,               // held by another program
    PermissionDenied,   // user lacks access (not in the dialout group)
    NotPseudoTerminal,  // development payload: only simulated units may be written
    Other,
};

const char* DescribeOpenError(OpenError err);

// Whether the driver passes received bytes on at once (Linux low-latency mode), which
// the port asks for when it opens.
enum class LowLatencyMode {
    NotOffered,  // the platform has no such request (Windows: the adapter's own settings)
    On,          // the driver was in it already or accepted the request
    Refused,     // the driver refused the request or does not know it
};

// One open port. Every call returns false when the underlying system call failed.
// Line settings are always those of a three-wire cable: 8 data bits, no parity, one
// stop bit, no flow control either way, modem lines ignored, binary, and line errors
// do not stop a transfer. Closing the port restores the settings it was found with.
class ISerialPort {
public:
    virtual ~ISerialPort() = default;

    // Reads the current line settings (GetCommState); baud receives the current rate.
    virtual bool GetLineSettings(uint32_t& baud) = 0;
    // Writes the line settings with the given rate (SetCommState).
    virtual bool SetLineSettings(uint32_t baud) = 0;
    // Waits, bounded, until pending output has left (FlushFileBuffers).
    virtual bool FlushOutput() = 0;
    // Reads the installed time-outs (GetCommTimeouts); only its success matters.
    virtual bool GetTimeouts() = 0;
    // Installs one of the two time-out sets (SetCommTimeouts).
    virtual bool SetTimeouts(TimeoutSet set) = 0;
    // Discards pending data in both directions (PurgeComm, transmit and receive clear).
    virtual bool Purge() = 0;
    // Reads up to buffer.size() bytes under the installed time-out set.
    virtual bool Read(std::span<uint8_t> buffer, size_t& received) = 0;
    // Writes all bytes unless the write time limit (1 ms per byte + 5 ms) passes; like a
    // timed-out WriteFile, that still returns true, with fewer bytes in written.
    virtual bool Write(std::span<const uint8_t> data, size_t& written) = 0;
    // Blocks (in poll, never spinning) until input is pending or timeoutMs passes;
    // true when input is pending. Lets polling loops over non-blocking reads sleep.
    virtual bool WaitReadable(uint32_t timeoutMs) = 0;
    // What became of the low-latency request made when the port was opened.
    virtual LowLatencyMode LowLatency() const { return LowLatencyMode::NotOffered; }
};

// Opens ports by their COM name ("COM1" to "COM6").
class IPortProvider {
public:
    virtual ~IPortProvider() = default;
    virtual std::unique_ptr<ISerialPort> Open(const std::string& comName, OpenError& error) = 0;
};

}  // namespace qrd
