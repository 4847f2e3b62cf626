/*
 * Plays a unit on the serial line for tests. CFakeUnitPorts::Open hands out a queued port for COM1
 * whose writes reach CFakeEepromUnit::Receive together with the host's rate. Receive cuts them
 * into newline-ended lines, logs each in commands and passes it to HandleLine, which answers by
 * appending to pending, the queue the port reads from. mode decides which commands are heard,
 * per-page counters record writes and reads, and fields such as stuckPages, shortReads and
 * zonesStuckOn make the unit keep old bytes, send short pages or keep zones on.
 */
#include "FakeEepromUnit.h"

#include "testkit/FakePort.h"

#include <algorithm>
#include <cstdio>

namespace qrdtest {

namespace {

// Device rate codes of "SSB": 1200 -> 0 ... 19200 -> 4, 38400 -> 5, 57600 -> 6, 115200 -> 7.
constexpr std::array<uint32_t, 8> kRateByCode = {1200,  2400,  4800,  9600,
                                                 19200, 38400, 57600, 115200};

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Returns -1 when the field runs past the end; a field such as "001F" gives 31.
int HexValue(const std::string& s, size_t pos, size_t digits) {
    if (pos + digits > s.size()) return -1;
    return static_cast<int>(std::stoul(s.substr(pos, digits), nullptr, 16));
}

}  // namespace

// The port's write callback holds the unit by reference, so the port must not outlive this object.
std::unique_ptr<qrd::ISerialPort> CFakeUnitPorts::Open(const std::string& comName,
                                                       qrd::OpenError& error) {
    if (comName != "COM1") {
        error = qrd::OpenError::NoSuchPort;
        return nullptr;
    }
    ++opens;
    CFakeEepromUnit& unit = m_unit;
    return std::make_unique<CQueuedPort>(
        m_clock, unit.pending, CQueuedPort::SharedBaud{hostBaud},
        [&unit](std::span<const uint8_t> data, uint32_t baud) { unit.Receive(data, baud); });
}

int CFakeEepromUnit::CountCommands(const std::string& prefix) const {
    return static_cast<int>(
        std::count_if(commands.begin(), commands.end(),
                      [&](const std::string& c) { return StartsWith(c, prefix); }));
}

// Four quarter writes make one page write, so 7 quarter writes count as 1.
int CFakeEepromUnit::PageWrites(int page) const { return m_quarterWrites.at(page) / 4; }
int CFakeEepromUnit::PageReads(int page) const { return m_reads.at(page); }

std::vector<uint8_t> CFakeEepromUnit::Page(int page) const {
    const auto begin = eeprom.begin() + page * kPageBytes;
    return std::vector<uint8_t>(begin, begin + kPageBytes);
}

// Only the logs are reset; memory contents, mode, rate and queued replies stay.
void CFakeEepromUnit::ClearLog() {
    commands.clear();
    std::fill(m_quarterWrites.begin(), m_quarterWrites.end(), 0);
    std::fill(m_reads.begin(), m_reads.end(), 0);
}

void CFakeEepromUnit::Reply(const std::string& text) {
    pending.insert(pending.end(), text.begin(), text.end());
}

void CFakeEepromUnit::Receive(std::span<const uint8_t> bytes, uint32_t hostBaud) {
    // A whole write at another rate is dropped, while any line already begun stays buffered.
    if (hostBaud != unitBaud) return;  // the unit hears noise at a foreign rate
    for (uint8_t b : bytes) {
        if (b != '\n') {
            m_line.push_back(static_cast<char>(b));
            continue;
        }
        std::string line;
        line.swap(m_line);
        // Lines end at '\n' only, and empty lines are neither logged nor answered.
        if (!line.empty()) {
            commands.push_back(line);
            HandleLine(line);
        }
    }
}

void CFakeEepromUnit::HandleLine(const std::string& line) {
    const bool eepromCommands = mode != FakeMode::Application;
    if (line == "?") {
        if (mode == FakeMode::DebugMonitor || answerRateQueryInvalid) {
            Reply("Invalid Command\r\n");
        } else {
            Reply((mode == FakeMode::Application ? identifyReply : programmerBanner) + "\r\n");
        }
    } else if (line.size() == 4 && line[0] == 'P' && line[2] == 'P' && line[1] >= '1' &&
               line[1] <= '3' && mode == FakeMode::Application) {
        // Zones 1 to 3 map to 0 to 2; a fourth character other than '?' or '0' is acknowledged
        // without any change.
        const int zone = line[1] - '1';
        if (line[3] == '?') {
            Reply(std::string("P") + line[1] + "P" + (zoneOn[zone] ? "1" : "0") + "\r\n");
        } else {
            if (line[3] == '0' && !zonesStuckOn.count(zone)) zoneOn[zone] = false;
            Reply("\n");
        }
    } else if (StartsWith(line, "SSB") && line.size() == 4) {
        // The rate switch sends no reply, and a code outside 0 to 7 is ignored; "SSB4" sets 19200.
        const int code = line[3] - '0';
        if (code >= 0 && code < 8) unitBaud = kRateByCode[code];
    } else if (line == "D6079.2" && mode == FakeMode::Application) {
        Reply("\n");
        if (!ignoresDebugEntry) mode = FakeMode::DebugMonitor;
    } else if ((line == "dx" || line == "@0" || line == "d0") && mode == FakeMode::DebugMonitor) {
        Reply("\n");
        if (!ignoresDebugExit) mode = FakeMode::Application;
    } else if ((line == "del1" || line == "del0") && eepromCommands) {
        Reply("\n");
    } else if (line == "dei" && eepromCommands) {
        Reply(deiReply + "\r\n");
    } else if (StartsWith(line, "dew") && line.size() == 72 && eepromCommands) {
        // A write line is "dew", a quarter digit, four hex page digits and 64 hex digits for 32
        // bytes, 72 characters in all; a stuck page counts the write and acknowledges it but keeps
        // its bytes.
        const int quarter = line[3] - '0';
        const int page = HexValue(line, 4, 4);
        if (quarter >= 0 && quarter < 4 && page >= 0 && page < kPages) {
            ++m_quarterWrites[page];
            if (!stuckPages.count(page)) {
                for (int i = 0; i < 32; ++i) {
                    eeprom[page * kPageBytes + quarter * 32 + i] =
                        static_cast<uint8_t>(HexValue(line, 8 + 2 * i, 2));
                }
            }
        }
        Reply("\n");
    } else if (StartsWith(line, "det") && line.size() == 7 && eepromCommands) {
        // A read answers with raw page bytes and no line ending, only 100 of them while shortReads
        // allows it; a page out of range gets no reply.
        const int page = HexValue(line, 3, 4);
        if (page >= 0 && page < kPages) {
            ++m_reads[page];
            const auto begin = eeprom.begin() + page * kPageBytes;
            int count = kPageBytes;
            if (shortReads[page] > 0) {
                --shortReads[page];
                count = 100;
            }
            pending.insert(pending.end(), begin, begin + count);
        }
    } else {
        // Everything else, including a known command sent in the wrong mode, gets "Invalid
        // Command".
        Reply("Invalid Command\r\n");
    }
}

}  // namespace qrdtest
