// Packs one block: 3-byte hash chains over a 66-byte window, strict longest match
// with oldest-first ties, one step of lazy matching, and a bit stream in 16-bit
// units in which plain literals cost 8 bits.
#include "eeprom/BlockPacker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

namespace qrd {

namespace {

// A match's distance goes out as distance minus 3 in these bits, so distances run from 3 to 66,
// which is kWindow.
constexpr int kDistanceBits = 6;
constexpr uint32_t kWindow = (1u << kDistanceBits) - 1 + 3;  // 66
// A literal with both top bits set would begin like a match's 11 prefix, so EmitLiteral escapes
// it.
constexpr uint32_t kMarker = 0xC0;
// Hash fits in 16 bits: the masked third byte, shifted left by 11, reaches bit 15 at most, so
// 65536 heads cover every value.
constexpr size_t kHashHeads = 65536;
// Up to this many released slots stay in m_pool and are reused without counting as memory. The
// constructor reserves this much so the pool never reallocates.
constexpr size_t kPoolSlots = 16384;
constexpr int kNodeBytes = 8;  // one chain node: position and link
constexpr int32_t kNoNode = -1;

struct LevelLimit {
    int level;
    int chainLimit;
};
// Levels outside 1 to 4 get a chain limit of 0, which makes Insert keep one position per chain.
constexpr std::array<LevelLimit, 4> kLevels = {{{1, 4}, {2, 16}, {3, 64}, {4, 256}}};

struct Match {
    uint32_t distance;
    uint32_t length;
};

// The working state of one packing run; lives only inside one Pack call.
class CPackRun {
public:
    CPackRun(std::span<const uint8_t> block, std::span<uint8_t> output, int chainLimit)
        : m_src(block),
          m_n(static_cast<uint32_t>(block.size())),
          m_out(output),
          m_chainLimit(chainLimit),
          m_heads(kHashHeads, kNoNode) {
        m_pool.reserve(kPoolSlots);
    }

    // Runs the main loop and the flush; false when the output ran out of room.
    bool Run() {
        uint32_t p = 0;
        // The loop needs four bytes left from p. With exactly four left, the lazy look one step
        // ahead is skipped because p + 4 < m_n fails.
        while (p + 3 < m_n && !m_overflow) {
            const Match first = FindMatch(p);
            const Match next = (p + 4 < m_n) ? FindMatch(p + 1) : Match{0, 0};
            uint32_t step = 1;
            // A literal is kept only when the next position's match is at least two bytes longer.
            // A first match of 3 against a next one of 5 gives a literal; against a next one of 4
            // it gives the match of 3.
            if (first.length == 0 || next.length >= first.length + 2) {
                EmitLiteral(m_src[p]);
            } else {
                EmitMatch(first);
                step = first.length;
            }
            // Every position passed goes into its chain, including those inside a match. Positions
            // more than kWindow back are dropped from that chain on the way.
            for (uint32_t i = 0; i < step; ++i, ++p) {
                Insert(Hash(p), p, p > kWindow ? p - kWindow : 0);
            }
        }
        // The last bytes start no match.
        for (; p < m_n; ++p) EmitLiteral(m_src[p]);
        Flush();
        return !m_overflow;
    }

    int StreamBytes() const { return m_streamBytes; }
    int PeakMem() const { return m_peakMem; }

private:
    struct Node {
        uint32_t position;
        int32_t next;
    };

    // Positions n-2 and n-1 hash over filler zeros; their chains are never searched.
    uint8_t ByteAt(uint32_t i) const { return i < m_n ? m_src[i] : 0; }

    uint32_t Hash(uint32_t q) const {
        // Example for bytes 0x61 0x62 0x63: (0x03 << 4) ^ 0x62 = 0x52, shifting by 7 gives 0x2900,
        // and xor 0x61 gives 0x2961. Only the low five bits of the third byte count, so triples
        // differing only in its top bits share a chain.
        return ((((ByteAt(q + 2) & 0x1Fu) << 4) ^ ByteAt(q + 1)) << 7) ^ ByteAt(q);
    }

