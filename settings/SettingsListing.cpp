// Listing of a settings record: each block is read on its own into a model that
// starts from the defaults, and the values it held are printed.
#include "settings/SettingsListing.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <utility>

#include "settings/InputProcConversion.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsDefaults.h"

namespace qrd {
namespace {

// Indexed by input number 0 to kInputCount - 1. ListMainValues and ListRecords print each input
// line under these labels.
constexpr const char* kInputLabels[kInputCount] = {"DVD", "CD",  "TAPE", "FM/AM", "TV",
                                                   "SAT", "VCR", "AUX",  "2-Ch",  "6-Ch"};
constexpr const char* kOutputLabels[kOutputCount] = {"MAIN", "ZONE2", "ZONE3", "HPHONE", "RECORD"};
// Indexed by the 4-bit digital input assignment from InputAssignment. The table has 12 entries, so
// the field values 12 to 15 fall past it and AssignmentName prints them as invalid.
constexpr const char* kAssignmentNames[] = {"XLR",     "TOS1",    "TOS2",     "TOS3",
                                            "RCA DVD", "RCA CD",  "RCA TAPE", "RCA TV",
                                            "RCA SAT", "RCA VCR", "RCA AUX",  "None"};
constexpr const char* kPositionNames[kSpeakerPositions] = {"fronts", "centre", "surrounds", "rears",
                                                           "subwoofer"};
// Indexed by the speaker size codes kSpeakerSizeNone, kSpeakerSizeSmall and kSpeakerSizeLarge (0,
// 1, 2). A 2-bit size field can also hold 3, and SizeName prints that as invalid.
constexpr const char* kSizeNames[] = {"none", "small", "large"};

// Collects the listing line by line into one string, which Take hands over at the end.
class CListing {
public:
    // Each line is formatted into a fixed 512-byte buffer. vsnprintf cuts longer output to fit and
    // always terminates it, and a newline is then appended. The format attribute lets the compiler
    // check the arguments against the format string; its index 2 counts the implicit this.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        std::array<char, 512> buffer{};
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        m_text += buffer.data();
        m_text += '\n';
    }
    // Moves the collected text out and leaves m_text moved-from, so List calls it only once, as
    // its last step.
    std::string Take() { return std::move(m_text); }

private:
    std::string m_text;
};

// Printable form of a fixed-size text field (stops at its terminator).
template <size_t N>
std::string Text(const std::array<uint8_t, N>& field, size_t limit = N) {
    std::string text;
    // The loop stops at the first zero byte, at limit or at N, whichever comes first. Printable
    // ASCII is kept as it is, and any other byte is escaped, so 0x07 becomes "\x07".
    for (size_t k = 0; k < limit && k < N && field[k] != 0; ++k) {
        const uint8_t ch = field[k];
        if (ch >= 0x20 && ch < 0x7F) {
            text += static_cast<char>(ch);
        } else {
            // The escape needs five bytes: a backslash, 'x', two hex digits and the terminator.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", ch);
            text += escaped;
        }
    }
    return text;
}

// Only the upper bound is checked. With the 12-entry table, 11 prints "None" and 13 prints
// "invalid".
const char* AssignmentName(int assignment) {
    return assignment < static_cast<int>(std::size(kAssignmentNames)) ? kAssignmentNames[assignment]
                                                                      : "invalid";
}

const char* SizeName(int size) {
    return size < static_cast<int>(std::size(kSizeNames)) ? kSizeNames[size] : "invalid";
}

// Bank 0 holds AM values in 10 kHz units and the other banks hold FM values in 0.1 MHz units. For
// example, (0, 54) gives "540 kHz" and (1, 941) gives "94.1 MHz".
std::string Frequency(int bank, int value) {
    char text[32];
    if (bank == 0) {
        std::snprintf(text, sizeof text, "%d kHz", value * 10);
    } else {
        std::snprintf(text, sizeof text, "%d.%d MHz", value / 10, value % 10);
    }
    return text;
}

// Record offsets are below 4096; printed as plain unsigned for every C runtime.
unsigned Offset(size_t offset) { return static_cast<unsigned>(offset); }

// Holds the block's own version byte, whether that version is at or below the last one accepted,
// and the checksum result the reader returned.
struct BlockState {
    uint8_t version;
    bool versionAccepted;
    bool readable;
};

void Header(CListing& out, const char* name, size_t offset, const BlockState& state) {
    // A reader that rejects the version returns before it reads any fields, so its checksum result
    // means nothing and is not printed.
    if (!state.versionAccepted) {
        out.Line("%-24s 0x%03X  version %3u  not accepted", name, Offset(offset), state.version);
    } else {
        out.Line("%-24s 0x%03X  version %3u  checksum %s", name, Offset(offset), state.version,
                 state.readable ? "ok" : "MISMATCH");
    }
}

// Lists one record. Each block is read through a single cursor into its own fresh model, and the
// text is collected in m_out.
class CRecordLister {
public:
    // The byte at kGenerationMainBlock decides the generation, and the cursor takes that flag to
    // choose the order of 16-bit values.
    explicit CRecordLister(std::span<const uint8_t, kSettingsRecordBytes> record)
        : m_record(record),
          m_oldest(IsOldestGeneration(record[kGenerationMainBlock])),
          m_cursor(record, m_scratch, m_oldest) {}

