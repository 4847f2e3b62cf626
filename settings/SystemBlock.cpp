// System block of the later generation: system value and mode, output
// selections, tuner banks and flags.
#include "settings/BitFields.h"
#include "settings/SettingsBlocks.h"

namespace qrd {
namespace {

// The tuner option lies in bits 5-4 of its byte.
constexpr int kTunerOptionShift = 4;
constexpr uint8_t kSystemFlagsMirrorBit = 0x80;  // forces bit 0 on when written
// band_mode[b] sits in bits (6 - 2b)..(7 - 2b): bank 0 highest.
constexpr int BandModeShift(int bank) { return 6 - 2 * bank; }

}  // namespace

// Fields are read in the same order WriteSystemBlock writes them after the version byte: the
// 32-bit value, the mode (low 3 bits of a byte), then one selection byte per output.
void ReadSystemValuesAndSelections(CBlockCursor& cursor, CSettingsModel& model) {
    model.system_value = cursor.GetLong();
    model.system_mode = static_cast<uint8_t>(GetBits(cursor.GetByte(), 0, 3));
    for (int z = 0; z < kOutputCount; ++z) {
        // Only the low nibble is taken back; it stands for both selections.
        const uint8_t select = static_cast<uint8_t>(GetBits(cursor.GetByte(), 0, 4));
        model.output_select_a[z] = select;
        model.output_select_b[z] = select;
    }
}

bool ReadSystemBlock(CBlockCursor& cursor, CSettingsModel& model) {
    // The version check returns before any field is read, so the model's fields stay as they were
    // and no checksum is checked.
    cursor.StartBlock(kSystemBlockOffset);
    if (cursor.GetByte() > kSystemVersion) return false;
    ReadSystemValuesAndSelections(cursor, model);
    model.tuner_option = static_cast<uint8_t>(GetBits(cursor.GetByte(), kTunerOptionShift, 2));
    // Set clamps each word into its bank's range. For example, an AM word of 200 is stored as 171.
    for (CRangedValue& bank : model.tuner_bank) bank.Set(static_cast<int16_t>(cursor.GetWord()));
    // Only the low nibble is kept, so the mirror bit never comes back on a read.
    model.system_flags = cursor.GetByte() & kSystemFlagsReadMask;
    model.system_byte = cursor.GetByte();
    const uint8_t bandModes = cursor.GetByte();
    for (int b = 0; b < kTunerBanks; ++b)
        model.band_mode[b] = static_cast<uint8_t>(GetBits(bandModes, BandModeShift(b), 2));
    return cursor.CheckChecksum();
}

void WriteSystemBlock(CBlockCursor& cursor, const CSettingsModel& model) {
    cursor.StartBlock(kSystemBlockOffset);
    cursor.PutByte(kSystemVersion);
    cursor.PutLong(model.system_value);
    cursor.PutByte(static_cast<uint8_t>(GetBits(model.system_mode, 0, 3)));
    for (int z = 0; z < kOutputCount; ++z) {
        uint8_t select = 0;
        // Selection A goes in the low nibble, the one the reader takes back.
        SetBits(select, 0, 4, model.output_select_a[z]);
        SetBits(select, 4, 4, model.output_select_b[z]);
        cursor.PutByte(select);
    }
    uint8_t option = 0;
    SetBits(option, kTunerOptionShift, 2, model.tuner_option);
    cursor.PutByte(option);
    for (const CRangedValue& bank : model.tuner_bank)
        cursor.PutWord(static_cast<uint16_t>(bank.m_value));
    uint8_t flags = model.system_flags;
    // With bit 7 set, bit 0 is written as on as well. The reader's mask drops bit 7 again.
    if (flags & kSystemFlagsMirrorBit) flags |= 0x01;
    cursor.PutByte(flags);
    cursor.PutByte(model.system_byte);
    uint8_t bandModes = 0;
    for (int b = 0; b < kTunerBanks; ++b)
        SetBits(bandModes, BandModeShift(b), 2, model.band_mode[b]);
    cursor.PutByte(bandModes);
    // The checksum closes the block and must come after all of its fields.
    cursor.PutChecksum();
}

}  // namespace qrd