    Match FindMatch(uint32_t q) const {
        const uint32_t minPos = q >= kWindow ? q - kWindow : 0;
        uint32_t best = 0;
        uint32_t bestDist = 0;
        // Hash collisions put unrelated positions in a chain, so each one is checked byte by byte.
        // Only a strictly longer match replaces the best, so earlier chain nodes win ties.
        for (int32_t i = m_heads[Hash(q)]; i != kNoNode; i = m_nodes[i].next) {
            const uint32_t r = m_nodes[i].position;
            if (r < minPos || m_src[r] != m_src[q]) continue;
            // The cap stops a match from reaching the current position or the block's end. Every
            // chain position lies before q, so a length of 3 or more needs a distance of at least
            // 3, and distance minus 3 never underflows.
            const uint32_t cap = std::min(q - r, m_n - q);
            uint32_t len = 0;
            while (len < cap && m_src[r + len] == m_src[q + len]) ++len;
            if (len > best) {
                best = len;
                bestDist = q - r;
            }
        }
        // Runs shorter than 3 report length 0, which Run treats as no match.
        return {bestDist, best >= 3 ? best : 0};
    }

    void Insert(uint32_t h, uint32_t position, uint32_t minPos) {
        // Drop the chain's positions that have left the window.
        int32_t* link = &m_heads[h];
        while (*link != kNoNode) {
            const int32_t i = *link;
            if (m_nodes[i].position < minPos) {
                *link = m_nodes[i].next;
                ReleaseNode(i);
            } else {
                link = &m_nodes[i].next;
            }
        }
        if (m_heads[h] == kNoNode) {
            m_heads[h] = NewNode(position);
            return;
        }
        int32_t oldest = m_heads[h];
        int32_t last = kNoNode;
        int32_t i = m_heads[h];
        // A chain shorter than the limit gets the new node at its tail. When the walk stops at the
        // limit with nodes left, the oldest position among those visited is overwritten instead,
        // so a chain holds at most chainLimit + 1 nodes.
        for (int visited = 0; i != kNoNode && visited < m_chainLimit; ++visited) {
            if (m_nodes[i].position < m_nodes[oldest].position) oldest = i;
            last = i;
            i = m_nodes[i].next;
        }
        if (i == kNoNode) {
            const int32_t added = NewNode(position);
            m_nodes[last].next = added;
        } else {
            m_nodes[oldest].position = position;
        }
    }

    // Nodes live in an arena; m_freed holds slots counted as given back to the
    // system, so the memory figures match a packer that frees them.
    int32_t NewNode(uint32_t position) {
        int32_t i;
        if (!m_pool.empty()) {
            i = m_pool.back();
            m_pool.pop_back();
        } else {
            if (!m_freed.empty()) {
                i = m_freed.back();
                m_freed.pop_back();
            } else {
                i = static_cast<int32_t>(m_nodes.size());
                m_nodes.push_back({});
            }
            // Only slots from m_freed or new ones count toward memory, 8 bytes each.
            m_curMem += kNodeBytes;
            m_peakMem = std::max(m_peakMem, m_curMem);
        }
        m_nodes[i] = {position, kNoNode};
        return i;
    }

    void ReleaseNode(int32_t i) {
        // Once the pool is full, further slots go to m_freed and their bytes come off the current
        // figure, so reusing them later counts them again.
        if (m_pool.size() >= kPoolSlots) {
            m_freed.push_back(i);
            m_curMem -= kNodeBytes;
        } else {
            m_pool.push_back(i);
        }
    }

    void PutByte(uint8_t b) {
        if (m_outPos < m_out.size()) {
            m_out[m_outPos++] = b;
        } else {
            m_overflow = true;
        }
    }

    // Bits enter m_acc most significant first. At 32 pending bits, the older 16 are written as two
    // bytes, high byte first, and 16 stay pending.
    void EmitBits(uint32_t value, int count) {
        for (int bit = count - 1; bit >= 0; --bit) {
            m_acc = (m_acc << 1) | ((value >> bit) & 1u);
            if (++m_pending == 32) {
                PutByte(static_cast<uint8_t>(m_acc >> 24));
                PutByte(static_cast<uint8_t>(m_acc >> 16));
                m_streamBytes += 2;
                m_pending = 16;
            }
        }
    }