    // The order of blocks is lock, identification, then the system blocks of the generation. After
    // those come the three main blocks, each with its preset and input processing blocks, and, for
    // the oldest generation only, the one shared old input processing block.
    std::string List() {
        m_out.Line("Settings record: %s generation (byte 0x%03X is %u), 16-bit values %s first",
                   m_oldest ? "oldest" : "later", Offset(kGenerationMainBlock),
                   m_record[kGenerationMainBlock], m_oldest ? "high byte" : "low byte");
        ListLock();
        ListIdentification();
        if (m_oldest) {
            ListOldSystem();
        } else {
            ListSystem();
            ListLevel();
        }
        for (size_t offset : kMainBlockOffsets) ListMain(offset);
        if (m_oldest) ListOldInputProc();
        return m_out.Take();
    }

private:
    // Prints the header of a block just read and tells whether its values can be shown.
    BlockState ShowBlock(const char* name, size_t offset, uint8_t lastVersion, bool readable) {
        // The reader in the argument list has already run when this body starts. The version byte
        // is taken again straight from the record, so the header shows it even when the reader
        // stopped early.
        const uint8_t version = m_record[offset];
        // A version above lastVersion is shown as not accepted. For example, version 14 against a
        // lastVersion of 13 is not accepted.
        const BlockState state{version, version <= lastVersion, readable};
        Header(m_out, name, offset, state);
        return state;
    }

    void ListLock() {
        // Each block gets a fresh model, so no values from an earlier block show up here. Fields
        // this block does not hold stay 0.
        CSettingsModel m;
        const BlockState state =
            ShowBlock("Lock block", kLockBlockOffset, kCurrentVersion, ReadLockBlock(m_cursor, m));
        // When the version is rejected, the model was never filled, so no values are printed.
        if (!state.versionAccepted) return;
        // Passwords are the owner's: only whether they are set is shown.
        m_out.Line("  lock flags 0x%02X, password 1 %s, password 2 %s", m.lock_flags,
                   m.password_1[0] ? "set" : "empty", m.password_2[0] ? "set" : "empty");
    }

    void ListIdentification() {
        CSettingsModel m;
        // This block has no version byte, so only the checksum is reported. The unit id is printed
        // even on a mismatch.
        const bool readable = ReadIdentificationBlock(m_cursor, m);
        m_out.Line("%-24s 0x%03X  checksum %s", "Identification block",
                   Offset(kIdentificationBlockOffset), readable ? "ok" : "MISMATCH");
        m_out.Line("  unit id \"%s\"", Text(m.unit_id).c_str());
    }

