// Main block in the new layout (versions 6-13 read, version 13 written), and the
// choice between the new and the old layout when reading.
#include "settings/BitFields.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsRepair.h"

namespace qrd {
namespace {

// Index of the last byte of a Name. ReadTerminatedName forces this byte to 0, so such a name ends
// in a terminator even when every byte was used.
constexpr int kNameTerminator = kNameBytes - 1;
// Each selection byte holds two 3-bit values, one in bits 2-0 and one in bits 6-4. Example: 0x52
// reads as selections 2 and 5. Bits 3 and 7 are dropped on read and written as 0.
constexpr int kSoundSelShift[2] = {0, 4};  // two selections per byte

// Read masks of option_a; entry 6 is handled on its own.
constexpr uint8_t kOptionAReadMask[kOptionACount] = {0x0F, 0x33, 0x33, 0x33, 0x1F,
                                                     0x1F, 0x0F, 0xFF, 0xFF, 0xFF};
// For entry kOptionA6, bit 7 of the model's current value survives a read. The stored byte only
// supplies the bits in that entry's read mask.
constexpr uint8_t kOptionA6KeptBits = 0x80;

void ReadRawName(CBlockCursor& cursor, Name& name) {
    for (uint8_t& ch : name) ch = cursor.GetByte();
}

void WriteName(CBlockCursor& cursor, const Name& name) {
    for (uint8_t ch : name) cursor.PutByte(ch);
}

}  // namespace

// Reads the full name and then zeroes its last byte.
void ReadTerminatedName(CBlockCursor& cursor, Name& name) {
    ReadRawName(cursor, name);
    name[kNameTerminator] = 0;
}

// Reads the fields in exactly the order WriteMainBlockFields writes them. Adding or moving a field
// in one of the two functions without the other shifts every later field.
void ReadNewMainFields(CBlockCursor& cursor, CSettingsModel& m, uint8_t version) {
    for (int i = 0; i < kInputCount; ++i) {
        m.input_config[i] = cursor.GetByte();
        m.input_offset[i] = static_cast<int8_t>(cursor.GetByte());
    }
    m.input_misc_a = cursor.GetByte();
    m.input_misc_b = cursor.GetByte();
    for (int k = 0; k < kPairCount; ++k) {
        m.pair_a[k] = cursor.GetByte();
        m.pair_b[k] = cursor.GetByte();
    }
    for (int p = 0; p < kSpeakerPositions; ++p) {
        m.crossover[0][p] = cursor.GetByte();
        m.crossover[1][p] = cursor.GetByte();
    }
    for (uint8_t& config : m.speaker_config) config = cursor.GetByte();
    for (uint8_t& extra : m.speaker_extra) extra = cursor.GetByte();
    // The signed speaker extra keeps only zero or negative values. Example: 0x05 becomes 0, while
    // 0xFB (-5) is kept.
    if (static_cast<int8_t>(m.speaker_extra[kSignedSpeakerExtra]) > 0)
        m.speaker_extra[kSignedSpeakerExtra] = 0;
    for (uint8_t& set : m.speaker_set) set = cursor.GetByte();
    m.speaker_options = cursor.GetByte();
    m.speaker_byte = cursor.GetByte();
    m.value_flags = cursor.GetByte();
    for (int16_t& value : m.speaker_value) value = static_cast<int16_t>(cursor.GetWord());
    // Versions up to kLastByteInputValueVersion store one byte per value. Later versions store a
    // word, of which the cast keeps only the low byte.
    for (uint8_t& value : m.input_value) {
        value = version <= kLastByteInputValueVersion ? cursor.GetByte()
                                                      : static_cast<uint8_t>(cursor.GetWord());
    }
    for (int o = 0; o < kVolumeOutputCount; ++o) {
        m.max_volume[o] = static_cast<int16_t>(cursor.GetWord());
        m.on_volume[o] = static_cast<int16_t>(cursor.GetWord());
    }
    for (CTimerRecord& timer : m.timer) {
        timer.mode = cursor.GetByte();
        for (uint16_t& time : timer.time) time = cursor.GetWord();
        for (uint8_t& param : timer.param) param = cursor.GetByte();
    }
    m.sound_byte = cursor.GetByte();
    for (int pair = 0; pair < kSoundSelCount / 2; ++pair) {
        const uint8_t sel = cursor.GetByte();
        for (int k = 0; k < 2; ++k)
            m.sound_sel[2 * pair + k] = static_cast<uint8_t>(GetBits(sel, kSoundSelShift[k], 3));
    }
    for (int16_t& value : m.sound_value) value = static_cast<int16_t>(cursor.GetWord());
    // Each stored option_a byte is masked by its entry in kOptionAReadMask, so bits outside the
    // mask are dropped.
    for (int k = 0; k < kOptionACount; ++k) {
        const uint8_t stored = cursor.GetByte();
        const uint8_t kept = k == kOptionA6 ? (m.option_a[k] & kOptionA6KeptBits) : 0;
        m.option_a[k] = static_cast<uint8_t>(kept | (stored & kOptionAReadMask[k]));
    }
    for (uint8_t& option : m.option_b) option = cursor.GetByte();
    m.option_c = cursor.GetByte();
    for (Name& name : m.input_name) ReadTerminatedName(cursor, name);
    // Output names stay as the unit stored them, all seven bytes.
    for (Name& name : m.output_name) ReadRawName(cursor, name);
}

// version is set from the stream even when the version check fails. The checksum is tested only
// after every field has been written into the model, so a mismatch still leaves the model changed.
bool ReadMainBlockFields(CBlockCursor& cursor, CSettingsModel& model, size_t offset,
                         uint8_t& version) {
    cursor.StartBlock(offset);
    version = cursor.GetByte();
    if (version > kCurrentVersion) return false;
    // Old-layout versions are converted field by field. The repairs run only on the new-layout
    // path.
    if (version <= kLastOldMainVersion) {
        ReadOldMainFields(cursor, model, version);
    } else {
        ReadNewMainFields(cursor, model, version);
        RepairInputAssignments(model);
        RepairSpeakers(model);
    }
    return cursor.CheckChecksum();
}

// Always writes kCurrentVersion in the new layout, field for field in the order ReadNewMainFields
// reads.
void WriteMainBlockFields(CBlockCursor& cursor, const CSettingsModel& m, size_t offset) {
    cursor.StartBlock(offset);
    cursor.PutByte(kCurrentVersion);
    for (int i = 0; i < kInputCount; ++i) {
        cursor.PutByte(m.input_config[i]);
        cursor.PutByte(static_cast<uint8_t>(m.input_offset[i]));
    }
    cursor.PutByte(m.input_misc_a);
    cursor.PutByte(m.input_misc_b);
    for (int k = 0; k < kPairCount; ++k) {
        cursor.PutByte(m.pair_a[k]);
        cursor.PutByte(m.pair_b[k]);
    }
    for (int p = 0; p < kSpeakerPositions; ++p) {
        cursor.PutByte(m.crossover[0][p]);
        cursor.PutByte(m.crossover[1][p]);
    }
    for (uint8_t config : m.speaker_config) cursor.PutByte(config);
    for (uint8_t extra : m.speaker_extra) cursor.PutByte(extra);
    for (uint8_t set : m.speaker_set) cursor.PutByte(set);
    cursor.PutByte(m.speaker_options);
    cursor.PutByte(m.speaker_byte);
    cursor.PutByte(m.value_flags);
    for (int16_t value : m.speaker_value) cursor.PutWord(static_cast<uint16_t>(value));
    // input_value is widened to a word whose high byte is 0.
    for (uint8_t value : m.input_value) cursor.PutWord(value);
    for (int o = 0; o < kVolumeOutputCount; ++o) {
        cursor.PutWord(static_cast<uint16_t>(m.max_volume[o]));
        cursor.PutWord(static_cast<uint16_t>(m.on_volume[o]));
    }
    for (const CTimerRecord& timer : m.timer) {
        cursor.PutByte(timer.mode);
        for (uint16_t time : timer.time) cursor.PutWord(time);
        for (uint8_t param : timer.param) cursor.PutByte(param);
    }
    cursor.PutByte(m.sound_byte);
    // Starts from 0, so bits 3 and 7 of each selection byte are always written as 0.
    for (int pair = 0; pair < kSoundSelCount / 2; ++pair) {
        uint8_t sel = 0;
        for (int k = 0; k < 2; ++k) SetBits(sel, kSoundSelShift[k], 3, m.sound_sel[2 * pair + k]);
        cursor.PutByte(sel);
    }
    for (int16_t value : m.sound_value) cursor.PutWord(static_cast<uint16_t>(value));
    // option_a is written whole, unmasked, including the bit kept for kOptionA6.
    for (uint8_t option : m.option_a) cursor.PutByte(option);
    for (uint8_t option : m.option_b) cursor.PutByte(option);
    cursor.PutByte(m.option_c);
    for (const Name& name : m.input_name) WriteName(cursor, name);
    for (const Name& name : m.output_name) WriteName(cursor, name);
    cursor.PutChecksum();
}

}  // namespace qrd
