// Old system block (oldest generation only): system values, tuner banks, trims and tones.
#include "settings/BitFields.h"
#include "settings/SettingsBlocks.h"

namespace qrd {
namespace {

// The old level groups sit between the trims and the tones, so these 36 bytes are skipped to reach
// the tones at their offset.
constexpr int kUncarriedLevelBytes = 36;  // old level groups, not carried over

}  // namespace

bool ReadOldSystemBlock(CBlockCursor& cursor, CSettingsModel& model) {
    cursor.StartBlock(kOldSystemBlockOffset);
    // The version byte is checked before any field is read, so a rejected block leaves the model
    // as it was.
    if (cursor.GetByte() > kLastOldSystemVersion) return false;
    ReadSystemValuesAndSelections(cursor, model);
    const uint8_t option = cursor.GetByte();
    // Bits 0-1 of the option byte replace the low two bits of option_a[kOptionA6], and the rest of
    // that entry stays; bits 4-5 become tuner_option.
    SetBits(model.option_a[kOptionA6], 0, 2, GetBits(option, 0, 2));
    model.tuner_option = static_cast<uint8_t>(GetBits(option, 4, 2));
    for (CRangedValue& bank : model.tuner_bank) bank.Set(static_cast<int16_t>(cursor.GetWord()));
    for (CRangedValue& trim : model.trim) trim.Set(static_cast<int8_t>(cursor.GetByte()));
    cursor.SkipBytes(kUncarriedLevelBytes);
    for (CRangedValue& tone : model.tone) tone.Set(static_cast<int8_t>(cursor.GetByte()));
    model.system_flags = cursor.GetByte() & kSystemFlagsReadMask;
    const uint8_t bands = cursor.GetByte();
    // Bits 0-1 of the band byte go to every bank's mode from bank 1 up; bank 0's mode stays. Bits
    // 2-7 become system_byte.
    for (int b = 1; b < kTunerBanks; ++b)
        model.band_mode[b] = static_cast<uint8_t>(GetBits(bands, 0, 2));
    model.system_byte = static_cast<uint8_t>(bands >> 2);
    return cursor.CheckChecksum();
}

}  // namespace qrd