    // Both generations' system blocks use this.
    void ListTuner(const CSettingsModel& m) {
        std::string banks;
        for (int b = 0; b < kTunerBanks; ++b) {
            if (b) banks += ", ";
            // The bank index selects the unit. For example, bank 0 holding 100 prints "1000 kHz".
            banks += Frequency(b, m.tuner_bank[b].m_value);
        }
        m_out.Line("  tuner banks: %s", banks.c_str());
        m_out.Line("  system value 0x%08X, mode %u, tuner option %u, flags 0x%02X", m.system_value,
                   m.system_mode, m.tuner_option, m.system_flags);
        std::string selects;
        for (int z = 0; z < kOutputCount; ++z) {
            char item[32];
            // The A and B selections are printed as a pair per output, such as "MAIN 1/1".
            // snprintf cuts any item longer than 32 bytes.
            std::snprintf(item, sizeof item, "%s%s %u/%u", z ? ", " : "", kOutputLabels[z],
                          m.output_select_a[z], m.output_select_b[z]);
            selects += item;
        }
        m_out.Line("  output selections: %s", selects.c_str());
    }

    // Prints only trims and tones; group_a and group_b are not shown.
    void ListLevels(const CSettingsModel& m) {
        std::string trims, tones;
        for (const CRangedValue& trim : m.trim) trims += " " + std::to_string(trim.m_value);
        for (const CRangedValue& tone : m.tone) tones += " " + std::to_string(tone.m_value);
        m_out.Line("  trims:%s", trims.c_str());
        m_out.Line("  tones:%s", tones.c_str());
    }

    // This block holds no levels; in this generation they come from the separate level block that
    // List reads next.
    void ListSystem() {
        CSettingsModel m;
        const BlockState state = ShowBlock("System block", kSystemBlockOffset, kSystemVersion,
                                           ReadSystemBlock(m_cursor, m));
        if (state.versionAccepted) ListTuner(m);
    }

    // The oldest generation's system block also holds the trims and tones, so both listings are
    // printed from the same model.
    void ListOldSystem() {
        CSettingsModel m;
        const BlockState state = ShowBlock("Old system block", kOldSystemBlockOffset,
                                           kLastOldSystemVersion, ReadOldSystemBlock(m_cursor, m));
        if (!state.versionAccepted) return;
        ListTuner(m);
        ListLevels(m);
    }

    void ListLevel() {
        CSettingsModel m;
        const BlockState state =
            ShowBlock("Level block", kLevelBlockOffset, kLevelVersion, ReadLevelBlock(m_cursor, m));
        if (state.versionAccepted) ListLevels(m);
    }

    void ListMainValues(const CSettingsModel& m) {
        for (int i = 0; i < kInputCount; ++i) {
            const int assignment = InputAssignment(m, i);
            // Input names are printed up to kNameBytes - 1 (6) bytes. Output names below may use
            // all 7 bytes.
            m_out.Line("  input %d %-6s name \"%s\"  digital input %s (%d)  offset %d", i,
                       kInputLabels[i], Text(m.input_name[i], kNameBytes - 1).c_str(),
                       AssignmentName(assignment), assignment, m.input_offset[i]);
        }
        for (int o = 0; o < kOutputCount; ++o) {
            // Only the first kVolumeOutputCount (4) outputs have volumes. The record output, index
            // 4, prints its name only.
            if (o < kVolumeOutputCount) {
                m_out.Line("  output %d %-6s name \"%s\"  turn-on volume %d  maximum volume %d", o,
                           kOutputLabels[o], Text(m.output_name[o]).c_str(), m.on_volume[o],
                           m.max_volume[o]);
            } else {
                m_out.Line("  output %d %-6s name \"%s\"", o, kOutputLabels[o],
                           Text(m.output_name[o]).c_str());
            }
        }
        for (int s = 0; s < kSpeakerSets; ++s) {
            std::string line;
            for (int p = 0; p < kSpeakerPositions; ++p) {
                char item[64];
                // The stored sizes are printed, not the ones EffectiveSpeakerSize derives from the
                // crossover.
                std::snprintf(item, sizeof item, "%s%s %s %u Hz", p ? ", " : "", kPositionNames[p],
                              SizeName(SpeakerSize(m, s, p)), m.crossover[s][p]);
                line += item;
            }
            m_out.Line("  speaker set %d: %s", s, line.c_str());
        }
    }

