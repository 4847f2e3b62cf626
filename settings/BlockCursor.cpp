// Bounds-checked access to the two settings records for one block at a time.
#include "settings/BlockCursor.h"

namespace qrd {

CBlockCursor::CBlockCursor(std::span<const uint8_t, kSettingsRecordBytes> oldSettings,
                           std::span<uint8_t, kSettingsRecordBytes> newSettings, bool highByteFirst)
    : m_old(oldSettings), m_new(newSettings), m_highByteFirst(highByteFirst) {}

// A block's checksum covers only the bytes read or written after this call; an offset past the
// record is not rejected here, and the first access then marks the overrun.
void CBlockCursor::StartBlock(size_t offset) {
    m_position = offset;
    m_sum = 0;
    m_overrun = false;
}

// An unsummed read, used for the stored checksum bytes so they stay out of the sum they are
// checked against.
uint8_t CBlockCursor::ReadRaw() {
    if (m_position >= m_old.size()) {
        m_overrun = true;
        return 0;
    }
    return m_old[m_position++];
}

uint8_t CBlockCursor::GetByte() {
    const uint8_t value = ReadRaw();
    m_sum = static_cast<uint16_t>(m_sum + value);
    return value;
}

// Bytes 0x12, 0x34 give 0x1234 when high byte first, else 0x3412; both bytes are summed either
// way.
uint16_t CBlockCursor::GetWord() {
    const uint8_t first = GetByte();
    const uint8_t second = GetByte();
    return m_highByteFirst ? static_cast<uint16_t>(first << 8 | second)
                           : static_cast<uint16_t>(second << 8 | first);
}

uint32_t CBlockCursor::GetLong() {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(GetByte()) << shift;
    return value;
}

void CBlockCursor::SkipBytes(int count) {
    for (int k = 0; k < count; ++k) GetByte();
}

bool CBlockCursor::CheckChecksum() {
    const uint8_t first = ReadRaw();
    const uint8_t second = ReadRaw();
    const uint16_t stored = m_highByteFirst ? static_cast<uint16_t>(first << 8 | second)
                                            : static_cast<uint16_t>(second << 8 | first);
    return !m_overrun && stored == m_sum;
}

// For a sum of 0x0102, the bytes 01 02 and 02 01 both pass.
bool CBlockCursor::CheckChecksumEitherOrder() {
    const uint8_t first = ReadRaw();
    const uint8_t second = ReadRaw();
    if (m_overrun) return false;
    return static_cast<uint16_t>(first << 8 | second) == m_sum ||
           static_cast<uint16_t>(second << 8 | first) == m_sum;
}

// Reads and writes share one position, so rewriting a block that was just read needs StartBlock at
// its offset again.
void CBlockCursor::PutByte(uint8_t value) {
    if (m_position >= m_new.size()) {
        m_overrun = true;
        return;
    }
    m_new[m_position++] = value;
    m_sum = static_cast<uint16_t>(m_sum + value);
}

void CBlockCursor::PutWord(uint16_t value) {
    PutByte(static_cast<uint8_t>(value & 0xFF));
    PutByte(static_cast<uint8_t>(value >> 8));
}

void CBlockCursor::PutLong(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) PutByte(static_cast<uint8_t>(value >> shift));
}

// PutByte adds each checksum byte to the sum; the saved value is put back so that Sum() still
// gives the block's own sum, e.g. 0x0305 written as 05 03.
void CBlockCursor::PutChecksum() {
    const uint16_t sum = m_sum;
    PutByte(static_cast<uint8_t>(sum & 0xFF));
    PutByte(static_cast<uint8_t>(sum >> 8));
    m_sum = sum;
}

}  // namespace qrd
