/*
 * Simulates the unit behind a serial port for flash tests, on virtual time. CScriptPorts hands out
 * queued ports whose write callback logs the clock time and passes each write to
 * CFlashTestUnit::Answer, which pushes the reply bytes onto the unit's wire for the port to read.
 * Answer logs every write, then sends it to the loader's letter commands or, outside the loader,
 * to the application and debug-monitor text lines. The loader keeps an address, a page buffer and
 * a count of replies still to drop, so command order matters: 'a' sets the address that 'R', 'd'
 * and 'D' use, and 'C' fills the buffer that 'm' writes. FlashRig selects COM1, assumes a unit in
 * its loader and opens the port.
 */
#include "ScriptedUnit.h"

#include <algorithm>
#include <cstdio>

#include "flash/FlashReadBack.h"
#include "tests/common/FakePort.h"

namespace qrdtest {

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint32_t kUnitBaud = 19200;  // a port's rate before the link sets one

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

// Flash starts erased at 0xFF; the 256-byte page buffer holds 128 words.
CFlashTestUnit::CFlashTestUnit() : flash(qrd::kFlashImageBytes, 0xFF), m_pageBuffer(256, 0xFF) {}

std::vector<std::vector<uint8_t>> CFlashTestUnit::Commands() const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& w : writes) {
        // A write that is one line feed alone is a wake, not a command.
        if (!(w.size() == 1 && w[0] == kLf)) out.push_back(w);
    }
    return out;
}

bool CFlashTestUnit::IsReadWindow(std::span<const uint8_t> command) {
    return command.size() > 1 &&
           std::all_of(command.begin(), command.end(), [](uint8_t b) { return b == 'R'; });
}

int CFlashTestUnit::CountLetter(uint8_t letter) const {
    int n = 0;
    for (const auto& c : Commands()) {
        // A window of five 'R' counts five, unlike any other write, which counts one.
        if (c[0] == letter) n += IsReadWindow(c) ? static_cast<int>(c.size()) : 1;
    }
    return n;
}

std::vector<size_t> CFlashTestUnit::ReadWrites() const {
    std::vector<size_t> sizes;
    for (const auto& c : Commands()) {
        // A lone 'R' gives 1 and a window gives its length; 'R' followed by other bytes is
        // skipped.
        if (c[0] == 'R' && (c.size() == 1 || IsReadWindow(c))) sizes.push_back(c.size());
    }
    return sizes;
}

uint16_t CFlashTestUnit::FlashSum() const {
    uint32_t sum = 0;
    for (uint8_t b : flash) sum += b;
    // Only the low 16 bits are kept: erased flash of 131,072 bytes sums to 0x1FE0000, which
    // reports 0x0000.
    return static_cast<uint16_t>(sum);
}

std::vector<uint8_t> CFlashTestUnit::Answer(std::span<const uint8_t> written) {
    writes.emplace_back(written.begin(), written.end());
    // Logged above but never answered.
    if (written.size() == 1 && written[0] == kLf) return {};
    if (inLoader) {
        if (written.size() == 2 && written[0] == '?' && written[1] == kLf) return Text("??");
        if (IsReadWindow(written)) {
            // Reads in one write: each answered in turn.
            std::vector<uint8_t> replies;
            for (size_t k = 0; k < written.size(); ++k) {
                // Each read goes through AnswerLoader on its own, so lost, bad and doubled reads
                // hit single words inside a window too.
                const std::vector<uint8_t> one = AnswerLoader(written.subspan(k, 1));
                replies.insert(replies.end(), one.begin(), one.end());
            }
            return replies;
        }
        return AnswerLoader(written);
    }
    std::string line(written.begin(), written.end());
    // Lines are stored and matched without their line feed.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
    return AnswerLine(line);
}

