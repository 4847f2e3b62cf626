// Main block in the old layout (versions 0-5): fields are converted into the
// model on the way in; values the old layout lacks keep their defaults.
#include <algorithm>
#include <iterator>

#include "settings/BitFields.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsDefaults.h"

namespace qrd {
namespace {

// From this version on, one spare byte follows the timer times and is skipped.
constexpr uint8_t kFirstSpareByteVersion = 2;
// Only versions from this one on carry the byte that holds the two misc bits.
constexpr uint8_t kMiscVersion = 5;

// Where bits 1-0 of each input's input_config come from: byte and shift.
struct ConfigBitsSource {
    int input;
    int byte;  // 0 or 1: the first or second byte of the block
    int shift;
    int width;
};
// Input 3 has no entry, so bits 1-0 of its input_config keep their earlier value. Inputs 8 and 9
// take one bit each, so only bit 0 of their config can be set.
constexpr ConfigBitsSource kConfigBits[] = {
    {0, 0, 6, 2}, {1, 0, 4, 2}, {2, 0, 2, 2}, {4, 0, 0, 2}, {5, 1, 6, 2},
    {6, 1, 4, 2}, {7, 1, 2, 2}, {8, 1, 1, 1}, {9, 1, 0, 1},
};

// 3-bit digital input codes: inputs of the 16-bit word, then of the following byte.
struct CodeSource {
    int input;
    int shift;
};
// Input 3 again has no entry and keeps its assignment. Bit 15 of the word is not read.
constexpr CodeSource kWordCodes[] = {{0, 12}, {1, 9}, {2, 6}, {4, 3}, {5, 0}};
constexpr CodeSource kByteCodes[] = {{6, 3}, {7, 0}};
// Code 4 stands for the input's own default assignment and code 5 for kAssignmentNone. Any other
// code is passed through unchanged as the assignment.
constexpr unsigned kCodeOwnDefault = 4;
constexpr unsigned kCodeNone = 5;
constexpr int kAssignmentNone = 11;

// Old speaker codes: the size they give in set 1 and whether they set bit 3.
struct SpeakerCode {
    int size;
    bool flag;
};
// Indexed by the old code. Codes 3 and 4 also set the flag bit, and codes 5-7 repeat sizes 0-2
// without it. Larger codes set no size and clear the flag, except at the subwoofer.
constexpr SpeakerCode kSpeakerCodes[] = {
    {0, false}, {1, false}, {2, false}, {1, true}, {2, true}, {0, false}, {1, false}, {2, false},
};
constexpr int kSpeakerCodeCount = static_cast<int>(std::size(kSpeakerCodes));
constexpr uint8_t kSpeakerFlagBit = 0x08;
// Every old speaker size and crossover goes into set 1, so set 0 keeps its earlier values.
constexpr int kOldSet = 1;  // the old layout holds one speaker set

// Long layout: a 5-bit value x gives (x + 5) * 5, capped at 160 for positions below the subwoofer.
// For example 10 gives 75, and 31 gives 180, which becomes 160.
constexpr int kCrossoverCapHz = 160;
constexpr int kOldCrossoverHz = 80;  // versions 0-3 hold no crossovers for positions 0-3

// Speaker values are clamped to 0..990, or to 0..320 when value_flags bit 0 is set. That bit is
// taken from the subwoofer crossover byte just before the clamp.
constexpr int kSpeakerValueLimit = 990;
constexpr int kSpeakerValueLimitAlt = 320;  // when value_flags bit 0 is set
// Three words between the on and max volumes are read and dropped.
constexpr int kUncarriedWords = 3;

// ConvertOldTime puts the whole hours in the high byte and the minutes in the low byte. Example:
// 50400 units is 3 hours (43200) plus 7200 units, or 30 minutes, giving 3 * 256 + 30 = 798.
constexpr uint32_t kTimeUnitsPerHour = 14400;
constexpr uint32_t kTimeUnitsPerMinute = 240;
// The 32-bit times of each timer: first group, then second group.
constexpr int kFirstTimeSlots[] = {0, 4, 1, 5};
// For each timer in turn, the first group fills slots 0, 4, 1, 5. Only after all timers does the
// second group fill slots 2, 6, 3, 7.
constexpr int kSecondTimeSlots[] = {2, 6, 3, 7};

uint8_t LowByte(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }

void SetDigitalInputCode(CSettingsModel& m, int input, unsigned code) {
    int assignment = static_cast<int>(code);
    if (code == kCodeOwnDefault) assignment = DefaultAssignment(input);
    if (code == kCodeNone) assignment = kAssignmentNone;
    SetInputAssignment(m, input, assignment);
}

// Codes with the flag return early with bit 3 set. Every other code clears bit 3 except at the
// subwoofer, and an out-of-range code also leaves the size alone.
void SetSpeakerCode(CSettingsModel& m, int position, unsigned code) {
    uint8_t& config = m.speaker_config[position];
    if (code < static_cast<unsigned>(kSpeakerCodeCount)) {
        SetSpeakerSize(m, kOldSet, position, kSpeakerCodes[code].size);
        if (kSpeakerCodes[code].flag) {
            config |= kSpeakerFlagBit;
            return;
        }
    }
    // The subwoofer's flag is only ever set by an old code.
    if (position != kSubwoofer) config &= static_cast<uint8_t>(~kSpeakerFlagBit);
}

uint16_t ConvertOldTime(uint32_t units) {
    return static_cast<uint16_t>((units / kTimeUnitsPerHour) * 256 +
                                 (units % kTimeUnitsPerHour) / kTimeUnitsPerMinute);
}

}  // namespace

// Reads in stream order. Moving any read shifts every later field, so the order must follow the
// old record byte for byte.
void ReadOldMainFields(CBlockCursor& cursor, CSettingsModel& m, uint8_t version) {
    const bool longLayout = version >= kFirstLongOldVersion;

    // List initialization evaluates its elements left to right, so configBytes[0] is the first
    // byte of the block.
    const uint8_t configBytes[2] = {cursor.GetByte(), cursor.GetByte()};
    for (const ConfigBitsSource& src : kConfigBits)
        SetBits(m.input_config[src.input], 0, 2,
                GetBits(configBytes[src.byte], src.shift, src.width));
    const uint16_t codeWord = cursor.GetWord();
    for (const CodeSource& src : kWordCodes)
        SetDigitalInputCode(m, src.input, GetBits(codeWord, src.shift, 3));
    const uint8_t codeByte = cursor.GetByte();
    for (const CodeSource& src : kByteCodes)
        SetDigitalInputCode(m, src.input, GetBits(codeByte, src.shift, 3));

    for (int k = 0; k < kPairCount; ++k) {
        m.pair_a[k] = cursor.GetByte();
        m.pair_b[k] = cursor.GetByte();
    }
    m.input_misc_b = cursor.GetByte();
    // One word per input, of which only the low byte becomes the signed offset.
    for (int8_t& offset : m.input_offset) offset = static_cast<int8_t>(LowByte(cursor.GetWord()));

    // The first byte holds positions 0 (low nibble) and 2 (high nibble), and the second holds 1
    // and 3. The third holds the subwoofer code in bits 6-0 and, in the short layout only,
    // speaker_options bit 4 in bit 7.
    const uint8_t speakers02 = cursor.GetByte();
    const uint8_t speakers13 = cursor.GetByte();
    const uint8_t speaker4 = cursor.GetByte();
    SetSpeakerCode(m, 0, GetBits(speakers02, 0, 4));
    SetSpeakerCode(m, 2, GetBits(speakers02, 4, 4));
    SetSpeakerCode(m, 1, GetBits(speakers13, 0, 4));
    SetSpeakerCode(m, 3, GetBits(speakers13, 4, 4));
    SetSpeakerCode(m, kSubwoofer, GetBits(speaker4, 0, 7));
    if (!longLayout) SetBits(m.speaker_options, 4, 1, GetBits(speaker4, 7, 1));

    for (int p = 0; p < kSubwoofer; ++p) {
        m.crossover[kOldSet][p] =
            longLayout ? static_cast<uint8_t>(std::min<int>(
                             (GetBits(cursor.GetByte(), 0, 5) + 5) * 5, kCrossoverCapHz))
                       : kOldCrossoverHz;
    }
    // Subwoofer crossover: long layout gives (x + 5) * 5 with no cap, so 31 gives 180. Short
    // layout gives (x + 4) * 10 from 4 bits, so 15 gives 190.
    const uint8_t subCrossover = cursor.GetByte();
    m.crossover[kOldSet][kSubwoofer] =
        static_cast<uint8_t>(longLayout ? (GetBits(subCrossover, 0, 5) + 5) * 5
                                        : (GetBits(subCrossover, 0, 4) + 4) * 10);
    SetBits(m.value_flags, 0, 1, GetBits(subCrossover, 5, 1));

    const int limit = (m.value_flags & 0x01) ? kSpeakerValueLimitAlt : kSpeakerValueLimit;
    for (int16_t& value : m.speaker_value)
        value =
            static_cast<int16_t>(std::clamp<int>(static_cast<int16_t>(cursor.GetWord()), 0, limit));
    // Each byte is doubled into a uint8_t, so 60 becomes 120, and values of 128 and up wrap modulo
    // 256.
    for (uint8_t& value : m.input_value) value = static_cast<uint8_t>(cursor.GetByte() * 2);
    // The first eight extras take the low byte of a word each. The signed extra is then read as
    // signed, and any positive value becomes 0.
    for (int e = 0; e < 8; ++e) m.speaker_extra[e] = LowByte(cursor.GetWord());
    const int8_t extra9 = static_cast<int8_t>(LowByte(cursor.GetWord()));
    m.speaker_extra[kSignedSpeakerExtra] = static_cast<uint8_t>(extra9 > 0 ? 0 : extra9);
    m.speaker_byte = LowByte(cursor.GetWord());
    for (int16_t& volume : m.on_volume) volume = static_cast<int16_t>(cursor.GetWord());
    for (int k = 0; k < kUncarriedWords; ++k) cursor.GetWord();
    for (int16_t& volume : m.max_volume) volume = static_cast<int16_t>(cursor.GetWord());

    // Same packing of two 3-bit selections per byte as the new layout.
    m.sound_byte = cursor.GetByte();
    for (int pair = 0; pair < kSoundSelCount / 2; ++pair) {
        const uint8_t sel = cursor.GetByte();
        m.sound_sel[2 * pair] = static_cast<uint8_t>(GetBits(sel, 0, 3));
        m.sound_sel[2 * pair + 1] = static_cast<uint8_t>(GetBits(sel, 4, 3));
    }
    for (int16_t& value : m.sound_value) value = static_cast<int16_t>(cursor.GetWord());

    m.option_a[0] = static_cast<uint8_t>(GetBits(cursor.GetByte(), 0, 4));
    m.option_a[1] = cursor.GetByte() & 0x33;
    // The bytes for entries 4 and 5 carry a 5-bit value in bits 4-0 and, in bits 6-5, a 2-bit
    // piece of entry 2. The two pieces go into bits 1-0 and 5-4 of entry 2.
    const uint8_t option4 = cursor.GetByte();
    m.option_a[4] = static_cast<uint8_t>(GetBits(option4, 0, 5));
    SetBits(m.option_a[2], 0, 2, GetBits(option4, 5, 2));
    const uint8_t option5 = cursor.GetByte();
    m.option_a[5] = static_cast<uint8_t>(GetBits(option5, 0, 5));
    SetBits(m.option_a[2], 4, 2, GetBits(option5, 5, 2));
    m.option_a[3] = cursor.GetByte() & 0x33;
    // One byte between entry 3 and entry 7 is skipped. Entries 7 onward are masked to six bits,
    // and the next byte only sets bits 3-2 of entry 6.
    cursor.SkipBytes(1);
    for (int k = 7; k < kOptionACount; ++k) m.option_a[k] = cursor.GetByte() & 0x3F;
    SetBits(m.option_a[6], 2, 2, GetBits(cursor.GetByte(), 0, 2));
    const uint8_t options = cursor.GetByte();
    // In the long layout, the byte becomes speaker_options bits 6-0 with bit 7 cleared. In the
    // short layout, bit 0 moves to bit 3 and bits 3-1 move to bits 2-0.
    if (longLayout) {
        m.speaker_options = options & 0x7F;
    } else {
        SetBits(m.speaker_options, 3, 1, GetBits(options, 0, 1));
        SetBits(m.speaker_options, 0, 3, GetBits(options, 1, 3));
    }

    // Both kinds of old names have their seventh byte forced to 0.
    for (Name& name : m.input_name) ReadTerminatedName(cursor, name);
    // Only the long layout stores output names; the short layout leaves the existing ones.
    if (longLayout) {
        for (Name& name : m.output_name) ReadTerminatedName(cursor, name);
    }

    // Only timer 0 gets these two bits, as bit 7 of params 2 and 3.
    const uint8_t timerBits = cursor.GetByte();
    SetBits(m.timer[0].param[2], 7, 1, GetBits(timerBits, 0, 1));
    SetBits(m.timer[0].param[3], 7, 1, GetBits(timerBits, 1, 1));
    for (CTimerRecord& timer : m.timer) {
        const uint8_t mode = cursor.GetByte();
        // Each 2-bit field is multiplied by 5 into its own nibble. Example: bits 4-3 of 2 and bits
        // 1-0 of 3 give (10 << 4) | 15 = 0xAF.
        timer.mode = static_cast<uint8_t>((5 * GetBits(mode, 3, 2)) << 4 | 5 * GetBits(mode, 0, 2));
        // The same stored byte feeds bits 3-0 of both param 0 and param 1, and the next byte feeds
        // bits 4-0 of params 2 and 3.
        const uint8_t params01 = cursor.GetByte();
        SetBits(timer.param[0], 0, 4, params01);
        SetBits(timer.param[1], 0, 4, params01);
        const uint8_t params23 = cursor.GetByte();
        SetBits(timer.param[2], 0, 5, params23);
        SetBits(timer.param[3], 0, 5, params23);
        for (int slot : kFirstTimeSlots) timer.time[slot] = ConvertOldTime(cursor.GetLong());
    }
    for (CTimerRecord& timer : m.timer) {
        for (int slot : kSecondTimeSlots) timer.time[slot] = ConvertOldTime(cursor.GetLong());
    }
    if (version >= kFirstSpareByteVersion) cursor.SkipBytes(1);
    // The short layout ends here. The speaker sets, the rear bits and the misc bits keep their
    // earlier values.
    if (!longLayout) return;

    const uint8_t rears = cursor.GetByte();
    // Bit 2 of speaker_config[3] is 0 only when bits 1-0 of this byte equal 1; the values 0, 2 and
    // 3 set it.
    SetBits(m.speaker_config[3], 2, 1, GetBits(rears, 0, 2) == 1 ? 0 : 1);
    SetBits(m.value_flags, 1, 2, GetBits(rears, 2, 2));
    const uint8_t sets = cursor.GetByte();
    // The same six bits go into every speaker set. Bits 6 and 7 go to speaker_options bits 6 and
    // 5.
    for (uint8_t& set : m.speaker_set) SetBits(set, 0, 6, GetBits(sets, 0, 6));
    SetBits(m.speaker_options, 6, 1, GetBits(sets, 6, 1));
    SetBits(m.speaker_options, 5, 1, GetBits(sets, 7, 1));
    // The same two bits go into bits 1-0 of input_misc_a and bits 5-4 of input_misc_b. They
    // override those bits of the whole input_misc_b byte read earlier.
    if (version >= kMiscVersion) {
        const unsigned misc = GetBits(cursor.GetByte(), 0, 2);
        SetBits(m.input_misc_a, 0, 2, misc);
        SetBits(m.input_misc_b, 4, 2, misc);
    }
}

}  // namespace qrd
