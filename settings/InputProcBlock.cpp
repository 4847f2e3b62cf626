// Input processing block (main block + 0x600): 13-byte records in versions
// 12-13, 12-byte records in 10-11, old 8-byte records in 0-9.
#include "settings/InputProcConversion.h"
#include "settings/SettingsBlocks.h"

namespace qrd {
namespace {

constexpr int kTwelveByteRecord = 12;
constexpr int kLastByte = kInputProcBytes - 1;

}  // namespace

bool ReadInputProcBlock(CBlockCursor& cursor, CSettingsModel& m, size_t offset) {
    cursor.StartBlock(offset);
    const uint8_t version = cursor.GetByte();
    if (version > kCurrentVersion) return false;
    if (version <= kLastEightByteInputProcVersion) {
        for (OldInputProcRecord& record : m.old_input_proc) {
            for (uint8_t& byte : record) byte = cursor.GetByte();
        }
        // Converted before the checksum is known; a mismatch brings the defaults back.
        ConvertOldInputRecords(m);
    } else {
        const int stored =
            version <= kLastTwelveByteInputProcVersion ? kTwelveByteRecord : kInputProcBytes;
        for (int i = 0; i < kInputCount; ++i) {
            for (int b = 0; b < stored; ++b) m.input_proc[i][b] = cursor.GetByte();
            if (stored < kInputProcBytes)
                m.input_proc[i][kLastByte] = DefaultInputProc(i)[kLastByte];
        }
    }
    return cursor.CheckChecksum();
}

void WriteInputProcBlock(CBlockCursor& cursor, const CSettingsModel& m, size_t offset) {
    cursor.StartBlock(offset);
    cursor.PutByte(kCurrentVersion);
    for (const InputProcRecord& record : m.input_proc) {
        for (uint8_t byte : record) cursor.PutByte(byte);
    }
    cursor.PutChecksum();
}

}  // namespace qrd
