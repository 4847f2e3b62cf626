// CDeviceLink: the installer's one connection to the unit, and the lowest protocol layer:
// the port, the exchange primitives, the reply latency, the search, the state changes and
// what they learn of the unit (its CUnitIdentity). The device operations built on it
// (flash/, eeprom/) hold their own state; this layer names none of them.
//   link/DeviceLink.cpp     Reset, OpenPort, ClosePort, time-outs, Drain, the identity
//   link/Primitives.cpp     the exchange primitives of both dialects
//   link/Search.cpp         Identify, ProbeState, FindDevice
//   link/ReplyText.*        the reply fragments that name states, models and loaders
//   link/StateChanges.cpp   loader entry/exit, debug monitor entry/exit
//   link/LoaderSpeed.cpp    loader speed changes and their divisor table
//   link/FastBaud.cpp       the running code's rate change
//   link/LinkCommands.h, link/LinkMessages.h  command texts and status lines
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "link/ReplyLatency.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "unit/UnitIdentity.h"
#include "unit/UnitTypes.h"

namespace qrd {

using Bytes = std::span<const uint8_t>;

// Run before a command is sent again: puts back what its first sending changed in the
// unit (a loader command that moves the unit's address sets that address again).
// False: nothing is sent in that round.
using BeforeResend = std::function<bool()>;

// Views the characters of a command text as the bytes sent.
inline Bytes AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline constexpr int kFirstPortNumber = 1;
inline constexpr int kPortNumberLimit = 7;  // COM1 to COM6

// Notified of every byte the link sends or receives, with the operation that did it.
class ILinkTrace {
public:
    virtual ~ILinkTrace() = default;
    virtual void OnBytes(bool sent, Bytes bytes, const char* operation) = 0;
};

class CDeviceLink {
public:
    explicit CDeviceLink(IPortProvider& ports, IClock& clock = SystemClock());
    virtual ~CDeviceLink();
    CDeviceLink(const CDeviceLink&) = delete;
    CDeviceLink& operator=(const CDeviceLink&) = delete;

    // ---- Serial port ----
    void Reset();
    int OpenPort(std::string& status);
    void ClosePort();
    int ApplyTimeouts();
    void SetReadMode(bool nonBlocking);
    // The time-out set ApplyTimeouts installs: non-blocking reads for the long transfers.
    void SetNonBlockingReads(bool on) { m_nonBlockingReads = on; }
    bool NonBlockingReads() const { return m_nonBlockingReads; }
    void Drain();
    bool IsOpen() const { return m_hPort != nullptr; }

    // ---- Exchange primitives ----
    // Reply buffers hold replyLen bytes plus a terminating zero (reply.size() > replyLen).
    int SendLine(Bytes command);
    int SendAndReceive(Bytes command, uint32_t limitMs, std::span<uint8_t> reply, size_t replyLen,
                       const BeforeResend& beforeResend = {});
    int SendExpectCr(Bytes command, uint32_t limitMs, const BeforeResend& beforeResend = {});
    int SendExpectCrOrClose(Bytes command);
    int QueryLine(Bytes command, uint32_t limitMs, std::span<uint8_t> reply, size_t replyLen);
    int SendExpectNl(Bytes command, uint32_t limitMs);
    int SetFuseByte(char queryLetter, uint8_t wanted);
    // Sends `count` copies of a one-byte command that only reads (and moves the unit's
    // address) in one write, and collects their replies, replyLen bytes each, until all
    // came or limitMs, their line time and the reply allowance passed. reply must hold
    // one byte more than the replies, so that a surplus shows: the count received.
    size_t SendReadWindow(uint8_t letter, int count, size_t replyLen, uint32_t limitMs,
                          std::span<uint8_t> reply);
    // Reads and drops what arrives until nothing came for quietMs plus the reply
    // allowance (a line that never falls quiet: at most eight times that long).
    void AwaitQuietLine(uint32_t quietMs);
    // One read of what has arrived, under the port's time-outs; false when it failed.
    bool ReadAvailable(std::span<uint8_t> buffer, size_t& received) {
        return PortRead(buffer, received);
    }
    // A fixed pause; the reply latency does not count it as the line's.
    void Pause(uint32_t ms) {
        m_replyLatency.OnPause();
        m_clock.SleepMs(ms);
    }

    // ---- Search and state changes ----
    int Identify(std::string& status);
    int ProbeState(int startIndex);
    int FindDevice(std::string& status);
    int EnterLoader(std::string& status);
    int SetLoaderSpeed(int high, std::string& status);
    int EnterLoaderFast(std::string& status);
    int ExitLoader(std::string& status, int toDefaultSpeed);
    int ExitDebugMode(std::string& status);
    int EnterDebugMode(std::string& status);
    // Moves the running code and the port to the fast rate and confirms that the unit
    // answers there.
    int SwitchToFastBaud();

    // ---- The unit ----
    // What the search and the state changes learned; Reset forgets it.
    CUnitIdentity Identity() const;
    // Takes the unit as described (a unit known from elsewhere: a test, a resumed run).
    void Assume(const CUnitIdentity& unit);
    // The port the next OpenPort opens (FindDevice walks COM1 to COM6 itself).
    void SelectPort(std::string name) { m_portName = std::move(name); }
    const std::string& PortName() const { return m_portName; }

