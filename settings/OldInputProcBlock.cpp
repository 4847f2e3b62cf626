// Old input processing block at 0x840 (oldest generation): 4-byte entries in
// versions 4-5, 2-byte entries in 0-3, each filling parts of an old record.
#include "settings/BitFields.h"
#include "settings/InputProcConversion.h"
#include "settings/SettingsBlocks.h"

namespace qrd {

bool ReadOldInputProcBlock(CBlockCursor& cursor, CSettingsModel& m) {
    cursor.StartBlock(kOldInputProcBlockOffset);
    const uint8_t version = cursor.GetByte();
    if (version > kLastOldInputProcVersion) return false;
    for (OldInputProcRecord& record : m.old_input_proc) {
        const uint8_t first = cursor.GetByte();
        SetBits(record[1], 3, 2, GetBits(first, 0, 2));
        SetBits(record[2], 0, 4, GetBits(first, 2, 4));
        cursor.SkipBytes(1);
        if (version >= kFirstLongOldVersion) {
            record[0] = cursor.GetByte();
            SetBits(record[1], 0, 3, GetBits(cursor.GetByte(), 0, 3));
        }
    }
    if (!cursor.CheckChecksum()) return false;
    ConvertOldInputRecords(m);
    return true;
}

}  // namespace qrd
