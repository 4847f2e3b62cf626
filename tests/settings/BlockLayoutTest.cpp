// Block cursor and block layouts: framing, byte order, versions and bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "RecordBuilder.h"
#include "settings/BlockCursor.h"
#include "settings/InputProcConversion.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsDefaults.h"

namespace qrdtest {
namespace {

using qrd::CBlockCursor;
using qrd::CSettingsModel;

// Holds an old record that the cursor reads and a new record that it writes; Cursor binds both to
// one CBlockCursor, and highByteFirst sets the byte order of words and checksums read from the old
// record.
struct Buffers {
    Record oldRecord{};
    Record newRecord{};
    CBlockCursor Cursor(bool highByteFirst) { return {oldRecord, newRecord, highByteFirst}; }
};

TEST(BlockCursor, WordsAndChecksumsFollowTheRecordsByteOrder) {
    for (bool highFirst : {true, false}) {
        Buffers b;
        b.oldRecord[0x100] = 0x12;
        b.oldRecord[0x101] = 0x34;
        b.oldRecord[0x102] = 0x78;  // 32-bit values are low byte first in every generation
        b.oldRecord[0x103] = 0x56;
        b.oldRecord[0x104] = 0x34;
        b.oldRecord[0x105] = 0x12;
        // The six data bytes sum to 0x015A, so a high-first record stores 01 5A at 0x106 and a
        // low-first record stores 5A 01.
        const uint16_t sum = 0x12 + 0x34 + 0x78 + 0x56 + 0x34 + 0x12;
        b.oldRecord[0x106] = static_cast<uint8_t>(highFirst ? sum >> 8 : sum & 0xFF);
        b.oldRecord[0x107] = static_cast<uint8_t>(highFirst ? sum & 0xFF : sum >> 8);
        CBlockCursor cursor = b.Cursor(highFirst);
        cursor.StartBlock(0x100);
        // The same two bytes 12 34 give 0x1234 or 0x3412 depending only on the cursor's order
        // flag.
        EXPECT_EQ(cursor.GetWord(), highFirst ? 0x1234 : 0x3412);
        EXPECT_EQ(cursor.GetLong(), 0x12345678u);
        EXPECT_TRUE(cursor.CheckChecksum());
        cursor.StartBlock(0x100);
        cursor.SkipBytes(6);
        // Skipping the six data bytes leaves the cursor on the checksum, which matches here in the
        // record's own order.
        EXPECT_TRUE(cursor.CheckChecksumEitherOrder());
        cursor.StartBlock(0x100);
        cursor.SkipBytes(5);  // one byte short: the sum differs
        EXPECT_FALSE(cursor.CheckChecksum());
    }
}

TEST(BlockCursor, WritesLowByteFirstAndSealsWithTheSum) {
    Buffers b;
    CBlockCursor cursor = b.Cursor(true);  // the old record's order does not bind the new one
    cursor.StartBlock(0x20);
    cursor.PutByte(0x0D);
    cursor.PutWord(0xABCD);
    cursor.PutLong(0x01020304);
    // The seal is the sum of the bytes written since StartBlock, 0x0D+0xCD+0xAB+4+3+2+1 = 0x18F,
    // stored low byte first.
    cursor.PutChecksum();
    const std::array<uint8_t, 9> expected = {0x0D, 0xCD, 0xAB, 0x04, 0x03,
                                             0x02, 0x01, 0x8F, 0x01};  // sum 0x018F
    EXPECT_EQ(0, std::memcmp(&b.newRecord[0x20], expected.data(), expected.size()));
}

TEST(BlockCursor, NeverReachesPastEitherRecord) {
    // The records sit inside larger storage so that a stray access would show.
    std::array<uint8_t, qrd::kSettingsRecordBytes + 16> oldStorage{};
    std::array<uint8_t, qrd::kSettingsRecordBytes + 16> newStorage{};
    oldStorage.fill(0x11);
    newStorage.fill(0xEE);
    CBlockCursor cursor(
        std::span<const uint8_t, qrd::kSettingsRecordBytes>(oldStorage.data(),
                                                            qrd::kSettingsRecordBytes),
        std::span<uint8_t, qrd::kSettingsRecordBytes>(newStorage.data(), qrd::kSettingsRecordBytes),
        false);
    // Starting two bytes before the end, GetLong gets only the two 0x11 bytes inside the record;
    // the missing high bytes read as zero and the overrun flag is set.
    cursor.StartBlock(qrd::kSettingsRecordBytes - 2);
    EXPECT_EQ(cursor.GetLong(), 0x00001111u);
    EXPECT_TRUE(cursor.Overrun());
    // Once the block has overrun, neither checksum check can succeed, even if the bytes would
    // happen to match.
    EXPECT_FALSE(cursor.CheckChecksum());
    EXPECT_FALSE(cursor.CheckChecksumEitherOrder());

    cursor.StartBlock(qrd::kSettingsRecordBytes - 1);
    // Only the low byte 0x04 fits in the record's last byte; the other three bytes and the
    // checksum are dropped, so the 0xEE guard bytes stay untouched.
    cursor.PutLong(0x01020304);
    cursor.PutChecksum();
    EXPECT_TRUE(cursor.Overrun());
    EXPECT_EQ(newStorage[qrd::kSettingsRecordBytes - 1], 0x04);
    for (size_t k = qrd::kSettingsRecordBytes; k < newStorage.size(); ++k)
        EXPECT_EQ(newStorage[k], 0xEE) << k;

    // A new block starts clean.
    cursor.StartBlock(0);
    EXPECT_FALSE(cursor.Overrun());
}

// Each case writes the text from unit_id at 0x40 and compares the stored bytes, followed by a
// two-byte seal.
TEST(IdentificationBlock, TextEndsWithOneZeroByteUnlessItFillsEightCharacters) {
    struct Case {
        const char* text;
        std::vector<uint8_t> stored;  // without checksum
    };
    const Case cases[] = {
        {"ABC", {'A', 'B', 'C', 0}},
        {"ABCDEFGH", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        {"AB\nCD", {'A', 'B', 0}},  // a line feed ends the text
        {"", {0}},
    };
    for (const Case& c : cases) {
        Buffers b;
        CSettingsModel model;
        std::memcpy(model.unit_id.data(), c.text, std::strlen(c.text));
        CBlockCursor cursor = b.Cursor(false);
        qrd::WriteIdentificationBlock(cursor, model);
        const size_t n = c.stored.size();
        EXPECT_EQ(0, std::memcmp(&b.newRecord[0x40], c.stored.data(), n)) << c.text;
        EXPECT_TRUE(NewBlockSealed(b.newRecord, 0x40, n)) << c.text;
        // The check starts after the n text bytes and the two checksum bytes; for "ABC", n = 4, so
        // 0x46 to 0x5F must stay zero.
        for (size_t k = 0x40 + n + 2; k < 0x60; ++k) EXPECT_EQ(b.newRecord[k], 0) << c.text;
    }
}

TEST(IdentificationBlock, ChecksumIsAcceptedInEitherByteOrder) {
    for (Order order : {Order::HighFirst, Order::LowFirst}) {
        for (bool oldestGeneration : {true, false}) {
            Buffers b;
            // Six bytes including the terminator are sealed, so the checksum lies at 0x46 and
            // 0x47.
            std::memcpy(&b.oldRecord[0x40], "XY-12\0", 6);
            SealBlock(b.oldRecord, 0x40, 6, order);
            CSettingsModel model;
            // The cursor's generation flag takes both values to show that it does not decide which
            // checksum order the identification block accepts.
            CBlockCursor cursor = b.Cursor(oldestGeneration);
            EXPECT_TRUE(qrd::ReadIdentificationBlock(cursor, model));
            EXPECT_STREQ(reinterpret_cast<const char*>(model.unit_id.data()), "XY-12");
            // Flipping a bit of the checksum's second byte breaks the sum in both byte orders, so
            // the read is refused.
            b.oldRecord[0x47] ^= 0x01;
            EXPECT_FALSE(qrd::ReadIdentificationBlock(cursor, model));
        }
    }
}

TEST(MainBlock, VersionTwelveIs336BytesWithSingleByteInputValues) {
    Buffers b;
    // Version 12 has its checksum at offset 334, so the block spans 336 bytes, and the cursor ends
    // there after the read.
    CBlock block(b.oldRecord, 0x600, 334, 12);
    block.Byte(91, 7).Byte(100, 9);            // input_value[0], [9]
    block.Word(101, 0xFFFB, Order::LowFirst);  // max_volume[0], 10 bytes earlier than in 13
    block.Word(103, 0xFFD8, Order::LowFirst);  // on_volume[0]
    block.Bytes(229, {'N', 'A', 'M', 'E', '1', '2', '3'});  // input_name[0]
    block.Seal(Order::LowFirst);
    CSettingsModel model;
    uint8_t version = 0;
    CBlockCursor cursor = b.Cursor(false);
    EXPECT_TRUE(qrd::ReadMainBlockFields(cursor, model, 0x600, version));
    EXPECT_EQ(version, 12);
    EXPECT_EQ(cursor.Position(), 0x600u + 336);
    EXPECT_EQ(model.input_value[0], 7);
    EXPECT_EQ(model.input_value[9], 9);
    // The stored words 0xFFFB and 0xFFD8 are read as signed values, -5 and -40.
    EXPECT_EQ(model.max_volume[0], -5);
    EXPECT_EQ(model.on_volume[0], -40);
    // Seven name bytes are stored, but the seventh comes back as 0, which leaves "NAME12".
    EXPECT_STREQ(reinterpret_cast<const char*>(model.input_name[0].data()), "NAME12");
}

TEST(MainBlock, VersionAboveThirteenIsUnreadable) {
    Buffers b;
    // The block is sealed correctly, so the refusal comes from the version alone; the version is
    // still reported to the caller.
    CBlock(b.oldRecord, 0x200, 344, 14).Seal(Order::LowFirst);
    CSettingsModel model;
    uint8_t version = 0;
    CBlockCursor cursor = b.Cursor(false);
    EXPECT_FALSE(qrd::ReadMainBlockFields(cursor, model, 0x200, version));
    EXPECT_EQ(version, 14);
}

// Version 11 stores 12 bytes for each input (120 bytes after the version byte); byte 12 of each
// 13-byte record is not stored and comes from that input's default.
TEST(InputProcBlock, VersionElevenTakesByteTwelveFromTheDefaults) {
    Buffers b;
    CBlock block(b.oldRecord, 0xC00, 121, 11);
    for (size_t k = 1; k < 121; ++k) block.Byte(k, 0x44);
    block.Seal(Order::LowFirst);
    CSettingsModel model;
    CBlockCursor cursor = b.Cursor(false);
    ASSERT_TRUE(qrd::ReadInputProcBlock(cursor, model, 0xC00));
    for (int i = 0; i < qrd::kInputCount; ++i) {
        for (int k = 0; k < 12; ++k) EXPECT_EQ(model.input_proc[i][k], 0x44);
        EXPECT_EQ(model.input_proc[i][12], qrd::DefaultInputProc(i)[12]) << i;
    }
    EXPECT_EQ(model.input_proc[8][12], 27);
}

TEST(InputProcBlock, VersionNineIsReadAsOldRecordsAndConverted) {
    Buffers b;
    CBlock block(b.oldRecord, 0xC00, 81, 9);
    for (int i = 0; i < qrd::kInputCount; ++i) {
        const qrd::OldInputProcRecord& old = qrd::DefaultOldInputProc(i);
        // Version 9 stores 8 old-format bytes per input at 1 + 8i; writing the old defaults gives
        // a known converted result.
        for (int k = 0; k < 8; ++k) block.Byte(1 + 8 * i + k, old[k]);
    }
    block.Seal(Order::LowFirst);
    CSettingsModel model;
    // The model starts from the input processing defaults before the read converts the old records
    // over it.
    qrd::ApplyInputProcDefaults(model);
    CBlockCursor cursor = b.Cursor(false);
    ASSERT_TRUE(qrd::ReadInputProcBlock(cursor, model, 0xC00));
    const qrd::InputProcRecord input9 = {0x1B, 0x62, 0x01, 0xE2, 0x00, 0x51, 0x00,
                                         0x12, 0x00, 0x0A, 0x01, 0x0C, 0x00};
    EXPECT_EQ(model.input_proc[9], input9);
}

TEST(LevelBlock, OlderVersionsLackTwoGroupEntriesAndEveryValueIsClamped) {
    Buffers b;
    // Version 2 lays out trims from byte 1, six groups of 18 bytes from byte 15, and tones from
    // byte 123.
    CBlock block(b.oldRecord, 0x140, 132, 2);
    block.Byte(1, 0x7F).Byte(1 + 2, 0xE0);  // trim[0] 127 -> 24, trim[2] -32 -> -20
    for (int g = 0; g < 6; ++g) {
        const size_t group = 15 + 18 * g;
        // Old byte group+11 lands in group_b[g][7]; group_b[g][5] and [6] have no old bytes and
        // must read back as 0.
        block.Byte(group + 11, static_cast<uint8_t>(3 + g));  // group_b[g][7]
        block.Byte(group + 17, 5);                            // group_b[g][13]
    }
    block.Byte(15 + 18 * 4, 0x9C);  // group_a[4][0] = -100 -> -60
    block.Byte(15 + 18 * 5, 5);     // group_a[5][0] = 5 -> 0
    block.Byte(123 + 2, 0xF4);      // tone[2] = -12 -> -10
    block.Seal(Order::LowFirst);
    CSettingsModel model;
    CBlockCursor cursor = b.Cursor(false);
    ASSERT_TRUE(qrd::ReadLevelBlock(cursor, model));
    EXPECT_EQ(model.trim[0].m_value, 24);
    EXPECT_EQ(model.trim[2].m_value, -20);
    EXPECT_EQ(model.group_a[4][0], -60);
    EXPECT_EQ(model.group_a[5][0], 0);
    EXPECT_EQ(model.tone[2].m_value, -10);
    for (int g = 0; g < 6; ++g) {
        EXPECT_EQ(model.group_b[g][5], 0) << g;
        EXPECT_EQ(model.group_b[g][6], 0) << g;
        // Values over each group's limit are clamped: group 5 accepts only 0, so its 8 becomes 0,
        // while groups 0 to 4 keep 3 to 7 under their limit of 20.
        EXPECT_EQ(model.group_b[g][7], std::min(3 + g, g == 5 ? 0 : 20)) << g;
        EXPECT_EQ(model.group_b[g][13], g == 5 ? 0 : 5) << g;
    }
}

}  // namespace
}  // namespace qrdtest