    // ---- Support ----
    void SetTrace(ILinkTrace* trace) { m_trace = trace; }
    // Why the last OpenPort failed, for the console's explanation.
    OpenError LastOpenError() const { return m_lastOpenError; }
    IClock& Clock() { return m_clock; }
    // The line's measured reply latency; every wait for a reply grows by its allowance.
    const CReplyLatency& ReplyLatency() const { return m_replyLatency; }
    uint32_t ReplyAllowanceMs() const { return m_replyLatency.AllowanceMs(); }
    // What the driver made of the low-latency request of the port last opened.
    LowLatencyMode LowLatency() const { return m_lowLatency; }

    // Marks the commands sent in its lifetime as ones whose reply waits for the unit's own
    // work (a write into its memories, an erase): that wait is not the line's latency.
    class UnitWorkScope {
    public:
        explicit UnitWorkScope(CDeviceLink& link) : m_link(link) { ++link.m_unitWork; }
        ~UnitWorkScope() { --m_link.m_unitWork; }
        UnitWorkScope(const UnitWorkScope&) = delete;
        UnitWorkScope& operator=(const UnitWorkScope&) = delete;

    private:
        CDeviceLink& m_link;
    };

    // Names the operation that the bytes sent and received belong to (for the trace).
    class OperationScope {
    public:
        OperationScope(CDeviceLink& link, const char* name)
            : m_link(link), m_previous(link.m_operation) {
            link.m_operation = name;
        }
        ~OperationScope() { m_link.m_operation = m_previous; }
        OperationScope(const OperationScope&) = delete;
        OperationScope& operator=(const OperationScope&) = delete;

    private:
        CDeviceLink& m_link;
        const char* m_previous;
    };

protected:
    // Port calls that also feed the trace; a closed port yields failure.
    bool PortWrite(Bytes data);
    // The same for bytes whose replies are no latency sample (see OnCommandSentUnmeasured).
    bool PortWriteUnmeasured(Bytes data);
    bool PortRead(std::span<uint8_t> buffer, size_t& received);
    bool PortGetLineSettings(uint32_t& baud);
    // Sets table[m_baudIndex] after waiting for pending output (the baud switch);
    // fails for an index outside the table.
    bool PortSwitchBaud();
    void DelayMs(uint32_t ms) { Pause(ms); }
    // A fixed pause after a command that notes when its reply begins to arrive.
    void PauseWatchingReply(uint32_t pauseMs);
    // One read under the port's time-outs; when it brings fewer bytes than asked for, waits
    // up to the reply allowance for more, for as long as more keeps coming.
    bool ReadReply(std::span<uint8_t> buffer, size_t& received);
    uint32_t NowMs() { return m_clock.NowMs(); }
    uint64_t NowUs() { return m_clock.NowUs(); }

private:
    // The operation name for the trace: the enclosing operation's, else the given one.
    const char* OperationOr(const char* name) const { return *m_operation ? m_operation : name; }
    // Installs the normal time-out set directly (the search and the speed change).
    bool PortInstallNormalTimeouts();
    // Collects one sending's reply into reply[0, replyLen) until it is complete, ends in LF
    // (when untilLineFeed) or limitMs has passed; returns the count received.
    size_t CollectReply(std::span<uint8_t> reply, size_t replyLen, uint32_t limitMs,
                        bool untilLineFeed);
    // Asks a loader to start the application ("X"), reopening the port when that closed it.
    void StartApplicationFromLoader(std::string& status);
    // After a read that brought nothing: blocks until input is pending or limitMs after
    // start has passed; sleeps instead when the port is closed or the read failed.
    void AwaitInput(uint32_t start, uint32_t limitMs, bool readFailed);
    // One identification probe: "?\n", the pause, one read of up to buffer.size() - 1 bytes,
    // zero-terminated; returns the count received.
    size_t SendIdentifyProbe(std::span<uint8_t> buffer, uint32_t pauseMs);
    // Tests 1 to 4 of the identification reply (application or EEPROM programmer);
    // true when one matched and set the fields.
    bool RecogniseRunningCode(Bytes reply);
    // Test 5: the loader that names its model in reply to the probe; true when it set the fields.
    bool RecogniseNamedLoader(Bytes reply);

    std::unique_ptr<ISerialPort> m_hPort;  // null = closed
    std::string m_portName;
    int m_portNumber = kFirstPortNumber;
    bool m_nonBlockingReads = false;
    // The unit's identity, field by field (Identity() gives them as one value).
    int m_loaderVersion = 0;
    int m_state = kStateUnknown;
    int m_baudIndex = 0;
    int m_savedBaudIndex = kNoSavedBaudIndex;
    int m_fastBaudIndex = kDefaultFastBaudIndex;
    int m_model = kModelUnknown;
    int m_dspBoard = kDspBoardUnknown;

    IPortProvider& m_ports;
    IClock& m_clock;
    ILinkTrace* m_trace = nullptr;
    const char* m_operation = "";
    int m_unitWork = 0;  // open UnitWorkScopes
    OpenError m_lastOpenError = OpenError::None;
    bool m_purgeReopening = false;  // a failed purge reopens the port only once
    CReplyLatency m_replyLatency;
    LowLatencyMode m_lowLatency = LowLatencyMode::NotOffered;
};

}  // namespace qrd
