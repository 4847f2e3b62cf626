// Identification block: the unit's identification text, no version byte.
#include "settings/SettingsBlocks.h"

namespace qrd {
namespace {

constexpr uint8_t kLineFeed = 0x0A;

}  // namespace

bool ReadIdentificationBlock(CBlockCursor& cursor, CSettingsModel& model) {
    cursor.StartBlock(kIdentificationBlockOffset);
    model.unit_id.fill(0);
    for (int k = 0; k < kUnitIdChars; ++k) {
        const uint8_t ch = cursor.GetByte();
        if (ch == 0) break;
        model.unit_id[k] = ch;
    }
    return cursor.CheckChecksumEitherOrder();
}

void WriteIdentificationBlock(CBlockCursor& cursor, const CSettingsModel& model) {
    cursor.StartBlock(kIdentificationBlockOffset);
    for (int k = 0; k < kUnitIdChars; ++k) {
        // A line feed ends the text like a terminator does.
        const uint8_t ch = model.unit_id[k] == kLineFeed ? 0 : model.unit_id[k];
        cursor.PutByte(ch);
        if (ch == 0) break;
    }
    cursor.PutChecksum();
}

}  // namespace qrd
