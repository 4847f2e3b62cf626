// Translation of old 8-byte per-input records into the 13-byte form.
#include <gtest/gtest.h>

#include "settings/InputProcConversion.h"

namespace qrdtest {
namespace {

using qrd::InputProcRecord;
using qrd::OldInputProcRecord;

// Inputs 9 and 0 differ only in bytes 2 and 6 of the expected record. The test therefore pins the
// per-input part of the defaults as well as the conversion.
TEST(InputProcConversion, OldDefaultsOverNewDefaultsGiveTheDocumentedRecords) {
    struct Case {
        int input;
        InputProcRecord expected;
    };
    const Case cases[] = {
        {9, {0x1B, 0x62, 0x01, 0xE2, 0x00, 0x51, 0x00, 0x12, 0x00, 0x0A, 0x01, 0x0C, 0x00}},
        {0, {0x1B, 0x62, 0x05, 0xE2, 0x00, 0x51, 0x02, 0x12, 0x00, 0x0A, 0x01, 0x0C, 0x00}},
    };
    for (const Case& c : cases) {
        // The conversion writes into a record that already holds the new defaults. A field whose
        // old value is unusable is left at that default, as the "keeps default" cases below
        // require.
        InputProcRecord record = qrd::DefaultInputProc(c.input);
        qrd::ConvertOldInputRecord(qrd::DefaultOldInputProc(c.input), record);
        EXPECT_EQ(record, c.expected) << "input " << c.input;
    }
}

// By the test's name, the table length is returned when no entry matches. So (6,1) giving 20 means
// RemapTableAB has 20 entries, and (0,8) giving 19 means RemapTableCD has 19, with (8,0) as its
// last entry.
TEST(InputProcConversion, LookUpReturnsFirstMatchOrTableLength) {
    EXPECT_EQ(qrd::LookUpPair(qrd::RemapTableAB(), 4, 1), 5);
    EXPECT_EQ(qrd::LookUpPair(qrd::RemapTableAB(), 6, 2), 8);
    EXPECT_EQ(qrd::LookUpPair(qrd::RemapTableAB(), 6, 1), 20);
    EXPECT_EQ(qrd::LookUpPair(qrd::RemapTableCD(), 3, 7), 5);
    EXPECT_EQ(qrd::LookUpPair(qrd::RemapTableCD(), 7, 0), 17);
    EXPECT_EQ(qrd::LookUpPair(qrd::RemapTableCD(), 8, 0), 18);
    EXPECT_EQ(qrd::LookUpPair(qrd::RemapTableCD(), 0, 8), 19);
}

// Each case changes bytes of the old defaults of input 0 and looks at one field
// of the record converted over the new defaults of input 0.
TEST(InputProcConversion, FieldRules) {
    // Up to two old bytes are overwritten; then one new byte, masked, is compared with expected.
    struct Case {
        const char* rule;
        int oldByte;
        uint8_t oldValue;
        int oldByte2;  // -1: none
        uint8_t oldValue2;
        int newByte;
        uint8_t mask;
        uint8_t expected;
    };
    // Worked example: 0x52 in old byte 5 has bits 7-6 = 01, so new byte 3 must read 0x40 under
    // mask 0xF0, a high nibble of 4. Likewise 0x60 in old byte 3 has bits 7-5 = 3, and byte 9 must
    // read 5 << 5 = 0xA0 under mask 0xE0.
    const Case cases[] = {
        {"byte 5 bits 7-6 of 3 gives 14 whatever byte 7 holds", 5, 0xD2, 7, 0xD5, 3, 0xF0, 0xE0},
        {"byte 5 bits 7-6 of 1 gives 4", 5, 0x52, -1, 0, 3, 0xF0, 0x40},
        {"byte 5 bits 7-6 of 0 takes byte 7's widened code", 5, 0x12, 7, 0x55, 3, 0xF0, 0x70},
        {"byte 5 bits 7-6 of 0, unusable code keeps default", 5, 0x12, 7, 0xD5, 3, 0xF0, 0x30},
        {"byte 2 low nibble 5 widens to 7", 2, 0x25, -1, 0, 3, 0x0F, 0x07},
        {"byte 2 low nibble 13 keeps default", 2, 0x2D, -1, 0, 3, 0x0F, 0x02},
        {"byte 2 low nibble 14 keeps default", 2, 0x2E, -1, 0, 3, 0x0F, 0x02},
        {"byte 2 low nibble 15 keeps default", 2, 0x2F, -1, 0, 3, 0x0F, 0x02},
        {"byte 2 high nibble 6 with byte 4 bit 0 looks up (8,0)", 2, 0x62, -1, 0, 6, 0x1F, 11},
        {"byte 6 bits 7-6 of 3, byte 4 bit 1 set gives 19", 4, 0xB6, -1, 0, 7, 0x1F, 19},
        {"byte 6 bits 7-6 of 3, byte 4 bit 1 clear gives 18", 4, 0xB4, -1, 0, 7, 0x1F, 18},
        {"byte 6 bits 7-6 of 1 looks up (4, f)", 6, 0x52, 4, 0xB6, 7, 0x1F, 5},
        {"CD look-up finding nothing keeps default", 6, 0xC2, -1, 0, 9, 0x1F, 0x0A},
        {"CD look-up (0,4) gives 7", 6, 0xC2, 4, 0x54, 9, 0x1F, 7},
        {"byte 6 bits 5-3 of 3 gives 16", 6, 0xDA, -1, 0, 9, 0x1F, 16},
        {"byte 6 bits 5-3 of 5 gives 13 in byte 11", 6, 0xEA, -1, 0, 11, 0x1F, 13},
        {"byte 3 bits 7-5 of 3 maps to 5", 3, 0x60, -1, 0, 9, 0xE0, 5 << 5},
        {"byte 3 bits 7-5 of 6 (9 mapped) keeps default", 3, 0xC0, -1, 0, 9, 0xE0, 0},
        {"byte 3 bits 4-2 of 7 (10 mapped) keeps default", 3, 0x1C, -1, 0, 8, 0xE0, 0},
        {"byte 3 bits 4-2 of 4 maps to 7 and looks up (3,7)", 3, 0x10, 6, 0xD0, 8, 0xFF, 0xE5},
        {"byte 6 bits 2-0 of 3 gives 16 and 17", 6, 0xD3, -1, 0, 10, 0x1F, 17},
        {"byte 5 bits 2-0 of 1 gives 1 and 1", 5, 0xD1, -1, 0, 4, 0xF0, 0x10},
        {"byte 5 bits 2-0 of 5 sets byte 10 bits 7-5 to 3", 5, 0xD5, -1, 0, 10, 0xE0, 0x60},
        {"byte 7 low nibble becomes byte 2", 7, 0x2B, -1, 0, 2, 0xFF, 0x0B},
    };
    // Each case starts again from the old and new defaults of input 0, so no change leaks into the
    // next case.
    for (const Case& c : cases) {
        OldInputProcRecord old = qrd::DefaultOldInputProc(0);
        old[c.oldByte] = c.oldValue;
        if (c.oldByte2 >= 0) old[c.oldByte2] = c.oldValue2;
        InputProcRecord record = qrd::DefaultInputProc(0);
        qrd::ConvertOldInputRecord(old, record);
        EXPECT_EQ(record[c.newByte] & c.mask, c.expected) << c.rule;
        // Whatever the old record holds, byte 12 of the result must keep its new default.
        EXPECT_EQ(record[12], qrd::DefaultInputProc(0)[12]) << c.rule;
    }
}

}  // namespace
}  // namespace qrdtest
