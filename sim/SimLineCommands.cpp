// The line dialect of the unit's application, EEPROM programmer and debug monitor:
// LF-terminated text commands, answered by text lines or by a lone LF.
#include <cstdio>
#include <string>

#include "sim/SimTiming.h"
#include "sim/SimUnit.h"

namespace qrdsim {

namespace {

// LineByte keeps storing while the buffer holds at most kMaxLine characters, so an overlong line
// is stored as kMaxLine + 1 characters. That extra length is how ExecuteLine recognises it: a
// 300-character line is kept as 257 characters, skips the table lookup and is answered as invalid.
constexpr size_t kMaxLine = 256;
constexpr const char* kInvalid = "Invalid Command\r\n";
constexpr const char* kEepromId = "EE ID d51f";
// A page read that breaks off delivers this many of its bytes.
constexpr size_t kShortReadBytes = 100;
// A "dew" argument string is therefore 1 + 4 + 64 = 69 characters. The quarter index q places the
// data at byte offset q * 32 within its page.
constexpr size_t kQuarterBytes = 32;

struct DspReplies {
    Dsp dsp;
    unsigned type;         // shown "%6x" by the memory read "ds281fff50"
    const char* identity;  // line of the memory read "ds3840001ff10030"
};
// RepliesFor scans this table in order, and the first entry doubles as the answer for any Dsp
// value not listed.
constexpr DspReplies kDspReplies[] = {
    {Dsp::Bt4_367, 0x367, "2f0206"},
    {Dsp::Bt3_367, 0x367, "2e0205"},
    {Dsp::Dsp366, 0x366, "2e0203"},
    {Dsp::None, 0x0, "     0"},
};

const DspReplies& RepliesFor(Dsp dsp) {
    for (const DspReplies& r : kDspReplies) {
        if (r.dsp == dsp) return r;
    }
    return kDspReplies[0];
}

// Qrd20 leaves the switch and takes the shared return after it, which also answers any value
// outside the listed enumerators.
const char* AppName(Model model) {
    switch (model) {
        case Model::Qrd2:
            return "QRD 2 Version ";
        case Model::Qrd30:
            return "QRD 30 Version ";
        case Model::D1:
            return "Orvelline D1 v";
        case Model::Qrd20:
            break;
    }
    return "QRD 20 Version ";
}

// An empty string counts as not digits, so TwoDigits is only reached with two real decimal digits.
bool IsDigits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return !s.empty();
}

// Lowercase hexadecimal only, as the installer formats it.
bool ParseHex(std::string_view s, uint32_t& value) {
    value = 0;
    if (s.empty()) return false;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else {
            return false;
        }
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return true;
}

// There is no checking here; OnClockTime calls it only after IsDigits has accepted both
// characters, so "09" gives 9.
int TwoDigits(std::string_view s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

}  // namespace

// Entries are tried in order and the first match wins. An exact entry must equal the whole line; a
// prefix entry hands the rest of the line to its handler, so "P2P?" reaches OnZone as "2P?". The
// Loader state gets an empty table, so no line matches a command there.
std::span<const CSimUnit::LineCommand> CSimUnit::LineTable() const {
    static constexpr LineCommand kApplication[] = {
        {"?", true, &CSimUnit::OnIdentify},       {"CS", true, &CSimUnit::OnChecksum},
        {"Z", true, &CSimUnit::OnRestartLoader},  {"D6079.2", true, &CSimUnit::OnEnterDebug},
        {"P", false, &CSimUnit::OnZone},          {"SST0", true, &CSimUnit::OnLoneLf},
        {"STF?", true, &CSimUnit::OnClockFormat}, {"STD", false, &CSimUnit::OnClockDay},
        {"STC", false, &CSimUnit::OnClockTime},   {"SSB", false, &CSimUnit::OnSetBaud},
    };
    static constexpr LineCommand kEepromProgrammer[] = {
        {"?", true, &CSimUnit::OnIdentify},      {"CS", true, &CSimUnit::OnChecksum},
        {"Z", true, &CSimUnit::OnRestartLoader}, {"P", false, &CSimUnit::OnZone},
        {"SSB", false, &CSimUnit::OnSetBaud},    {"dei", true, &CSimUnit::OnEepromId},
        {"del", false, &CSimUnit::OnEepromLock}, {"dew", false, &CSimUnit::OnEepromWrite},
        {"det", false, &CSimUnit::OnEepromRead},
    };
    static constexpr LineCommand kDebugMonitor[] = {
        {"dx", true, &CSimUnit::OnLeaveDebug},
        {"@0", true, &CSimUnit::OnLoneLf},
        {"d0", true, &CSimUnit::OnLoneLf},
        {"dlaf00", true, &CSimUnit::OnDebugStartLoader},
        {"dla4fe", true, &CSimUnit::OnLoneLf},
        {"dlo401", true, &CSimUnit::OnLoneLf},
        {"ds281fff50", true, &CSimUnit::OnDspType},
        {"ds3840001ff10030", true, &CSimUnit::OnDspIdentity},
        {"SSB", false, &CSimUnit::OnSetBaud},
        {"dei", true, &CSimUnit::OnEepromId},
        {"del", false, &CSimUnit::OnEepromLock},
        {"dew", false, &CSimUnit::OnEepromWrite},
        {"det", false, &CSimUnit::OnEepromRead},
    };
    switch (m_state) {
        case RunState::Application:
            return kApplication;
        case RunState::EepromProgrammer:
            return kEepromProgrammer;
        case RunState::DebugMonitor:
            return kDebugMonitor;
        case RunState::Loader:
            break;
    }
    return {};
}

// Only the LF ends a line and CR is dropped, so "CS\r\n" and "CS\n" run the same command.
void CSimUnit::LineByte(uint8_t b) {
    if (b != '\n') {
        // An overlong line is cut; it is answered as invalid when its LF comes.
        if (b != '\r' && m_line.size() <= kMaxLine) m_line.push_back(static_cast<char>(b));
        return;
    }
    std::string line;
    // The buffer is emptied before the command runs, so the next line starts clean even when the
    // handler switches state.
    line.swap(m_line);
    if (line.empty()) return;  // the wake LF before every command
    ExecuteLine(line);
}

void CSimUnit::ExecuteLine(std::string_view line) {
    // When BeginExchange refuses, the line is dropped and EndExchange is not called.
    if (!BeginExchange()) return;
    const LineCommand* found = nullptr;
    // An overlong line skips the lookup and falls through to OnInvalid.
    if (line.size() <= kMaxLine) {
        for (const LineCommand& c : LineTable()) {
            if (c.exact ? line == c.prefix : line.starts_with(c.prefix)) {
                found = &c;
                break;
            }
        }
    }
    // A line taken here is answered with a lone LF whether or not it names a known command.
    if (TakeIgnoredLine(line)) {
        OnLoneLf(line);
    } else if (found == nullptr) {
        OnInvalid(line);
    } else {
        (this->*found->handler)(line.substr(found->prefix.size()));
    }
    EndExchange();
}

void CSimUnit::OnInvalid(std::string_view) { Emit(kInvalid); }

void CSimUnit::OnLoneLf(std::string_view) { Emit("\n"); }

void CSimUnit::OnIdentify(std::string_view) {
    // In the EEPROM programmer the banner comes from flash. Elsewhere the reply is the model's
    // name followed by the stored application version.
    if (m_state == RunState::EepromProgrammer) {
        Emit(ReadBanner(m_mem.flash));
    } else {
        Emit(AppName(m_model));
        Emit(m_mem.appVersion);
    }
    Emit("\r\n");
}

void CSimUnit::OnChecksum(std::string_view) {
    char text[32];
    // The checksum is printed as four uppercase hex digits: 0x1A2 is shown as "Checksum: 01A2".
    std::snprintf(text, sizeof text, "Checksum: %04X\r\n", FlashChecksum());
    Emit(text);
}

// No reply is emitted; the unit is only busy for the restart time before the loader takes over.
void CSimUnit::OnRestartLoader(std::string_view) {
    Busy(Latency(kRestartUs));
    Start(RunState::Loader);
}

void CSimUnit::OnEnterDebug(std::string_view) {
    Emit("\n");
    Start(RunState::DebugMonitor);
}

// The LF goes out first, then the unit spends the boot time before the application runs.
void CSimUnit::OnLeaveDebug(std::string_view) {
    Emit("\n");
    Busy(Latency(kBootUs));
    Start(RunState::Application);
}

void CSimUnit::OnDebugStartLoader(std::string_view) {
    Emit("\n");
    Start(RunState::Loader);
}

void CSimUnit::OnDspType(std::string_view) {
    char text[32];
    // "%6x" pads to six characters, so 0x367 prints as "   367". The None entry prints "     0",
    // matching the form of its identity line.
    std::snprintf(text, sizeof text, "%6x\r\n", RepliesFor(m_dsp).type);
    Emit(text);
}

void CSimUnit::OnDspIdentity(std::string_view) {
    Emit(RepliesFor(m_dsp).identity);
    Emit("\r\n");
}

// "P<zone><what><value>": power query / on / off, source and mode settings.
void CSimUnit::OnZone(std::string_view args) {
    // The arguments must be exactly zone, kind and value, with the zone 1..3 indexing
    // m_zoneOn[zone - 1]. "2P1" switches zone 2 on and answers LF, and a later "2P?" answers
    // "P2P1\r\n".
    if (args.size() != 3 || args[0] < '1' || args[0] > '3') return OnInvalid(args);
    const int zone = args[0] - '0';
    const char what = args[1];
    const char value = args[2];
    if (what == 'P' && value == '?') {
        const std::string reply =
            "P" + std::to_string(zone) + "P" + (m_zoneOn[zone - 1] ? "1" : "0") + "\r\n";
        Emit(reply);
    } else if (what == 'P' && (value == '0' || value == '1')) {
        m_zoneOn[zone - 1] = value == '1';
        Emit("\n");
    } else if ((what == 'S' || what == 'M') && value >= '0' && value <= '9') {
        Emit("\n");
    } else {
        OnInvalid(args);
    }
}

void CSimUnit::OnClockFormat(std::string_view) {
    Emit(m_options.clock24 ? "STF1\r\n" : "STF0\r\n");
}

void CSimUnit::OnClockDay(std::string_view args) {
    // The day must be a single digit 1..7.
    if (args.size() != 1 || args[0] < '1' || args[0] > '7') return OnInvalid(args);
    m_clockDay = args[0] - '0';
    Emit("\n");
}

// "HH:MM" on a 24-hour unit, "HH:MMAM" / "HH:MMPM" with hours 01..12 on a 12-hour one.
void CSimUnit::OnClockTime(std::string_view args) {
    // The expected length depends on the format: 5 for "HH:MM", or 7 when the AM/PM suffix is
    // included.
    const size_t length = m_options.clock24 ? 5 : 7;
    bool ok = args.size() == length && args[2] == ':' && IsDigits(args.substr(0, 2)) &&
              IsDigits(args.substr(3, 2));
    if (ok) {
        const int hour = TwoDigits(args.substr(0, 2));
        const int minute = TwoDigits(args.substr(3, 2));
        // Minutes 0..59 are accepted. On a 12-hour unit "12:30PM" is stored, while "00:15AM" is
        // rejected because its hour is 0.
        ok = minute < 60;
        if (m_options.clock24) {
            ok = ok && hour < 24;
        } else {
            const std::string_view half = args.substr(5, 2);
            ok = ok && hour >= 1 && hour <= 12 && (half == "AM" || half == "PM");
        }
    }
    if (!ok) return OnInvalid(args);
    // The accepted text is stored exactly as sent.
    m_clockTime = std::string(args);
    Emit("\n");
}

void CSimUnit::OnSetBaud(std::string_view args) {
    // The digit 0..7 indexes kDeviceRates, so "3" selects kDeviceRates[3].
    if (args.size() != 1 || args[0] < '0' || args[0] > '7') return OnInvalid(args);
    Emit("\n");  // still at the old rate
    SwitchBaud(kDeviceRates[args[0] - '0']);
}

void CSimUnit::OnEepromId(std::string_view) {
    // An empty configured ident falls back to the built-in reply.
    Emit(m_options.eepromIdent.empty() ? kEepromId : m_options.eepromIdent);
    Emit("\r\n");
}

void CSimUnit::OnEepromLock(std::string_view args) {
    // Only the exact arguments "0" and "1" are accepted.
    if (args != "0" && args != "1") return OnInvalid(args);
    m_eepromLocked = args == "1";
    Emit("\n");
}

// "dew" q PPPP and 32 bytes as 64 hex digits: one quarter of a page.
void CSimUnit::OnEepromWrite(std::string_view args) {
    uint32_t quarter = 0;
    uint32_t page = 0;
    // For the arguments "2" "0010" plus 64 digits, the quarter is 2 and the page is 0x10. The data
    // then lands at 16 * kEepromPageBytes + 64.
    if (args.size() != 1 + 4 + 2 * kQuarterBytes || !ParseHex(args.substr(0, 1), quarter) ||
        quarter > 3 || !ParseHex(args.substr(1, 4), page) || page >= kEepromPages) {
        return OnInvalid(args);
    }
    uint8_t data[kQuarterBytes];
    for (size_t i = 0; i < kQuarterBytes; ++i) {
        uint32_t v = 0;
        // A bad digit pair rejects the whole write before anything has been changed.
        if (!ParseHex(args.substr(5 + 2 * i, 2), v)) return OnInvalid(args);
        data[i] = static_cast<uint8_t>(v);
    }
    // A failing page keeps its old bytes for a whole page write (four quarters).
    if (quarter == 0) {
        // Whether the page sticks is decided only on quarter 0 and held in m_stuckPage for
        // quarters 1..3; -1 means no page sticks.
        m_stuckPage =
            TakeRepeatFault(m_options.faults.eepromStuckPages, page) ? static_cast<int>(page) : -1;
    }
    // A locked EEPROM acknowledges but keeps its old bytes.
    if (!m_eepromLocked && static_cast<int>(page) != m_stuckPage) {
        std::copy(std::begin(data), std::end(data),
                  m_mem.eeprom.begin() + page * kEepromPageBytes + quarter * kQuarterBytes);
    }
    // Counters and the acknowledgement happen even when the bytes were not kept.
    Count("eeprom_quarter_writes");
    // A page write is counted when its last quarter arrives.
    if (quarter == 3) {
        Count("eeprom_page_writes");
        m_counters["eeprom_page_writes." + std::to_string(page)] += 1;
    }
    Busy(Latency(kEepromWriteUs));
    Emit("\n");
}

// "det" PPPP: the page's 128 raw bytes.
void CSimUnit::OnEepromRead(std::string_view args) {
    uint32_t page = 0;
    if (args.size() != 4 || !ParseHex(args, page) || page >= kEepromPages) {
        return OnInvalid(args);
    }
    Busy(Latency(kEepromPageReadUs));
    // A cut read sends only the first kShortReadBytes of the page but is still counted as a page
    // read.
    const bool cut = TakeRepeatFault(m_options.faults.eepromShortReads, page);
    Emit(std::span<const uint8_t>(m_mem.eeprom.data() + page * kEepromPageBytes,
                                  cut ? kShortReadBytes : kEepromPageBytes));
    Count("eeprom_page_reads");
    m_counters["eeprom_page_reads." + std::to_string(page)] += 1;
}

}  // namespace qrdsim
