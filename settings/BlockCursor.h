// The block cursor: walks one block of a settings record, reading from the old
// record or writing to the new one, and keeps the block's running checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "settings/ConvertSettings.h"

namespace qrd {

class CBlockCursor {
public:
    // highByteFirst: 16-bit fields and checksums of the old record are stored
    // high byte first (the oldest generation of records).
    CBlockCursor(std::span<const uint8_t, kSettingsRecordBytes> oldSettings,
                 std::span<uint8_t, kSettingsRecordBytes> newSettings, bool highByteFirst);

    // Starts a block at offset with a zero sum; clears the overrun mark.
    void StartBlock(size_t offset);

    // Reads from the old record, advancing and summing. Past the end of the
    // record they yield 0 and mark the block as overrun.
    uint8_t GetByte();
    uint16_t GetWord();         // in the record's byte order
    uint32_t GetLong();         // low byte first in every generation
    void SkipBytes(int count);  // read and summed, not kept

    // Compares the stored checksum (record's byte order, not summed) with the sum.
    bool CheckChecksum();
    // Accepts the stored checksum in either byte order, high byte first tried first.
    bool CheckChecksumEitherOrder();

    // Writes to the new record, low byte first, advancing and summing. Writes past
    // the end of the record are dropped and mark the block as overrun.
    void PutByte(uint8_t value);
    void PutWord(uint16_t value);
    void PutLong(uint32_t value);
    void PutChecksum();  // the sum, low byte first, not summed

    bool HighByteFirst() const { return m_highByteFirst; }
    bool Overrun() const { return m_overrun; }
    size_t Position() const { return m_position; }
    uint16_t Sum() const { return m_sum; }

private:
    uint8_t ReadRaw();

    std::span<const uint8_t, kSettingsRecordBytes> m_old;
    std::span<uint8_t, kSettingsRecordBytes> m_new;
    bool m_highByteFirst;
    size_t m_position = 0;
    uint16_t m_sum = 0;
    bool m_overrun = false;
};

}  // namespace qrd
