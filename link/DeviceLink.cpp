/*
 * Owns the serial port's life and the raw traffic under every exchange of the link. OpenPort
 * replaces any open handle, sets the rate from m_baudIndex and installs time-outs through
 * ApplyTimeouts, which may reopen the port once when a purge fails. Drain and SetReadMode fall
 * back on OpenPort the same way. The Port* calls clamp the count the port reports, feed the reply
 * latency and the trace. Identity and Assume copy the unit's fields out and back in as one value.
 */
#include "link/DeviceLink.h"

#include <algorithm>

#include "link/LinkMessages.h"

namespace qrd {

namespace {

// A drain reopens the port after every 128 bytes of a stream that does not stop,
// and gives up after 1025 reads.
constexpr int kDrainReopenEvery = 128;
constexpr int kDrainMaxReads = 1024;

}  // namespace

CDeviceLink::CDeviceLink(IPortProvider& ports, IClock& clock) : m_ports(ports), m_clock(clock) {
    // The port stays closed until OpenPort.
    Reset();
}

CDeviceLink::~CDeviceLink() { ClosePort(); }

// Forgets the identity only; the open port, its name, the trace and the reply latency stay as they
// are.
void CDeviceLink::Reset() {
    m_loaderVersion = 0;
    m_state = kStateUnknown;
    m_baudIndex = 0;
    m_savedBaudIndex = kNoSavedBaudIndex;
    m_fastBaudIndex = kDefaultFastBaudIndex;
    m_portNumber = kFirstPortNumber;
    m_model = kModelUnknown;
    m_nonBlockingReads = false;
    m_dspBoard = kDspBoardUnknown;
}

CUnitIdentity CDeviceLink::Identity() const {
    CUnitIdentity unit;
    unit.SetState(m_state)
        .SetModel(m_model)
        .SetLoaderVersion(m_loaderVersion)
        .SetDspBoard(m_dspBoard)
        .SetBaudIndex(m_baudIndex)
        .SetSavedBaudIndex(m_savedBaudIndex)
        .SetFastBaudIndex(m_fastBaudIndex);
    return unit;
}

// Leaves the port, its number and the read mode untouched.
void CDeviceLink::Assume(const CUnitIdentity& unit) {
    m_state = unit.State();
    m_model = unit.Model();
    m_loaderVersion = unit.LoaderVersion();
    m_dspBoard = unit.DspBoard();
    m_baudIndex = unit.BaudIndex();
    m_savedBaudIndex = unit.SavedBaudIndex();
    m_fastBaudIndex = unit.FastBaudIndex();
}

int CDeviceLink::OpenPort(std::string& status) {
    // Any open handle is dropped first, so a reopen replaces it rather than adding one.
    ClosePort();
    OpenError error = OpenError::None;
    m_hPort = m_ports.Open(m_portName, error);
    if (!m_hPort) {
        // A failed open never leaves LastOpenError at None, even when the provider gave no reason.
        m_lastOpenError = error == OpenError::None ? OpenError::Other : error;
        status = kMsgCommunicationError;
        return 0;
    }
    // An index outside the table (after a search that ran through every rate) is refused
    // instead of reading past it.
    const uint32_t baud = BaudForIndex(m_baudIndex);
    uint32_t current = 0;
    // Short-circuits at the first failure; the rate read into current only proves the port
    // answers, and ApplyTimeouts may itself reopen the port.
    const bool configured = m_hPort->GetLineSettings(current) && baud != 0 &&
                            m_hPort->SetLineSettings(baud) && ApplyTimeouts();
    if (!configured) {
        m_lastOpenError = OpenError::Other;
        status = kMsgCommunicationError;
        ClosePort();
        return 0;
    }
    m_lastOpenError = OpenError::None;
    m_lowLatency = m_hPort->LowLatency();
    return 1;
}

void CDeviceLink::ClosePort() { m_hPort.reset(); }

int CDeviceLink::ApplyTimeouts() {
    // A port that cannot report its time-outs is closed, so OpenPort fails too.
    if (!m_hPort || !m_hPort->GetTimeouts()) {
        ClosePort();
        return 0;
    }
    const TimeoutSet set = m_nonBlockingReads ? TimeoutSet::NonBlocking : TimeoutSet::Normal;
    if (!m_hPort->Purge()) {
        // The reopen runs this again; a fresh port that cannot purge either ends it there.
        if (m_purgeReopening) return 0;
        std::string scratch;
        m_purgeReopening = true;
        // The nested OpenPort runs this function again with the flag set, so a second failed purge
        // ends there instead of recursing.
        const int reopened = OpenPort(scratch);
        m_purgeReopening = false;
        if (!reopened) return 0;
    }
    if (!m_hPort->SetTimeouts(set)) {
        ClosePort();
        return 0;
    }
    return 1;
}

void CDeviceLink::SetReadMode(bool nonBlocking) {
    const TimeoutSet set = nonBlocking ? TimeoutSet::NonBlocking : TimeoutSet::Normal;
    std::string scratch;
    if (!m_hPort || !m_hPort->Purge()) {
        if (!OpenPort(scratch)) return;
    }
    // A failed install reopens, and the fresh port then has the set ApplyTimeouts picks from
    // m_nonBlockingReads, not nonBlocking.
    if (!m_hPort->SetTimeouts(set)) OpenPort(scratch);
}

void CDeviceLink::Drain() {
    std::string scratch;
    if (!m_hPort || !m_hPort->Purge()) {
        if (!OpenPort(scratch)) return;
    }
    // Relies on the port's time-outs to make a read return empty once the line is quiet.
    for (int reads = 1;; ++reads) {
        uint8_t byte = 0;
        size_t received = 0;
        if (!PortRead({&byte, 1}, received)) return;
        // The reopen test comes first: read 1024 reopens and goes on, and read 1025 ends the
        // drain.
        if (reads % kDrainReopenEvery == 0) {
            if (!OpenPort(scratch)) return;
        } else if (reads > kDrainMaxReads) {
            return;
        }
        if (received == 0) return;
    }
}

bool CDeviceLink::PortWrite(Bytes data) {
    // Inside a UnitWorkScope the unit's own work delays the reply, so no latency sample is taken.
    if (m_unitWork > 0) return PortWriteUnmeasured(data);
    if (!m_hPort) return false;
    size_t written = 0;
    const bool ok = m_hPort->Write(data, written);
    written = std::min(written, data.size());
    // Noted even when nothing was written.
    m_replyLatency.OnCommandSent(NowUs(), written, BaudForIndex(m_baudIndex));
    if (m_trace && written > 0) m_trace->OnBytes(true, data.first(written), m_operation);
    return ok && written == data.size();
}

bool CDeviceLink::PortWriteUnmeasured(Bytes data) {
    if (!m_hPort) return false;
    size_t written = 0;
    const bool ok = m_hPort->Write(data, written);
    written = std::min(written, data.size());
    if (written > 0) m_replyLatency.OnCommandSentUnmeasured();
    if (m_trace && written > 0) m_trace->OnBytes(true, data.first(written), m_operation);
    return ok && written == data.size();
}

bool CDeviceLink::PortRead(std::span<uint8_t> buffer, size_t& received) {
    received = 0;
    if (!m_hPort) return false;
    const bool ok = m_hPort->Read(buffer, received);
    // The clamp keeps buffer.first() within the span whatever count the port reports.
    received = std::min(received, buffer.size());
    if (received > 0) m_replyLatency.OnReplyStarted(NowUs(), received);
    if (m_trace && received > 0) m_trace->OnBytes(false, buffer.first(received), m_operation);
    return ok;
}

bool CDeviceLink::PortGetLineSettings(uint32_t& baud) {
    return m_hPort && m_hPort->GetLineSettings(baud);
}

bool CDeviceLink::PortSwitchBaud() {
    const uint32_t baud = BaudForIndex(m_baudIndex);
    if (!m_hPort || baud == 0) return false;
    // Only the result of writing the settings counts; the wait is bounded by the port.
    m_hPort->FlushOutput();
    return m_hPort->SetLineSettings(baud);
}

bool CDeviceLink::PortInstallNormalTimeouts() {
    return m_hPort && m_hPort->SetTimeouts(TimeoutSet::Normal);
}

void CDeviceLink::AwaitInput(uint32_t start, uint32_t limitMs, bool readFailed) {
    // Unsigned subtraction keeps elapsed right across a clock wrap: start 1000, now 1300, limit
    // 500 leaves 200 ms.
    const uint32_t elapsed = NowMs() - start;
    if (elapsed >= limitMs) return;
    const uint32_t remaining = limitMs - elapsed;
    // A closed or failing port has nothing to wait for but the time limit.
    if (!m_hPort || readFailed) {
        DelayMs(remaining);
        return;
    }
    if (m_hPort->WaitReadable(remaining)) m_replyLatency.OnReplyPending(NowUs());
}

void CDeviceLink::PauseWatchingReply(uint32_t pauseMs) {
    const uint32_t start = NowMs();
    // The port is watched only while a reply is awaited; the rest of the pause is slept: a 24 ms
    // pause whose reply shows at 10 ms sleeps 14 more.
    if (m_hPort && m_replyLatency.IsAwaitingReply() && m_hPort->WaitReadable(pauseMs))
        m_replyLatency.OnReplyPending(NowUs());
    const uint32_t elapsed = NowMs() - start;
    DelayMs(elapsed < pauseMs ? pauseMs - elapsed : 0);
}

bool CDeviceLink::ReadReply(std::span<uint8_t> buffer, size_t& received) {
    const bool ok = PortRead(buffer, received);
    const uint32_t allowance = ReplyAllowanceMs();
    // Each wait gets the full allowance afresh; an allowance of zero means the first read alone.
    // The first read's result is what is returned.
    while (ok && allowance > 0 && received < buffer.size() && m_hPort) {
        if (!m_hPort->WaitReadable(allowance)) break;
        size_t more = 0;
        if (!PortRead(buffer.subspan(received), more) || more == 0) break;
        received += more;
    }
    return ok;
}

}  // namespace qrd
