/*
 * Serial lines scripted for the link's tests, all on one virtual clock. CScriptedPorts keeps a
 * CScriptedLine per COM name and, on Open, hands out a CScriptedPort that forwards each
 * ISerialPort call to that line. Each write is recorded and passed to the line's onWrite, where an
 * attached CFakeUnit parses it and queues replies through Reply, each byte stamped with the time
 * it arrives. Reads and waits deliver only bytes whose time has come, and move the clock only when
 * nothing has arrived, so time passes only while the link waits.
 */
#include "LinkHarness.h"

#include <algorithm>
#include <utility>

namespace qrdtest {

namespace {

// The installer's end of a scripted line.
class CScriptedPort : public qrd::ISerialPort {
public:
    // openHandles counts live handles and falls again in the destructor, while opens counts every
    // open; comparing the two shows whether a reopen closed the earlier handle.
    explicit CScriptedPort(CScriptedLine& line) : m_line(line) {
        ++m_line.openHandles;
        ++m_line.opens;
    }
    ~CScriptedPort() override { --m_line.openHandles; }

    bool GetLineSettings(uint32_t& baud) override {
        if (m_line.failGetLine) return false;
        baud = m_line.baud;
        return true;
    }
    // Each successful set is appended to baudsSet, repeats included; the stored baud is what
    // CFakeUnit compares with its own rate.
    bool SetLineSettings(uint32_t baud) override {
        if (m_line.failSetLine) return false;
        m_line.baud = baud;
        m_line.baudsSet.push_back(baud);
        return true;
    }
    bool FlushOutput() override { return true; }
    bool GetTimeouts() override { return !m_line.failGetTimeouts; }
    bool SetTimeouts(qrd::TimeoutSet set) override {
        if (m_line.failSetTimeouts) return false;
        m_line.timeouts = set;
        return true;
    }
    bool Purge() override { return m_line.Purge(); }
    bool Read(std::span<uint8_t> buffer, size_t& received) override {
        return m_line.Read(buffer, received);
    }
    bool Write(std::span<const uint8_t> data, size_t& written) override {
        return m_line.Write(data, written);
    }
    bool WaitReadable(uint32_t timeoutMs) override { return m_line.WaitReadable(timeoutMs); }

private:
    CScriptedLine& m_line;
};

constexpr uint8_t kStreamByte = 0x55;

// The rates of "SSB<d>", by the unit's own numbering.
constexpr uint32_t kUnitRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

}  // namespace

// The time is now plus delayMs, raised to the last queued byte's time if that is later: with a
// byte queued for 10 and the clock at 2, a reply with delay 1 is stamped 10, not 3. The signed
// difference keeps the comparison right across a wrap of the millisecond count.
void CScriptedLine::Reply(std::string_view bytes, uint32_t delayMs) {
    uint32_t at = m_clock.NowMs() + delayMs;
    // Bytes leave in order: none overtakes one queued earlier.
    if (!m_input.empty() && static_cast<int32_t>(m_input.back().at - at) > 0)
        at = m_input.back().at;
    for (char c : bytes) m_input.push_back({at, static_cast<uint8_t>(c)});
}

// Reply keeps arrival times in order, so the arrived bytes are the front of the queue.
size_t CScriptedLine::Pending() const {
    return static_cast<size_t>(std::count_if(m_input.begin(), m_input.end(),
                                             [this](const Arrival& a) { return Arrived(a); }));
}

int CScriptedLine::CountWrites(std::string_view text) const {
    return static_cast<int>(std::count(writes.begin(), writes.end(), text));
}

std::string CScriptedLine::Written() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
}

// Called only when nothing has arrived, so the front lies ahead and the unsigned difference does
// not wrap. Front at 12, clock at 10: with ms 5 the clock moves 2 and it returns true; with ms 1
// it moves 1 and returns false.
bool CScriptedLine::AdvanceUntilArrival(uint32_t ms) {
    if (!m_input.empty()) {
        const uint32_t until = m_input.front().at - m_clock.NowMs();
        if (until <= ms) {
            m_clock.Advance(until);
            return true;
        }
    }
    m_clock.Advance(ms);
    return false;
}

