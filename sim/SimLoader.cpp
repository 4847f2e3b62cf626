// The unit's in-system-programming loader: single-letter commands with raw argument
// bytes, acknowledged by CR; every byte it does not know is answered with '?'.
#include <cstdio>

#include "sim/SimTiming.h"
#include "sim/SimUnit.h"

namespace qrdsim {

namespace {

// CR is the loader's acknowledgement for commands that return no data.
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kUnknown = '?';
// LoaderArgsNeeded caps the count byte at this value. A count of 200 therefore waits for 1 + 256
// argument bytes, and OnLoaderLoadPage loads 128 words.
constexpr size_t kMaxLoadWords = 128;  // 'C' loads at most one page buffer

// The loader's UART clock by loader version: the rate is clock / (16 * (divisor + 1)),
// so 0x04 / 0x1D give 115200 / 19200 on the newer loaders and 0x01 / 0x0B on the older.
struct LoaderClock {
    int minVersion;
    int maxVersion;
    uint32_t hz;
};
// For a version-250 loader with divisor byte 0x0B, the rate is 3686400 / (16 * 12) = 19200.
// Versions below 200 do not accept 'h' at all, and versions above 999 answer it with '?'.
constexpr LoaderClock kLoaderClocks[] = {
    {200, 299, 3686400},
    {300, 999, 9216000},
};

// Loader name by model; a loader that names no model answers "QRD ISP".
const char* LoaderName(Model model) {
    // Qrd2 leaves the switch and shares the fallback name.
    switch (model) {
        case Model::Qrd20:
            return "QRD 20 ISP";
        case Model::Qrd30:
            return "QRD 30 ISP";
        case Model::D1:
            return "ORVELLINE D1 ISP";
        case Model::Qrd2:
            break;
    }
    return "QRD ISP";
}

}  // namespace

const CSimUnit::LoaderCommand* CSimUnit::FindLoaderCommand(uint8_t letter) const {
    static constexpr LoaderCommand kCommands[] = {
        {'P', 0, &CSimUnit::OnLoaderProgramMode},   {'L', 0, &CSimUnit::OnLoaderProgramMode},
        {'s', 0, &CSimUnit::OnLoaderSignature},     {'S', 0, &CSimUnit::OnLoaderIdentify},
        {'V', 0, &CSimUnit::OnLoaderVersion},       {'?', 0, &CSimUnit::OnLoaderQuery},
        {'F', 0, &CSimUnit::OnLoaderReadFuse},      {'f', 1, &CSimUnit::OnLoaderWriteFuse},
        {'G', 0, &CSimUnit::OnLoaderReadHighFuse},  {'g', 1, &CSimUnit::OnLoaderWriteHighFuse},
        {'J', 0, &CSimUnit::OnLoaderReadExtFuse},   {'j', 1, &CSimUnit::OnLoaderWriteExtFuse},
        {'e', 0, &CSimUnit::OnLoaderErase},         {'a', 2, &CSimUnit::OnLoaderAddress},
        {'C', 1, &CSimUnit::OnLoaderLoadPage},  // count, then 2 bytes per word
        {'m', 2, &CSimUnit::OnLoaderWritePage},     {'R', 0, &CSimUnit::OnLoaderReadWord},
        {'d', 1, &CSimUnit::OnLoaderWriteSettings}, {'D', 0, &CSimUnit::OnLoaderReadSettings},
        {'x', 0, &CSimUnit::OnLoaderAck},           {'y', 0, &CSimUnit::OnLoaderAck},
        {'h', 1, &CSimUnit::OnLoaderBaud},          {'X', 0, &CSimUnit::OnLoaderExit},
    };
    // These checks run before the table lookup. A null result makes the letter a complete command
    // on its own, answered with '?'.
    const bool mega128Only = letter == 'G' || letter == 'g' || letter == 'J' || letter == 'j';
    if (mega128Only && !IsMega128()) return nullptr;
    if (letter == 'V' && LoaderVersionNumber() == 0) return nullptr;
    if (letter == 'h' && LoaderVersionNumber() < kLoaderClocks[0].minVersion) return nullptr;
    for (const LoaderCommand& c : kCommands) {
        if (c.letter == letter) return &c;
    }
    return nullptr;
}

size_t CSimUnit::LoaderArgsNeeded() const {
    const LoaderCommand* cmd = FindLoaderCommand(m_loaderCmd[0]);
    if (cmd == nullptr) return 0;
    // Until the count byte has arrived, 'C' asks for its single table byte. After that it needs
    // the count byte plus two bytes per word: a count of 3 needs 7 argument bytes.
    if (cmd->letter == 'C' && m_loaderCmd.size() >= 2) {
        return 1 + 2 * std::min<size_t>(m_loaderCmd[1], kMaxLoadWords);
    }
    return cmd->argBytes;
}

void CSimUnit::LoaderByte(uint8_t b) {
    m_loaderCmd.push_back(b);
    // A command runs only once all its argument bytes are in, and an unknown letter completes at
    // once.
    if (m_loaderCmd.size() - 1 < LoaderArgsNeeded()) return;
    std::vector<uint8_t> cmd;
    // The buffer is emptied first, so the next byte always starts a new command.
    cmd.swap(m_loaderCmd);
    const SimFaults::CommandCut& cut = m_options.faults.powerCutAt;
    // A zero nth disables the cut. Only commands with the configured letter are counted, and the
    // one whose count reaches nth is dropped with no reply.
    if (cut.nth > 0 && cmd[0] == cut.letter && ++m_cutCommandsSeen == cut.nth) {
        CutPower();
        return;
    }
    // A lost command is discarded before BeginExchange, so it has no effect and gets no reply.
    if (TakeLostCommand(cmd[0])) return;
    if (!BeginExchange()) return;
    const LoaderCommand* entry = FindLoaderCommand(cmd[0]);
    std::span<const uint8_t> args(cmd.data() + 1, cmd.size() - 1);
    // The address is taken before the handler runs, because R, d and C advance m_address.
    const uint32_t where = LoaderCommandAddress(cmd[0], args);
    if (entry == nullptr) {
        OnLoaderUnknown(args);
    } else {
        (this->*entry->handler)(args);
    }
    // The handler has already run, so its memory changes stay; only the reply gathered in
    // m_exchange is thrown away.
    if (TakeLostReply(cmd[0], where)) m_exchange.clear();
    EndExchange();
}

uint32_t CSimUnit::LoaderCommandAddress(uint8_t letter, std::span<const uint8_t> args) const {
    if ((letter == 'a' || letter == 'm') && args.size() >= 2) {
        // 'a' and 'm' carry their address high byte first: 0x12 0x34 gives 0x1234.
        return (uint32_t{args[0]} << 8) | args[1];
    }
    return m_address;
}

bool CSimUnit::TakeLostCommand(uint8_t letter) {
    // The first matching entry that still has times left is used up by one; an entry at zero no
    // longer matches.
    for (SimFaults::LostCommand& lost : m_options.faults.lostCommands) {
        if (lost.letter == letter && lost.times > 0) {
            --lost.times;
            Count("faults");
            return true;
        }
    }
    return false;
}

bool CSimUnit::TakeLostReply(uint8_t letter, uint32_t where) {
    for (SimFaults::LostReply& lost : m_options.faults.lostReplies) {
        // A lost reply must match both the letter and the address the command worked on.
        if (lost.letter == letter && lost.where == where && lost.times > 0) {
            --lost.times;
            Count("faults");
            Count("lost_replies");
            return true;
        }
    }
    return false;
}

void CSimUnit::OnLoaderUnknown(std::span<const uint8_t>) { EmitByte(kUnknown); }

void CSimUnit::OnLoaderProgramMode(std::span<const uint8_t>) { EmitByte(kCr); }

void CSimUnit::OnLoaderAck(std::span<const uint8_t>) { EmitByte(kCr); }

void CSimUnit::OnLoaderSignature(std::span<const uint8_t>) {
    // Last signature byte first: ATmega103 1E 97 01, ATmega128 1E 97 02.
    const uint8_t sig[] = {static_cast<uint8_t>(IsMega128() ? 0x02 : 0x01), 0x97, 0x1E};
    // A configured signature replaces the built-in bytes.
    if (!m_options.signature.empty()) return Emit(m_options.signature);
    Emit(sig);
}

void CSimUnit::OnLoaderIdentify(std::span<const uint8_t>) {
    Emit(m_options.loaderIdent.empty() ? std::string_view(LoaderName(m_model))
                                       : std::string_view(m_options.loaderIdent));
}

// The configured version text is sent as is, with no CR after it.
void CSimUnit::OnLoaderVersion(std::span<const uint8_t>) { Emit(m_options.loaderVersion); }

void CSimUnit::OnLoaderQuery(std::span<const uint8_t>) {
    // Only the Orvelline D1's loader names itself here; the others do not know '?'.
    if (m_model == Model::D1) {
        Emit(LoaderName(m_model));
        EmitByte(kCr);
    } else {
        EmitByte(kUnknown);
    }
}

void CSimUnit::OnLoaderReadFuse(std::span<const uint8_t>) {
    // The ATmega103's serial-programming-enable fuse (bit 5) is always programmed and reads 0.
    constexpr uint8_t kMega103SpiEnable = 0x20;
    // On an ATmega103 a stored value of 0xFF reads back as 0xDF.
    EmitByte(IsMega128() ? m_mem.fuseLow
                         : static_cast<uint8_t>(m_mem.fuse103 & ~kMega103SpiEnable));
}

// One budget is shared by the low, high and extended fuse writes.
bool CSimUnit::TakeStuckFuseWrite() {
    if (m_options.faults.stuckFuseWrites == 0) return false;
    --m_options.faults.stuckFuseWrites;
    Count("faults");
    return true;
}

void CSimUnit::OnLoaderWriteFuse(std::span<const uint8_t> args) {
    // The byte goes to fuseLow on an ATmega128 and to fuse103 otherwise. A stuck write is still
    // counted and acknowledged.
    if (!TakeStuckFuseWrite()) (IsMega128() ? m_mem.fuseLow : m_mem.fuse103) = args[0];
    Count("fuse_writes");
    EmitByte(kCr);
}

void CSimUnit::OnLoaderReadHighFuse(std::span<const uint8_t>) { EmitByte(m_mem.fuseHigh); }

void CSimUnit::OnLoaderWriteHighFuse(std::span<const uint8_t> args) {
    if (!TakeStuckFuseWrite()) m_mem.fuseHigh = args[0];
    Count("fuse_writes");
    EmitByte(kCr);
}

void CSimUnit::OnLoaderReadExtFuse(std::span<const uint8_t>) { EmitByte(m_mem.fuseExt); }

void CSimUnit::OnLoaderWriteExtFuse(std::span<const uint8_t> args) {
    if (!TakeStuckFuseWrite()) m_mem.fuseExt = args[0];
    Count("fuse_writes");
    EmitByte(kCr);
}

void CSimUnit::OnLoaderErase(std::span<const uint8_t>) {
    EraseChip();
    Busy(Latency(kChipEraseUs));
    EmitByte(kCr);
}

void CSimUnit::EraseChip() {
    std::fill(m_mem.flash.begin(), m_mem.flash.end(), 0xFF);
    // An ATmega128 keeps its data EEPROM only while the high fuse's EEPROM-preserve
    // bit (bit 3, active low) is programmed; an ATmega103 erase never touches it.
    constexpr uint8_t kPreserveBit = 0x08;
    // A set bit means unprogrammed, so the settings area is filled with 0xFF only when the bit
    // reads 1.
    if (IsMega128() && (m_mem.fuseHigh & kPreserveBit) != 0) {
        std::fill(m_mem.settings.begin(), m_mem.settings.end(), 0xFF);
        Count("settings_erases");
    }
    Count("chip_erases");
}

void CSimUnit::OnLoaderAddress(std::span<const uint8_t> args) {
    // This sets a word address, which 'C', 'R', 'd' and 'D' all advance from.
    m_address = (uint32_t{args[0]} << 8) | args[1];
    EmitByte(kCr);
}

void CSimUnit::OnLoaderLoadPage(std::span<const uint8_t> args) {
    // The word count comes from the argument length, which LoaderArgsNeeded has already capped.
    const size_t words = (args.size() - 1) / 2;
    for (size_t k = 0; k < words; ++k) {
        // High byte first on the wire.
        m_pageBuffer[m_address % kFlashPageWords] =
            static_cast<uint16_t>((args[1 + 2 * k] << 8) | args[2 + 2 * k]);
        m_address = (m_address + 1) & 0xFFFF;
    }
    EmitByte(kCr);
}

void CSimUnit::OnLoaderWritePage(std::span<const uint8_t> args) {
    // The address in the 'm' arguments is masked down to the start of its page.
    const uint32_t first = ((uint32_t{args[0]} << 8) | args[1]) & ~uint32_t{kFlashPageWords - 1};
    // The stray erase wipes the chip before the page is programmed.
    if (TakeRepeatFault(m_options.faults.strayErasePages, first / kFlashPageWords)) EraseChip();
    // A page that does not stick keeps what it held.
    const bool sticks = !TakeRepeatFault(m_options.faults.flashStuckPages, first / kFlashPageWords);
    for (size_t k = 0; k < kFlashPageWords && sticks; ++k) {
        // Programming can only clear bits; only an erase sets them again.
        const size_t at = 2 * (first + k);
        // The low byte goes to the even flash index. An erased 0xFF takes the new value, but 0xF0
        // programmed with 0x3C leaves 0x30.
        m_mem.flash[at] &= static_cast<uint8_t>(m_pageBuffer[k] & 0xFF);
        m_mem.flash[at + 1] &= static_cast<uint8_t>(m_pageBuffer[k] >> 8);
    }
    // Resetting the buffer to 0xFFFF makes words not loaded before the next write leave flash
    // unchanged.
    m_pageBuffer.fill(0xFFFF);
    // Any page write marks the current application version, even when the page did not stick.
    m_mem.appVersion = kCurrentAppVersion;
    Count("flash_page_writes");
    Busy(Latency(kFlashPageWriteUs));
    EmitByte(kCr);
}

void CSimUnit::OnLoaderReadWord(std::span<const uint8_t>) {
    const size_t at = 2 * size_t{m_address};
    // The high byte is sent first, matching the order used by 'C'.
    const uint8_t word[] = {m_mem.flash[at + 1], m_mem.flash[at]};
    Emit(word);
    m_address = (m_address + 1) & 0xFFFF;
    Count("flash_word_reads");
}

void CSimUnit::OnLoaderWriteSettings(std::span<const uint8_t> args) {
    // The address wraps into the settings area, and each byte written advances it by one.
    const uint32_t at = m_address % kSettingsBytes;
    // A bad write keeps the old byte but is still counted and acknowledged.
    if (!TakeRepeatFault(m_options.faults.settingsBadWrites, at)) m_mem.settings[at] = args[0];
    m_address = (m_address + 1) & 0xFFFF;
    Count("settings_byte_writes");
    m_counters["settings_byte_writes." + std::to_string(at)] += 1;
    Busy(Latency(kSettingsByteWriteUs));
    EmitByte(kCr);
}

void CSimUnit::OnLoaderReadSettings(std::span<const uint8_t>) {
    const uint32_t at = m_address % kSettingsBytes;
    uint8_t value = m_mem.settings[at];
    if (TakeRepeatFault(m_options.faults.settingsBadReads, at)) {
        // A weak cell: a different wrong value on every bad read.
        value ^= static_cast<uint8_t>(1u << (Counter("faults") % 8));
    }
    EmitByte(value);
    m_address = (m_address + 1) & 0xFFFF;
    Count("settings_byte_reads");
    m_counters["settings_byte_reads." + std::to_string(at)] += 1;
}

// Without a clock entry for this version, the answer is '?' and the rate stays as it was.
void CSimUnit::OnLoaderBaud(std::span<const uint8_t> args) {
    const int version = LoaderVersionNumber();
    for (const LoaderClock& clock : kLoaderClocks) {
        if (version >= clock.minVersion && version <= clock.maxVersion) {
            EmitByte(kCr);  // acknowledged at the old rate
            SwitchBaud(clock.hz / (16 * (uint32_t{args[0]} + 1)));
            return;
        }
    }
    EmitByte(kUnknown);
}

void CSimUnit::OnLoaderExit(std::span<const uint8_t>) {
    // The CR is sent before the boot delay.
    EmitByte(kCr);
    Busy(Latency(kBootUs));
    // Each failed start uses up one unit of the budget; once it is empty, the unit boots.
    if (m_options.faults.failedStarts > 0) {
        --m_options.faults.failedStarts;  // acknowledged, but the loader keeps running
        Count("faults");
        return;
    }
    Boot();
}

}  // namespace qrdsim