    void ListPresets(size_t offset) {
        CSettingsModel m;
        const BlockState state = ShowBlock(" Preset block", offset, kCurrentVersion,
                                           ReadPresetBlock(m_cursor, m, offset));
        if (!state.versionAccepted) return;
        std::string am, fm;
        for (int i = 0; i < kPresetCount; ++i) {
            const bool isAm = IsAmPreset(i);
            // Each preset byte is an offset from its band's minimum. For example, entry 0 holding
            // 1 gives 53 + 1 = 54, printed as "540 kHz", and entry 6 holding 66 gives 875 + 66 =
            // 941, printed as "94.1 MHz".
            const int frequency = m.preset[i] + (isAm ? kAmMin : kFmMin);
            (isAm ? am : fm) += " " + Frequency(isAm ? 0 : 1, frequency);
        }
        m_out.Line("  AM presets:%s", am.c_str());
        m_out.Line("  FM presets:%s", fm.c_str());
    }

    void ListInputProc(size_t offset) {
        CSettingsModel m;
        // The defaults go in before the read, so any bytes the reader leaves unset print as
        // defaults rather than 0.
        ApplyInputProcDefaults(m);
        const BlockState state = ShowBlock(" Input processing block", offset, kCurrentVersion,
                                           ReadInputProcBlock(m_cursor, m, offset));
        if (state.versionAccepted) ListRecords(m);
    }

    void ListOldInputProc() {
        CSettingsModel m;
        ApplyInputProcDefaults(m);
        const BlockState state =
            ShowBlock("Old input processing", kOldInputProcBlockOffset, kLastOldInputProcVersion,
                      ReadOldInputProcBlock(m_cursor, m));
        if (state.versionAccepted) ListRecords(m);
    }

    // Only input_proc is printed. For the old block this shows whatever ReadOldInputProcBlock
    // leaves there on top of the defaults.
    void ListRecords(const CSettingsModel& m) {
        for (int i = 0; i < kInputCount; ++i) {
            std::string bytes;
            for (uint8_t byte : m.input_proc[i]) {
                // The item needs four bytes: a space, two hex digits and the terminator.
                char item[4];
                std::snprintf(item, sizeof item, " %02X", byte);
                bytes += item;
            }
            m_out.Line("  input %d %-6s%s", i, kInputLabels[i], bytes.c_str());
        }
    }

    // The main block is read here field by field through the layout readers, so the header can be
    // built from the version this code has just read.
    void ListMain(size_t offset) {
        CSettingsModel m;
        ApplyMainDefaults(m);
        m_cursor.StartBlock(offset);
        const uint8_t version = m_cursor.GetByte();
        // A version above kCurrentVersion stops the read; fields and checksum are then skipped and
        // readable stays false.
        const bool accepted = version <= kCurrentVersion;
        bool readable = false;
        if (accepted) {
            // Shown as held, without the repairs the conversion applies.
            if (version <= kLastOldMainVersion) {
                ReadOldMainFields(m_cursor, m, version);
            } else {
                ReadNewMainFields(m_cursor, m, version);
            }
            readable = m_cursor.CheckChecksum();
        }
        // The label follows the version even when it is rejected. A version above current is also
        // above kLastOldMainVersion, so it is labelled "Main block".
        Header(m_out, version <= kLastOldMainVersion ? "Main block (old layout)" : "Main block",
               offset, {version, accepted, readable});
        if (accepted) ListMainValues(m);
        // The preset block has its own version byte, so it is listed even when the main block was
        // rejected.
        ListPresets(offset + kPresetBlockDistance);
        // When the main version is rejected, its layout is unknown, and so is which input
        // processing block belongs to it.
        if (!accepted) return;
        if (version > kLastOldMainVersion) {
            ListInputProc(offset + kInputProcBlockDistance);
        } else {
            // Old-layout main blocks share the single old input processing block, which List
            // prints once at the end.
            m_out.Line("  input processing: old block at 0x%03X", Offset(kOldInputProcBlockOffset));
        }
    }

    std::span<const uint8_t, kSettingsRecordBytes> m_record;
    std::array<uint8_t, kSettingsRecordBytes> m_scratch{};
    bool m_oldest;
    // Members are initialized in declaration order, and m_cursor's initializer uses m_scratch and
    // m_oldest. It must stay declared after both of them.
    CBlockCursor m_cursor;
    CListing m_out;
};

}  // namespace

// A temporary lister is built for each call, so nothing carries over between records.
std::string DescribeSettings(std::span<const uint8_t, kSettingsRecordBytes> record) {
    return CRecordLister(record).List();
}

}  // namespace qrd