// Always succeeds, possibly with nothing received. A stream fills the whole buffer whatever the
// time-out set.
bool CScriptedLine::Read(std::span<uint8_t> buffer, size_t& received) {
    ++reads;
    received = 0;
    if (stream) {
        std::fill(buffer.begin(), buffer.end(), kStreamByte);
        received = buffer.size();
        streamed += received;
        return true;
    }
    // The normal set waits up to 5 + n ms for a first byte.
    if (Pending() == 0 && timeouts == qrd::TimeoutSet::Normal)
        AdvanceUntilArrival(5 + buffer.size());
    // Copying stops at the first byte still on its way; with the normal set and nothing pending, a
    // 4-byte buffer first lets the clock run up to 9 ms.
    while (received < buffer.size() && !m_input.empty() && Arrived(m_input.front())) {
        buffer[received++] = m_input.front().byte;
        m_input.pop_front();
    }
    return true;
}

// Recording comes before onWrite so a reply queued by the peer is stamped from the write's own
// time.
bool CScriptedLine::Write(std::span<const uint8_t> data, size_t& written) {
    writes.emplace_back(data.begin(), data.end());
    writeMs.push_back(m_clock.NowMs());
    written = data.size();
    if (onWrite) onWrite(*this, data);
    return true;
}

// A stream or a pending byte answers at once without moving the clock.
bool CScriptedLine::WaitReadable(uint32_t timeoutMs) {
    ++waits;
    if (stream || Pending() > 0) return true;
    return AdvanceUntilArrival(timeoutMs);
}

// A positive count is used up one failure at a time; -1 is never decremented, so every purge
// fails.
bool CScriptedLine::Purge() {
    ++purges;
    if (purgeFailures != 0) {
        if (purgeFailures > 0) --purgeFailures;
        return false;
    }
    // What has arrived is discarded; what is still on its way arrives later.
    while (!m_input.empty() && Arrived(m_input.front())) m_input.pop_front();
    return true;
}

// A line already added under that name is replaced by a fresh one on the shared clock.
CScriptedLine& CScriptedPorts::Add(const std::string& comName) {
    auto& line = m_lines[comName];
    line = std::make_unique<CScriptedLine>(clock);
    return *line;
}

// Every attempt is recorded, failed ones included; the port refers to the line, which lives as
// long as this object.
std::unique_ptr<qrd::ISerialPort> CScriptedPorts::Open(const std::string& comName,
                                                       qrd::OpenError& error) {
    openAttempts.push_back(comName);
    const auto it = m_lines.find(comName);
    if (it == m_lines.end()) {
        error = qrd::OpenError::NoSuchPort;
        return nullptr;
    }
    if (it->second->busy) {
        error = qrd::OpenError::Busy;
        return nullptr;
    }
    error = qrd::OpenError::None;
    return std::make_unique<CScriptedPort>(*it->second);
}

void CFakeUnit::Attach(CScriptedLine& line) {
    line.onWrite = [this](CScriptedLine& l, qrd::Bytes bytes) { OnBytes(l, bytes); };
}

// Silent gives 0, so the unit hears nothing unless the line's rate is 0.
uint32_t CFakeUnit::CurrentBaud() const {
    switch (mode) {
        case Mode::Application:
        case Mode::EepromProgrammer:
            return appBaud;
        case Mode::DebugMonitor:
            return debugBaud;
        case Mode::Loader:
            return loaderBaud;
        case Mode::Silent:
            break;
    }
    return 0;
}

// Bytes are judged one at a time and the rate is checked for each, since an "SSB" line changes the
// unit's rate partway through a write. Outside the loader, bytes collect into a line ended by a
// line feed; empty lines are dropped.
void CFakeUnit::OnBytes(CScriptedLine& line, qrd::Bytes bytes) {
    const bool wake = bytes.size() == 1 && bytes[0] == '\n';
    if (wake && mode == Mode::Loader && line.baud == CurrentBaud()) {
        line.Reply(loaderWakeReply, loaderWakeReplyDelayMs);
        return;
    }
    for (uint8_t b : bytes) {
        // At another rate the unit hears nothing it understands.
        if (line.baud != CurrentBaud()) return;
        if (mode == Mode::Loader) {
            OnLoaderByte(line, b);
        } else if (b == '\n') {
            if (!m_line.empty()) OnLine(line, m_line);
            m_line.clear();
        } else {
            m_line += static_cast<char>(b);
        }
    }
}

