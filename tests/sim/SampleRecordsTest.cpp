// The sample settings records: every block where the layout puts it, with its length
// and a checksum in the generation's byte order.
#include <gtest/gtest.h>

#include <vector>

#include "sim/SampleRecords.h"

namespace {

// A block spans length bytes from offset, and its last two bytes hold the checksum.
struct Block {
    size_t offset;
    size_t length;  // with the two checksum bytes
};

// Each listed block's checksum is the sum of its bytes before the two checksum bytes, kept to 16
// bits. With highFirst those two bytes are read big-endian, otherwise little-endian. Blocks not
// listed are not checked.
void ExpectFramed(const std::vector<uint8_t>& record, const std::vector<Block>& blocks,
                  bool highFirst) {
    ASSERT_EQ(record.size(), 4096u);
    for (const Block& b : blocks) {
        unsigned sum = 0;
        for (size_t i = b.offset; i < b.offset + b.length - 2; ++i) sum += record[i];
        const uint8_t first = record[b.offset + b.length - 2];
        const uint8_t second = record[b.offset + b.length - 1];
        // Shift binds tighter than |, so with highFirst the first byte forms the high half.
        const unsigned stored = highFirst ? (first << 8 | second) : (second << 8 | first);
        EXPECT_EQ(stored, sum & 0xFFFF) << "block at 0x" << std::hex << b.offset;
    }
}

// The oldest generation stores its checksums high byte first, and the later generations below
// store them low byte first.
TEST(SampleRecords, OldestGeneration) {
    const auto r = qrdsim::MakeOldestGenerationRecord();
    EXPECT_LE(r[0x600], 5);  // what makes it the oldest generation
    ExpectFramed(r,
                 {{0x010, 12},
                  {0x040, 6},
                  {0x200, 380},
                  {0x400, 380},
                  {0x600, 380},
                  {0x3C0, 51},
                  {0x5C0, 51},
                  {0x7C0, 51},
                  {0x840, 43},
                  {0x880, 83}},
                 true);
}

// The version byte at 0x600 tells the later generation (12) from the current one (13). Their block
// lengths differ, such as 336 against 346 for main blocks.
TEST(SampleRecords, LaterGenerationAndCurrent) {
    const auto later = qrdsim::MakeLaterGenerationRecord();
    EXPECT_EQ(later[0x600], 12);
    ExpectFramed(later,
                 {{0x010, 12},
                  {0x040, 6},
                  {0x060, 25},
                  {0x140, 134},
                  {0x200, 336},
                  {0x400, 336},
                  {0x600, 336},
                  {0x3C0, 45},
                  {0x800, 123},
                  {0xC00, 123}},
                 false);
    const auto current = qrdsim::MakeCurrentRecord();
    EXPECT_EQ(current[0x600], 13);
    ExpectFramed(current,
                 {{0x010, 12},
                  {0x040, 6},
                  {0x060, 25},
                  {0x140, 146},
                  {0x200, 346},
                  {0x600, 346},
                  {0x7C0, 45},
                  {0x800, 133},
                  {0xA00, 133},
                  {0xC00, 133}},
                 false);
}

}  // namespace
