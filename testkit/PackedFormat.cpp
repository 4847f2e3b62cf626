/*
 * Decodes a packed block: a 24-bit big-endian byte count, then a stream of items read most
 * significant bit first through CBitReader until exactly that many bytes exist. Tags 0 to 2 give a
 * literal byte whose top two bits are the tag. Tag 3 starts a zeros-then-one length code that
 * gives either a literal from 0xC0 upward or a copy of earlier output. Unpack then reports the
 * stream bits used and whether the remaining bits are zero.
 */
#include "testkit/PackedFormat.h"

namespace qrdtest {

namespace {

class CBitReader {
public:
    explicit CBitReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    // On running out this returns false, and value holds only the bits read so far. A count of 0
    // returns true with value 0.
    bool Read(int count, uint32_t& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_bit >= m_bytes.size() * 8) return false;
            const uint8_t byte = m_bytes[m_bit / 8];
            value = (value << 1) | ((byte >> (7 - m_bit % 8)) & 1u);
            ++m_bit;
        }
        return true;
    }
    size_t Position() const { return m_bit; }
    bool RestIsZero() const {
        for (size_t b = m_bit; b < m_bytes.size() * 8; ++b) {
            if ((m_bytes[b / 8] >> (7 - b % 8)) & 1u) return false;
        }
        return true;
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_bit = 0;
};

}  // namespace

std::optional<UnpackResult> Unpack(std::span<const uint8_t> packed) {
    if (packed.size() < 3) return std::nullopt;
    const size_t n = (size_t{packed[0]} << 16) | (size_t{packed[1]} << 8) | packed[2];
    CBitReader in(packed.subspan(3));
    UnpackResult result;
    std::vector<uint8_t>& out = result.bytes;
    while (out.size() < n) {
        uint32_t t = 0;
        uint32_t w = 0;
        if (!in.Read(2, t)) return std::nullopt;
        if (t != 3) {
            if (!in.Read(6, w)) return std::nullopt;
            out.push_back(static_cast<uint8_t>((t << 6) | w));
            continue;
        }
        int zeros = 0;
        for (uint32_t bit = 0;; ++zeros) {
            if (!in.Read(1, bit)) return std::nullopt;
            if (bit == 1) break;
            if (zeros > 24) return std::nullopt;
        }
        uint32_t low = 0;
        if (!in.Read(zeros, low)) return std::nullopt;
        // Example: the bits 01 give zeros 1, and a low bit of 1 gives (2|1)+2 = 5. A lone 1 gives
        // zeros 0 and length 3, the only length followed by the flag bit.
        const size_t length = ((size_t{1} << zeros) | low) + 2;
        if (length == 3) {
            uint32_t flag = 0;
            if (!in.Read(1, flag)) return std::nullopt;
            if (flag == 0) {
                if (!in.Read(6, w)) return std::nullopt;
                out.push_back(static_cast<uint8_t>(0xC0 | w));
                continue;
            }
        }
        uint32_t e = 0;
        if (!in.Read(6, e)) return std::nullopt;
        // The distance runs from 3 to 66. Because length may not exceed it, every copied byte
        // already exists before the copy starts.
        const size_t distance = e + 3;
        // A copy never reaches before the block nor overlaps what it produces.
        if (distance > out.size() || length > distance || out.size() + length > n) {
            return std::nullopt;
        }
        const size_t from = out.size() - distance;
        for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
    }
    // This is counted from the end of the 3-byte header, so an empty block (n = 0) reports 0.
    result.streamBits = in.Position();
    result.paddingZero = in.RestIsZero();
    return result;
}

}  // namespace qrdtest
