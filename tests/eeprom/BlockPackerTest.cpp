// The packer's exact output for small blocks, round trips through an independent
// decoder, the size bound, and the block-size limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testkit/PackedFormat.h"
#include "eeprom/BlockPacker.h"

namespace {

using qrd::BlockPacker;
using Bytes = std::vector<uint8_t>;

Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct PackOutcome {
    int result;
    int packedLength;
    int peakMem;
    Bytes packed;
};

// The output is sized to the bound and filled with 0xEE so stray bytes would show, then cut to the
// reported length.
PackOutcome PackBlock(const Bytes& block, int level = BlockPacker::kInstallerLevel) {
    PackOutcome o{};
    o.packed.assign(BlockPacker::MaxPackedBytes(block.size()), 0xEE);
    o.result =
        BlockPacker::PackQuiet(block, o.packed, block.size(), o.packedLength, level, o.peakMem);
    o.packed.resize(static_cast<size_t>(o.packedLength));
    return o;
}

struct Vector {
    const char* name;
    Bytes block;
    Bytes packed;
};

// Expected outputs are compared whole; their lengths follow the rule checked in the round-trip
// test, so the empty block's 7 bytes are 3 + 0 units + 4, and each 9-byte output carries one
// 16-bit unit.
TEST(BlockPacker, PacksKnownBlocksByteForByte) {
    const std::vector<Vector> vectors = {
        {"empty", {}, {0, 0, 0, 0, 0, 0, 0}},
        {"zero byte", {0x00}, {0, 0, 1, 0, 0, 0, 0}},
        {"escaped literal", {0xC1}, {0, 0, 1, 0xe0, 0x40, 0, 0}},
        {"abc", FromText("abc"), {0, 0, 3, 0x61, 0x62, 0x63, 0}},
        {"abcabcabcabc",
         FromText("abcabcabcabc"),
         {0, 0, 0x0c, 0x61, 0x62, 0x63, 0xf0, 0x32, 0x06}},
        {"ten a", FromText("aaaaaaaaaa"), {0, 0, 0x0a, 0x61, 0x61, 0x61, 0xf0, 0x34, 0x18}},
        {"oldest of equal candidates",
         FromText("abcXabcYabcZ"),
         {0, 0, 0x0c, 0x61, 0x62, 0x63, 0x58, 0xf0, 0x56, 0x7c, 0x55, 0xa0, 0x00}},
    };
    for (const Vector& v : vectors) {
        const PackOutcome o = PackBlock(v.block);
        EXPECT_EQ(o.result, BlockPacker::kPacked) << v.name;
        EXPECT_EQ(o.packed, v.packed) << v.name;
    }
}

TEST(BlockPacker, ReportsPeakNodeMemoryOnStandardOutput) {
    // Ten equal bytes enter ten positions into the chains: ten 8-byte nodes.
    const Bytes block = FromText("aaaaaaaaaa");
    Bytes out(BlockPacker::MaxPackedBytes(block.size()));
    int packedLength = 0;
    testing::internal::CaptureStdout();
    // Pack, unlike PackQuiet, prints the peak as one line on stdout.
    EXPECT_EQ(BlockPacker::Pack(block, out, block.size(), packedLength, 4), BlockPacker::kPacked);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hash Memory: 80\n");

    // A long run keeps only the window's positions: released nodes are reused.
    const PackOutcome run = PackBlock(Bytes(5000, 'a'));
    // The 5000-byte run must peak between 529 and 560 bytes, that is 67 to 70 nodes, far below the
    // 5000 positions entered.
    EXPECT_GT(run.peakMem, 66 * 8);
    EXPECT_LE(run.peakMem, 70 * 8);
}

// Blocks of several kinds: incompressible, repetitive, text-like, high bytes, runs.
std::vector<Bytes> SampleBlocks() {
    // A fixed seed makes every run build the same blocks.
    std::mt19937 rng(20051);
    std::vector<Bytes> blocks;
    auto make = [&](size_t n, auto gen) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = gen(i, b);
        blocks.push_back(std::move(b));
    };
    // For each size: random bytes, bytes drawn only from the four values 0xBE to 0xC1, and bytes
    // that mostly copy one from 3 to 8 places back.
    for (size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 66u, 67u, 200u, 3001u}) {
        make(n, [&](size_t, Bytes&) { return static_cast<uint8_t>(rng()); });
        make(n, [&](size_t, Bytes&) { return static_cast<uint8_t>(0xBE + rng() % 4); });
        make(n, [&](size_t i, Bytes& b) {
            return i >= 9 && rng() % 3 ? b[i - 3 - rng() % 6] : static_cast<uint8_t>(rng());
        });
    }
    // The pattern is the eleven characters up to and including the written \0; i % 11 never
    // reaches the literal's own terminator.
    make(4000, [&](size_t i, Bytes&) { return static_cast<uint8_t>("menu text \0"[i % 11]); });
    // Mostly copies from 66 to 70 places back, otherwise bytes with the top two bits set.
    make(4000, [&](size_t i, Bytes& b) {
        return i >= 70 && rng() % 4 ? b[i - 70 + rng() % 5] : static_cast<uint8_t>(rng() | 0xC0);
    });
    // Runs of 100 equal bytes, with values 0 to 24.
    make(2500, [&](size_t i, Bytes&) { return static_cast<uint8_t>(i / 100); });
    return blocks;
}