// "SSB6" picks kUnitRates[6], 57600, as the debug monitor's rate there and as the application rate
// otherwise, the EEPROM programmer included.
void CFakeUnit::OnLine(CScriptedLine& line, const std::string& text) {
    lines.push_back(text);
    if (lineReplies) {
        const std::string reply = lineReplies(text);
        if (!reply.empty()) return line.Reply(reply);
    }
    if (text.size() == 4 && text.starts_with("SSB") && text[3] >= '0' && text[3] <= '7') {
        // Acknowledged at the old rate; the unit hears only the new one from then on.
        line.Reply("\n");
        (mode == Mode::DebugMonitor ? debugBaud : appBaud) = kUnitRates[text[3] - '0'];
        return;
    }
    if (mode == Mode::DebugMonitor) {
        if (text == "dx" || text == "@0" || text == "d0") {
            line.Reply("\n");
            mode = Mode::Application;
        } else if (text == "dlaf00") {
            line.Reply("\n");
            StartLoader();
        } else {
            line.Reply("Invalid Command\r\n");
        }
        return;
    }
    if (text == "?") {
        line.Reply(banner);
    } else if (text == "D6079.2") {
        line.Reply("\n");
        mode = Mode::DebugMonitor;
        debugBaud = appBaud;
    } else if (text == "Z") {
        StartLoader();
    } else {
        line.Reply("Invalid Command\r\n");
    }
}

// 'h' takes one argument byte and 'a' two, collected across writes; both are reset before dispatch
// so the next byte starts a new command. Unknown bytes get no reply.
void CFakeUnit::OnLoaderByte(CScriptedLine& line, uint8_t byte) {
    if (m_loaderArgCommand != 0) {
        m_loaderArgs.push_back(static_cast<char>(byte));
        if (m_loaderArgs.size() < (m_loaderArgCommand == 'a' ? 2u : 1u)) return;
        const int letter = std::exchange(m_loaderArgCommand, 0);
        OnLoaderCommand(line, letter, std::exchange(m_loaderArgs, {}));
        return;
    }
    switch (byte) {
        case '?':
            line.Reply(loaderProbeReply);
            break;
        case 'S':
            line.Reply(loaderName);
            break;
        case 'V':
            ++loaderVersionQueries;
            line.Reply(loaderVersion);
            break;
        case 'h':
        case 'a':
            m_loaderArgCommand = byte;
            break;
        case 'x':
        case 'P':
        case 'y':
            line.Reply("\r");
            break;
        case 's':
            line.Reply(signature);
            break;
        case 'R':
            OnReadWord(line);
            break;
        case 'X':
            line.Reply("\r");
            // The CR is queued first; from then on the unit hears only at the application's rate.
            if (loaderStartsApplication) mode = Mode::Application;
            break;
        default:
            break;
    }
}

// Every 'h' argument is recorded, acknowledged or not; other values than these four are
// acknowledged with the rate unchanged. 'a' takes the high byte first: 0x01 then 0x20 sets address
// 0x0120.
void CFakeUnit::OnLoaderCommand(CScriptedLine& line, int letter, const std::string& args) {
    const auto arg = [&](size_t i) { return static_cast<uint8_t>(args[i]); };
    if (letter == 'h') {
        speedDivisors.push_back(arg(0));
        if (!loaderAcknowledgesSpeed) return;
        line.Reply("\r");
        if (arg(0) == 0x04 || arg(0) == 0x01) loaderBaud = 115200;
        if (arg(0) == 0x1D || arg(0) == 0x0B) loaderBaud = 19200;
    } else if (letter == 'a') {
        if (addressNaks > 0) {
            --addressNaks;
            return;
        }
        m_address = arg(0) << 8 | arg(1);
        line.Reply("\r");
    }
}

// The address moves on even for a lost read: lostReads {10: 2} loses words 10 and 11 and answers
// 12, the entry removed once used.
void CFakeUnit::OnReadWord(CScriptedLine& line) {
    const int w = m_address++;
    if (m_losing == 0) {
        if (const auto lost = lostReads.find(w); lost != lostReads.end()) {
            m_losing = lost->second;
            lostReads.erase(lost);
        }
    }
    if (m_losing > 0) {
        --m_losing;
        return;
    }
    const size_t at = 2 * static_cast<size_t>(w);
    // Flash bytes 0x34, 0x12 make word 0x1234, sent high byte first; past the end words read
    // 0xFFFF. A bad read flips the lowest bit of each byte; a doubled read repeats the low byte.
    uint16_t word = at + 1 < flash.size() ? static_cast<uint16_t>(flash[at] | flash[at + 1] << 8)
                                          : uint16_t{0xFFFF};
    if (badReads[w] > 0) {
        --badReads[w];
        word ^= 0x0101;
    }
    std::string reply = {static_cast<char>(word >> 8), static_cast<char>(word & 0xFF)};
    if (doubledReads[w] > 0) {
        --doubledReads[w];
        reply += static_cast<char>(word & 0xFF);
    }
    line.Reply(reply);
}

}  // namespace qrdtest
