// Builds settings records for the tests: blocks placed at their offsets with
// checksums in either byte order, and checks of blocks in converted records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "settings/ConvertSettings.h"

namespace qrdtest {

using Record = std::array<uint8_t, qrd::kSettingsRecordBytes>;

enum class Order { LowFirst, HighFirst };

inline uint16_t SumBytes(const Record& record, size_t offset, size_t length) {
    uint16_t sum = 0;
    for (size_t k = 0; k < length; ++k) sum = static_cast<uint16_t>(sum + record[offset + k]);
    return sum;
}

// Writes the checksum of record[offset, offset + length) right after it.
inline void SealBlock(Record& record, size_t offset, size_t length, Order order) {
    const uint16_t sum = SumBytes(record, offset, length);
    const uint8_t low = static_cast<uint8_t>(sum & 0xFF);
    const uint8_t high = static_cast<uint8_t>(sum >> 8);
    record[offset + length] = order == Order::LowFirst ? low : high;
    record[offset + length + 1] = order == Order::LowFirst ? high : low;
}

// A block body (version byte first) of the given length, zero-filled, sealed later.
class CBlock {
public:
    CBlock(Record& record, size_t offset, size_t length, uint8_t version)
        : m_record(record), m_offset(offset), m_length(length) {
        for (size_t k = 0; k < length + 2; ++k) record[offset + k] = 0;
        record[offset] = version;
    }
    CBlock& Byte(size_t at, uint8_t value) {
        m_record[m_offset + at] = value;
        return *this;
    }
    CBlock& Bytes(size_t at, std::initializer_list<uint8_t> values) {
        for (uint8_t v : values) m_record[m_offset + at++] = v;
        return *this;
    }
    CBlock& Word(size_t at, uint16_t value, Order order) {
        const uint8_t low = static_cast<uint8_t>(value & 0xFF);
        const uint8_t high = static_cast<uint8_t>(value >> 8);
        return Bytes(at, order == Order::LowFirst ? std::initializer_list<uint8_t>{low, high}
                                                  : std::initializer_list<uint8_t>{high, low});
    }
    CBlock& Long(size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k)
            m_record[m_offset + at + k] = static_cast<uint8_t>(value >> (8 * k));
        return *this;
    }
    void Seal(Order order) { SealBlock(m_record, m_offset, m_length, order); }

private:
    Record& m_record;
    size_t m_offset;
    size_t m_length;
};

// True when the new-layout block at offset (length without checksum) carries a
// matching checksum, low byte first.
inline bool NewBlockSealed(const Record& record, size_t offset, size_t length) {
    const uint16_t sum = SumBytes(record, offset, length);
    return record[offset + length] == (sum & 0xFF) && record[offset + length + 1] == (sum >> 8);
}

inline int16_t NewWord(const Record& record, size_t at) {
    return static_cast<int16_t>(record[at] | record[at + 1] << 8);
}

// Field offsets of the new layout that the tests look at.
namespace newlayout {
inline constexpr size_t kLock = 0x010, kLockLength = 10;
inline constexpr size_t kIdent = 0x040;
inline constexpr size_t kSystem = 0x060, kSystemLength = 23;
inline constexpr size_t kLevel = 0x140, kLevelLength = 144;
inline constexpr size_t kMain[3] = {0x200, 0x400, 0x600};
inline constexpr size_t kMainLength = 344;
inline constexpr size_t kPresetDistance = 0x1C0, kPresetLength = 43;
inline constexpr size_t kInputProcDistance = 0x600, kInputProcLength = 131;
// Offsets inside a version-13 main block.
inline constexpr size_t kInputConfig = 1;  // + 2 * input
inline constexpr size_t kCrossover = 45;   // + 2 * position + set
inline constexpr size_t kSpeakerConfig = 55;
inline constexpr size_t kVolumes = 111;  // + 4 * output: max, then on
inline constexpr size_t kInputNames = 239;
inline constexpr size_t kOutputNames = 309;
}  // namespace newlayout

}  // namespace qrdtest