    // This is Elias gamma: m - 1 zeros and a one, then the low m - 1 bits. For example, x = 5
    // gives m = 3 and the bits 001 01.
    void EmitGamma(uint32_t x) {
        int m = 0;
        while ((x >> m) != 0) ++m;
        EmitBits(1, m);
        if (m > 1) EmitBits(x - (1u << (m - 1)), m - 1);
    }

    void EmitLiteral(uint8_t v) {
        // An escaped literal costs 10 bits: 11, the single bit of gamma(1), a 0, then its low six
        // bits. A match of length 3 sends the same first three bits followed by a 1.
        if ((v & kMarker) == kMarker) {
            EmitBits(3, 2);
            EmitGamma(1);
            EmitBits(0, 1);
            EmitBits(v & 0x3Fu, 6);
        } else {
            EmitBits(v, 8);
        }
    }

    void EmitMatch(const Match& m) {
        EmitBits(3, 2);
        EmitGamma(m.length - 2);
        if (m.length == 3) EmitBits(1, 1);
        // Example: length 7 at distance 10 costs 2 + 5 (the gamma of 5) + 6 = 13 bits, with the
        // distance field holding 7.
        EmitBits(m.distance - 3, kDistanceBits);
    }

    void Flush() {
        // Pending bits move to the top and the unit is padded with zeros. Four bytes are always
        // written, so an empty block still yields four zero bytes.
        const uint32_t unit = m_pending == 0 ? m_acc : m_acc << (32 - m_pending);
        for (int shift = 24; shift >= 0; shift -= 8) PutByte(static_cast<uint8_t>(unit >> shift));
        m_streamBytes += 4;
        m_pending = 0;
    }

    std::span<const uint8_t> m_src;
    uint32_t m_n;
    std::span<uint8_t> m_out;
    size_t m_outPos = BlockPacker::kHeaderBytes;
    bool m_overflow = false;
    uint32_t m_acc = 0;
    int m_pending = 0;
    int m_streamBytes = 0;
    int m_chainLimit;
    std::vector<int32_t> m_heads;
    std::vector<Node> m_nodes;
    std::vector<int32_t> m_pool;
    std::vector<int32_t> m_freed;
    int m_curMem = 0;
    int m_peakMem = 0;
};

}  // namespace

int BlockPacker::ChainLimit(int level) {
    const auto it = std::find_if(kLevels.begin(), kLevels.end(),
                                 [level](const LevelLimit& l) { return l.level == level; });
    return it == kLevels.end() ? 0 : it->chainLimit;
}

int BlockPacker::PackQuiet(std::span<const uint8_t> source, std::span<uint8_t> output,
                           size_t length, int& packedLength, int level, int& peakMem) {
    // Both outputs read 0 on any refusal.
    packedLength = 0;
    peakMem = 0;
    if (output.size() < kHeaderBytes) return kRefused;
    // The length goes into the header, most significant byte first, before the length checks, so a
    // call refused below has still written it.
    output[0] = static_cast<uint8_t>(length >> 16);
    output[1] = static_cast<uint8_t>(length >> 8);
    output[2] = static_cast<uint8_t>(length);
    if (length > kMaxBlockBytes || length > source.size()) return kRefused;

    CPackRun run(source.first(length), output, ChainLimit(level));
    // A stream that overflows the output refuses the whole block.
    if (!run.Run()) return kRefused;
    peakMem = run.PeakMem();
    packedLength = kHeaderBytes + run.StreamBytes();
    return kPacked;
}

std::string BlockPacker::MemoryLine(int peakMem) {
    return "Hash Memory: " + std::to_string(peakMem);
}

int BlockPacker::Pack(std::span<const uint8_t> source, std::span<uint8_t> output, size_t length,
                      int& packedLength, int level) {
    int peakMem = 0;
    const int result = PackQuiet(source, output, length, packedLength, level, peakMem);
    // The memory line is printed only for a packed block.
    if (result == kPacked) std::printf("%s\n", MemoryLine(peakMem).c_str());
    return result;
}

}  // namespace qrd