TEST(BlockPacker, RoundTripsAtEveryLevelWithinTheBound) {
    const std::vector<Bytes> blocks = SampleBlocks();
    // Every level from 0 to 5 must round-trip through the test kit's own decoder.
    for (int level : {0, 1, 2, 3, 4, 5}) {
        for (size_t i = 0; i < blocks.size(); ++i) {
            const Bytes& block = blocks[i];
            SCOPED_TRACE("level " + std::to_string(level) + " block " + std::to_string(i) +
                         " size " + std::to_string(block.size()));
            const PackOutcome o = PackBlock(block, level);
            ASSERT_EQ(o.result, BlockPacker::kPacked);
            ASSERT_LE(static_cast<size_t>(o.packedLength),
                      BlockPacker::MaxPackedBytes(block.size()));
            const auto decoded = qrdtest::Unpack(o.packed);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(decoded->bytes, block);
            EXPECT_TRUE(decoded->paddingZero);
            // 16-bit units while more than 16 bits remain, then one final 32-bit unit.
            const size_t bits = decoded->streamBits;
            // For example, 40 stream bits give (40 - 16) / 16 = 1 unit and 9 bytes, while 16 or
            // fewer bits give 7.
            const size_t units = bits > 16 ? (bits - 16) / 16 : 0;
            EXPECT_EQ(static_cast<size_t>(o.packedLength), 3 + 2 * units + 4);
        }
    }
}

TEST(BlockPacker, NeverWritesPastAShortOutput) {
    std::mt19937 rng(7);
    Bytes block(1000);
    for (auto& b : block) b = static_cast<uint8_t>(rng());
    const PackOutcome full = PackBlock(block);
    ASSERT_EQ(full.result, BlockPacker::kPacked);

    // Exactly the packed length is enough; one byte less is refused, and the byte
    // after the span stays untouched.
    for (int room : {full.packedLength, full.packedLength - 1, 2}) {
        // The rooms are the exact length, one byte short, and 2 bytes; the extra guard byte past
        // the span catches any overrun.
        Bytes out(static_cast<size_t>(room) + 1, 0xEE);
        int packedLength = -1;
        int peak = 0;
        const int result = BlockPacker::PackQuiet(block, std::span(out).first(room), block.size(),
                                                  packedLength, 4, peak);
        EXPECT_EQ(out.back(), 0xEE) << room;
        if (room == full.packedLength) {
            EXPECT_EQ(result, BlockPacker::kPacked);
            EXPECT_EQ(Bytes(out.begin(), out.end() - 1), full.packed);
        } else {
            EXPECT_EQ(result, BlockPacker::kRefused) << room;
            // A refusal reports length 0, not a partial count.
            EXPECT_EQ(packedLength, 0) << room;
        }
    }
    // A length beyond the source is refused, not read.
    Bytes out(BlockPacker::MaxPackedBytes(2000));
    int packedLength = -1;
    int peak = 0;
    // 2000 exceeds the 1000-byte source while the output has room for 2000, so only the length
    // check can refuse.
    EXPECT_EQ(BlockPacker::PackQuiet(block, out, 2000, packedLength, 4, peak),
              BlockPacker::kRefused);
    EXPECT_EQ(packedLength, 0);
}

TEST(BlockPacker, PacksUpToTheBlockLimitAndRefusesBeyond) {
    // The buffer holds kMaxBlockBytes + 1 bytes, so the same data serves both the refused call and
    // the accepted one.
    Bytes block(BlockPacker::kMaxBlockBytes + 1);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    Bytes out(BlockPacker::MaxPackedBytes(block.size()));

    int packedLength = -1;
    int peak = 0;
    EXPECT_EQ(BlockPacker::PackQuiet(block, out, block.size(), packedLength, 4, peak),
              BlockPacker::kRefused);
    EXPECT_EQ(packedLength, 0);
    // A refused call may already have written its first three bytes, and those are pinned exactly.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0x07, 0x88, 0x01}));

    testing::internal::CaptureStdout();
    EXPECT_EQ(BlockPacker::Pack(block, out, block.size(), packedLength, 4), BlockPacker::kRefused);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // a refused block prints nothing

    const size_t n = BlockPacker::kMaxBlockBytes;
    // Packing only the first kMaxBlockBytes of the same buffer succeeds and decodes to exactly
    // those bytes.
    ASSERT_EQ(BlockPacker::PackQuiet(block, out, n, packedLength, 4, peak), BlockPacker::kPacked);
    const auto decoded = qrdtest::Unpack(std::span(out).first(static_cast<size_t>(packedLength)));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(std::equal(decoded->bytes.begin(), decoded->bytes.end(), block.begin()));
    EXPECT_EQ(decoded->bytes.size(), n);
}

}  // namespace