std::vector<uint8_t> CFlashTestUnit::AnswerLoader(std::span<const uint8_t> command) {
    const uint8_t letter = command[0];
    if (silentLetters.count(letter)) return {};
    auto arg = [&](size_t i) { return i < command.size() ? command[i] : uint8_t{0}; };
    switch (letter) {
        case 'P':
        case 'e':
        case 'x':
        case 'y':
        case 'h':
            return {kCr};
        case 's':
            return signature;
        case 'F':
            // Masking clears bit 0x20, so a stored 0xFF reads back as 0xDF.
            return {static_cast<uint8_t>(fuses[letter] & (mega103Fuses ? 0xDF : 0xFF))};
        case 'G':
        case 'J':
            return {fuses[letter]};
        case 'f':
        case 'g':
        case 'j':
            if (fuseWritesIgnored > 0) {
                --fuseWritesIgnored;
            } else {
                // A lowercase write letter minus 0x20 is its read letter: 'f' stores what 'F'
                // returns.
                fuses[static_cast<uint8_t>(letter - 0x20)] = arg(1);
            }
            return {kCr};
        case 'a':
            if (firstAddressNaks > 0) {
                --firstAddressNaks;
                // An ignored address gets no reply and leaves the old address in place.
                return {};
            }
            // High byte first; missing bytes read as 0, and a new address starts the page buffer
            // over.
            m_address = arg(1) << 8 | arg(2);
            m_bufferWords = 0;
            return {kCr};
        case 'C':
            // Up to 16 words per 'C', never past 128 words in the buffer.
            for (int k = 0; k < 16 && m_bufferWords < 128; ++k, ++m_bufferWords) {
                m_pageBuffer[2 * m_bufferWords] = arg(2 + 2 * k);
                m_pageBuffer[2 * m_bufferWords + 1] = arg(3 + 2 * k);
            }
            return {kCr};
        case 'm': {
            const int first = arg(1) << 8 | arg(2);
            pagesWritten.push_back(first);
            // Bytes are swapped into flash: buffer bytes 0x12, 0x34 are stored as 0x34, 0x12, and
            // 'R' of that word answers 0x12, 0x34 again.
            for (int k = 0; k < 128; ++k) {  // buffer holds each word high byte first
                flash[2 * (first + k)] = m_pageBuffer[2 * k + 1];
                flash[2 * (first + k) + 1] = m_pageBuffer[2 * k];
            }
            return {kCr};
        }
        case 'R': {
            // The address advances even when the reply is lost, so the reads after a lost run
            // continue further on until a new 'a'.
            const int w = m_address++;
            // A lost run starts only when none is under way, and its entry is erased so it fires
            // once.
            if (m_losing == 0 && lostReads.count(w)) {
                m_losing = lostReads[w];
                lostReads.erase(w);
            }
            if (m_losing > 0) {
                --m_losing;
                return {};
            }
            uint16_t word = static_cast<uint16_t>(flash[2 * w] | flash[2 * w + 1] << 8);
            if (badReads[w] > 0) {
                --badReads[w];
                // Flipping bit 0 of both bytes makes the word differ from flash.
                word ^= 0x0101;
            }
            if (doubledReads[w] > 0) {
                --doubledReads[w];
                // The extra byte repeats the low byte.
                return {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF),
                        static_cast<uint8_t>(word & 0xFF)};
            }
            return {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)};
        }
        case 'd': {
            // Settings addresses wrap at the settings size.
            const int at = m_address % qrd::kSettingsBytes;
            if (settingsWritesIgnored[at] > 0) {
                --settingsWritesIgnored[at];
            } else {
                settings[at] = arg(1);
            }
            return {kCr};
        }
        case 'D':
            return {settings[m_address % qrd::kSettingsBytes]};
        case 'V':
            return Text(version);
        case 'S':
            return Text("QRD 20 ISP\r\n");
        case 'X':
            // Counted even when ignored.
            ++exits;
            if (exitsIgnored > 0) {
                --exitsIgnored;
            } else {
                inLoader = false;
            }
            return {kCr};
        default:
            return {};
    }
}

std::vector<uint8_t> CFlashTestUnit::AnswerLine(const std::string& line) {
    if (line.empty()) return {};
    // The handler sees every non-empty line first; an empty answer means the default reply.
    const std::string custom = lineHandler ? lineHandler(line) : std::string();
    if (inDebug) {
        if (line == "?") return Text("Invalid Command\r\n");
        if (line == "dx" || line == "@0" || line == "d0") {
            inDebug = false;
            return {kLf};
        }
        return custom.empty() ? std::vector<uint8_t>{kLf} : Text(custom);
    }
    if (!custom.empty()) return Text(custom);
    if (line == "D6079.2") {
        inDebug = true;
        return {kLf};
    }
    if (line == "?") return Text(identity);
    if (line == "Z") {
        // Entering the loader sends no reply.
        inLoader = true;
        return {};
    }
    if (line == "CS") {
        if (!checksumReply.empty()) return Text(checksumReply);
        char text[32];
        std::snprintf(text, sizeof text, "Checksum: %04X\n", FlashSum());
        return Text(text);
    }
    if (line == "STF?") return Text(std::string("STF") + clockFormat + "\n");
    return {kLf};
}

std::unique_ptr<qrd::ISerialPort> CScriptPorts::Open(const std::string& comName,
                                                     qrd::OpenError& error) {
    // Only COM1 exists; once opensAllowed opens have been made, the port reports busy.
    if (comName != "COM1") {
        error = qrd::OpenError::NoSuchPort;
        return nullptr;
    }
    if (m_unit.opens >= m_unit.opensAllowed) {
        error = qrd::OpenError::Busy;
        return nullptr;
    }
    error = qrd::OpenError::None;
    ++m_unit.opens;
    return std::make_unique<CQueuedPort>(
        m_clock, m_unit.wire, kUnitBaud,
        [&unit = m_unit, &clock = m_clock](std::span<const uint8_t> data, uint32_t) {
            unit.writeMs.push_back(clock.NowMs());
            for (uint8_t b : unit.Answer(data)) unit.wire.push_back(b);
        });
}

FlashRig::FlashRig() {
    link.SelectPort("COM1");
    // Loader state and loader version 201 are assumed, matching the unit, which starts with
    // inLoader true.
    link.Assume(qrd::CUnitIdentity()
                    .SetBaudIndex(qrd::kDefaultFastBaudIndex)
                    .SetLoaderVersion(201)
                    .SetModel(qrd::kModelQrd20)
                    .SetState(qrd::kStateLoader)
                    .SetDspBoard(qrd::kDspBoardBt4)
                    .SetSavedBaudIndex(0));
    link.OpenPort(status);
}

}  // namespace qrdtest
