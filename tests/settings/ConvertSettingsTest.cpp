// Conversion of whole records: defaults, identification rule, generations, old
// layouts, round trip of the new layout and the model that persists across runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "RecordBuilder.h"
#include "SampleRecords.h"
#include "settings/ConvertSettings.h"
#include "settings/InputProcConversion.h"
#include "settings/SettingsModel.h"

namespace qrdtest {
namespace {

using namespace newlayout;
using qrd::CSettingsModel;

Record Convert(const Record& oldRecord) {
    CSettingsModel model;
    Record out{};
    qrd::ConvertSettings(model, oldRecord, out);
    return out;
}

Record Filled(uint8_t value) {
    Record r;
    r.fill(value);
    return r;
}

std::string Text(const Record& r, size_t at, size_t n) {
    return {reinterpret_cast<const char*>(&r[at]), n};
}

int Assignment(const Record& r, size_t main, int input) {
    return r[main + kInputConfig + 2 * input] >> 4;
}
uint8_t Crossover(const Record& r, size_t main, int set, int position) {
    return r[main + kCrossover + 2 * position + set];
}

TEST(ConvertSettings, AllErasedRecordTakesDefaultsEverywhere) {
    const Record out = Convert(Filled(0xFF));
    EXPECT_TRUE(AllBlocksSealed(out));
    EXPECT_TRUE(OutsideBlocksZero(out));
    EXPECT_EQ(Text(out, kIdent, 8), "01234567");
    EXPECT_TRUE(NewBlockSealed(out, kIdent, 8));
    EXPECT_EQ(out[kLock + 1], 0);  // lock_flags
    EXPECT_EQ(out[kLock + 2], 0);  // password_1[0]
    EXPECT_EQ(out[kLock + 6], 0);  // password_2[0]
    EXPECT_EQ(NewWord(out, kSystem + 12), 53);
    EXPECT_EQ(NewWord(out, kSystem + 14), 875);
    EXPECT_EQ(out[kSystem + 20], 0x0F);
    const uint8_t defaultConfig[] = {0x46, 0x50, 0x64, 0xB4, 0x77, 0x8B, 0x94, 0xA4, 0xB5, 0xB4};
    for (size_t main : kMain) {
        for (int i = 0; i < 10; ++i) EXPECT_EQ(out[main + kInputConfig + 2 * i], defaultConfig[i]);
        EXPECT_EQ(Text(out, main + kInputNames, 7), std::string("DVD   \0", 7));
        EXPECT_EQ(Text(out, main + kOutputNames + 3 * 7, 7), std::string("HPHONE\0", 7));
        EXPECT_EQ(NewWord(out, main + kVolumes), 20);       // max_volume[0]
        EXPECT_EQ(NewWord(out, main + kVolumes + 2), -70);  // on_volume[0]
        // Every main block, together with what it owns, was rebuilt from the same defaults.
        EXPECT_EQ(0, std::memcmp(&out[main], &out[0x200], kMainLength + 2));
        EXPECT_EQ(0,
                  std::memcmp(&out[main + kInputProcDistance], &out[0x800], kInputProcLength + 2));
    }
}

TEST(ConvertSettings, AllZeroRecordIsReadAsOldestGenerationBlocks) {
    const Record out = Convert(Filled(0x00));
    EXPECT_TRUE(AllBlocksSealed(out));
    EXPECT_TRUE(OutsideBlocksZero(out));
    // An empty identification text differs from the factory text: a lone 0 and a zero checksum.
    EXPECT_EQ(out[kIdent], 0);
    EXPECT_EQ(IdentificationLength(out), 3u);
    for (size_t main : kMain) {
        for (int p = 0; p < 4; ++p) EXPECT_EQ(Crossover(out, main, 1, p), 80) << p;
        EXPECT_EQ(Crossover(out, main, 1, 4), 40);
        EXPECT_EQ(Crossover(out, main, 0, 4), 80);  // set 0 keeps its defaults
        for (int input : {0, 1, 2, 4, 5, 6, 7}) EXPECT_EQ(Assignment(out, main, input), 0) << input;
        for (int input : {3, 8, 9}) EXPECT_EQ(Assignment(out, main, input), 11) << input;
    }
}

TEST(ConvertSettings, IdentificationRule) {
    struct Case {
        const char* stored;
        bool goodChecksum;
        std::string expected;  // the text bytes at 0x40, terminator included
    };
    const Case cases[] = {
        {"01234567", true, std::string(8, '\0')},
        {"01234567", false, "01234567"},
        {"0123456", true, std::string("0123456\0", 8)},
        {"HELLO", true, std::string("HELLO\0", 6)},
        {"HELLO", false, "01234567"},
    };
    for (const Case& c : cases) {
        Record old = Filled(0xFF);
        const size_t n = std::strlen(c.stored);
        std::memcpy(&old[0x40], c.stored, n);
        if (n < 8) old[0x40 + n] = 0;
        SealBlock(old, 0x40, n < 8 ? n + 1 : 8, Order::HighFirst);
        if (!c.goodChecksum) old[0x40 + (n < 8 ? n + 1 : 8)] ^= 0x80;
        const Record out = Convert(old);
        EXPECT_EQ(Text(out, kIdent, c.expected.size()), c.expected)
            << c.stored << " " << c.goodChecksum;
        if (c.expected[0] == 0) {
            EXPECT_EQ(out[kIdent + 8], 0);
            EXPECT_EQ(out[kIdent + 9], 0);
        }
    }
}

TEST(ConvertSettings, GenerationDecidesByteOrderOfEveryBlock) {
    // An old-layout main block at 0x200 takes the byte order of the record, whatever its
    // own version.
    struct Case {
        uint8_t generationByte;
        uint8_t version;
        Order order;
        size_t length;  // checksum offset
        size_t onVolume;
        size_t maxVolume;
    };
    const Case cases[] = {{5, 3, Order::HighFirst, 336, 99, 113},
                          {6, 3, Order::LowFirst, 336, 99, 113},
                          {6, 5, Order::LowFirst, 378, 103, 117},
                          {0, 5, Order::HighFirst, 378, 103, 117}};
    for (const Case& c : cases) {
        Record old = Filled(0xFF);
        old[0x600] = c.generationByte;
        CBlock block(old, 0x200, c.length, c.version);
        block.Word(c.onVolume, static_cast<uint16_t>(-40), c.order);  // on_volume[0]
        block.Word(c.maxVolume, 0x0102, c.order);                     // max_volume[0]
        block.Seal(c.order);
        const Record out = Convert(old);
        EXPECT_EQ(NewWord(out, 0x200 + kVolumes + 2), -40)
            << int(c.generationByte) << " v" << int(c.version);
        EXPECT_EQ(NewWord(out, 0x200 + kVolumes), 0x0102)
            << int(c.generationByte) << " v" << int(c.version);
    }
}

TEST(ConvertSettings, OldMainBlockLengthAndNamesByVersion) {
    struct Case {
        uint8_t version;
        size_t length;  // checksum offset
        size_t inputNames;
        bool outputNames;
    };
    const Case cases[] = {{0, 335, 159, false}, {1, 335, 159, false}, {2, 336, 159, false},
                          {3, 336, 159, false}, {4, 377, 163, true},  {5, 378, 163, true}};
    for (const Case& c : cases) {
        Record old = Filled(0xFF);
        old[0x600] = 5;
        CBlock block(old, 0x200, c.length, c.version);
        block.Bytes(c.inputNames + 7, {'S', 'E', 'C', 'O', 'N', 'D', '!'});  // input_name[1]
        if (c.outputNames) block.Bytes(c.inputNames + 70, {'Z', 'O', 'N', 'E', 'X', 0, 0});
        block.Seal(Order::HighFirst);
        const Record out = Convert(old);
        EXPECT_EQ(Text(out, 0x200 + kInputNames + 7, 7), std::string("SECOND\0", 7))
            << int(c.version);
        EXPECT_EQ(Text(out, 0x200 + kOutputNames, 5),
                  c.outputNames ? "ZONEX" : std::string("MAIN\0", 5))
            << int(c.version);
    }
}

// Checksum offset of an old-layout main block by version.
size_t OldMainLength(uint8_t version) {
    if (version >= 4) return version == 5 ? 378 : 377;
    return version >= 2 ? 336 : 335;
}

// An oldest-generation record whose current main block (0x600) has the old
// layout; the test fills in fields and seals it.
struct OldMain {
    explicit OldMain(uint8_t version) : block(old, 0x600, OldMainLength(version), version) {}
    Record old = Filled(0xFF);
    CBlock block;
    Record Convert() {
        block.Seal(Order::HighFirst);
        return qrdtest::Convert(old);
    }
};

TEST(ConvertSettings, OldCrossoverCodes) {
    struct Case {
        int position;
        uint8_t code;
        uint8_t hz;
    };
    const Case cases[] = {{0, 11, 80},   {1, 28, 160}, {2, 31, 160}, {3, 0, 25},
                          {0, 0xEB, 80}, {4, 31, 180}, {4, 0, 25},   {4, 0xE3, 40}};
    for (const Case& c : cases) {
        OldMain main(4);
        main.block.Byte(c.position < 4 ? 52 + c.position : 56, c.code);
        const Record out = main.Convert();
        EXPECT_EQ(Crossover(out, 0x600, 1, c.position), c.hz) << c.position << " " << int(c.code);
        EXPECT_EQ(Crossover(out, 0x600, 0, c.position), 80);
    }
}

TEST(ConvertSettings, OldDigitalInputCodes) {
    struct Case {
        int input;
        uint8_t code;
        int assignment;
    };
    const Case cases[] = {{6, 4, 9}, {6, 5, 11}, {6, 2, 2}, {7, 4, 10},
                          {0, 4, 4}, {1, 7, 7},  {5, 4, 8}, {4, 5, 11}};
    const int wordShift[] = {12, 9, 6, -1, 3, 0};
    for (const Case& c : cases) {
        OldMain main(5);
        if (c.input >= 6) {
            main.block.Byte(5, static_cast<uint8_t>(c.code << (c.input == 6 ? 3 : 0)));
        } else {
            main.block.Word(3, static_cast<uint16_t>(c.code << wordShift[c.input]),
                            Order::HighFirst);
        }
        const Record out = main.Convert();
        EXPECT_EQ(Assignment(out, 0x600, c.input), c.assignment) << c.input << " " << int(c.code);
        EXPECT_EQ(Assignment(out, 0x600, 3), 11);  // inputs 3, 8, 9 keep their defaults
    }
}

TEST(ConvertSettings, OldMainBlockFieldConversions) {
    OldMain main(5);
    main.block.Byte(49, 0x83);  // position 0 code 3 (small, flag), position 2 code 8 (unchanged)
    main.block.Byte(51, 0x09);  // position 4 code 9: unchanged
    main.block.Byte(56, 0x20);  // value_flags bit 0: speaker values limited to 320
    main.block.Word(57, 1000, Order::HighFirst);
    main.block.Word(59, static_cast<uint16_t>(-5), Order::HighFirst);
    main.block.Byte(73, 200);    // input_value[0] doubles, modulo 256
    main.block.Byte(154, 0x7F);  // option_a[4] and bits 1-0 of option_a[2]
    main.block.Bytes(163, {'A', 'B', 'C', 'D', 'E', 'F', 'G'});  // input_name[0]
    main.block.Byte(269, 0x1A);                                  // timer 0 mode: w = 3, v = 2
    main.block.Long(272, 14400 * 8 + 240 * 30);                  // timer 0 time[0]: 08:30
    main.block.Byte(377, 0x02);  // input_misc_a bits 1-0, input_misc_b bits 5-4
    const Record out = main.Convert();
    const size_t m = 0x600;
    EXPECT_EQ(out[m + kSpeakerConfig + 0], (0x65 & ~0x03) | 0x01 | 0x08);
    EXPECT_EQ(out[m + kSpeakerConfig + 2], 0x5D & ~0x08);
    EXPECT_EQ(out[m + kSpeakerConfig + 4], 0x21);
    EXPECT_EQ(out[m + 74] & 0x01, 0x01);
    EXPECT_EQ(NewWord(out, m + 75), 320);
    EXPECT_EQ(NewWord(out, m + 77), 0);
    EXPECT_EQ(NewWord(out, m + 91), 144);
    EXPECT_EQ(out[m + 223 + 4], 0x1F);
    EXPECT_EQ(out[m + 223 + 2], 0x03);
    EXPECT_EQ(Text(out, m + kInputNames, 7), std::string("ABCDEF\0", 7));
    EXPECT_EQ(out[m + 127], 0xFA);
    EXPECT_EQ(NewWord(out, m + 128), 0x081E);
    EXPECT_EQ(out[m + 21], 0x02);
    EXPECT_EQ(out[m + 22], 0x20);
}

// Versions 0-3 lack the set-1 crossovers of positions 0-3 and the output names, and
// keep speaker options in other bits.
TEST(ConvertSettings, OldMainBlockShortLayoutFields) {
    for (uint8_t version : {1, 3}) {
        OldMain main(version);
        main.block.Byte(51, 0x80);  // position 4 code 0; speaker_options bit 4
        main.block.Byte(52, 0x2F);  // subwoofer crossover code 15: 190 Hz; value_flags bit 0
        main.block.Word(53, 500, Order::HighFirst);  // speaker_value[0], limited to 320
        main.block.Byte(157, 0x02);                  // bits 3-2 of option_a[6]
        main.block.Byte(158, 0x0B);  // speaker_options bit 3 from bit 0, bits 2-0 from bits 3-1
        main.block.Byte(229, 0x01);  // bit 7 of timer[0].param[2]
        main.block.Byte(230, 0x09);  // timer 0 mode: w = 1, v = 1
        const Record out = main.Convert();
        const size_t m = 0x600;
        for (int p = 0; p < 4; ++p) EXPECT_EQ(Crossover(out, m, 1, p), 80) << p;
        EXPECT_EQ(Crossover(out, m, 1, 4), 190);
        EXPECT_EQ(out[m + 74], 0x01);  // value_flags
        EXPECT_EQ(NewWord(out, m + 75), 320);
        EXPECT_EQ(out[m + 72], 0x80 | 0x10 | 0x08 | 0x05);  // speaker_options
        EXPECT_EQ(out[m + 223 + 6], 0x08);                  // option_a[6]
        EXPECT_EQ(out[m + 127], 0x55);                      // timer[0].mode
        EXPECT_EQ(out[m + 127 + 17 + 2], 0x80);             // timer[0].param[2]
        EXPECT_EQ(Text(out, m + kOutputNames, 5), std::string("MAIN\0", 5));
    }
}

TEST(ConvertSettings, OldPresetsBecomeOffsetsIntoTheirBand) {
    struct Case {
        int entry;
        uint16_t stored;
        uint8_t preset;
    };
    const Case cases[] = {{6, 0x8000 + 1000, 125}, {0, 0xFFFF, 0},   {1, 100, 47}, {2, 200, 118},
                          {7, 2000, 204},          {8, 0x7FFF, 204}, {9, 875, 0},  {23, 900, 25}};
    for (const Case& c : cases) {
        Record old = Filled(0xFF);
        old[0x600] = 5;
        CBlock block(old, 0x7C0, 49, 5);
        block.Word(1 + 2 * c.entry, c.stored, Order::HighFirst);
        block.Seal(Order::HighFirst);
        const Record out = Convert(old);
        const size_t at = c.entry < 6 ? 0x7C0 + 1 + c.entry : 0x7C0 + 7 + 2 * (c.entry - 6);
        EXPECT_EQ(out[at], c.preset) << c.entry;
    }
}

TEST(ConvertSettings, NewLayoutRecordIsWrittenBackUnchanged) {
    const Record record = SampleNewRecord();
    const Record out = Convert(record);
    for (size_t k = 0; k < record.size(); ++k) ASSERT_EQ(out[k], record[k]) << "offset " << k;
}

TEST(ConvertSettings, NewLayoutRepairsAndSystemSelections) {
    std::array<CSettingsModel, 3> models = {SampleModel(0), SampleModel(1), SampleModel(2)};
    qrd::SetInputAssignment(models[2], 0, 13);  // repaired to its own default, 4
    qrd::SetInputAssignment(models[2], 8, 13);  // inputs 3, 8 and 9 are left alone
    models[2].output_select_b[1] = 9;           // only the low nibble is read back
    // Input names get their seventh byte forced to 0; output names are kept as stored.
    models[2].input_name[2] = {'I', 'N', 'P', 'U', 'T', '2', 'X'};
    models[2].output_name[0] = {'L', 'O', 'N', 'G', 'N', 'A', 'M'};
    models[2].output_name[1] = {'Z', '1', 0, 'a', 'b', 'c', 'd'};
    const Record out = Convert(WriteNewRecord(models));
    EXPECT_EQ(Assignment(out, 0x600, 0), 4);
    EXPECT_EQ(Assignment(out, 0x600, 8), 13);
    EXPECT_EQ(out[kSystem + 6 + 1], 0x22);
    struct NameCase {
        size_t at;
        std::string expected;
    };
    const NameCase names[] = {{kInputNames + 2 * 7, std::string("INPUT2\0", 7)},
                              {kOutputNames, "LONGNAM"},
                              {kOutputNames + 7, std::string("Z1\0abcd", 7)}};
    for (const NameCase& c : names) EXPECT_EQ(Text(out, 0x600 + c.at, 7), c.expected) << c.at;
}

TEST(ConvertSettings, OldestGenerationKeepsTrimsAndTonesOfTheOldSystemBlock) {
    Record old = Filled(0x00);
    CBlock block(old, 0x880, 81, 3);
    block.Byte(20, 5).Byte(21, 0xE0).Byte(70, 0xFD).Byte(72, 0x0C);  // trims 5, -32; tones -3, 12
    block.Word(12, 1000, Order::HighFirst);                          // tuner bank 0: clamped to 171
    block.Long(1, 0x0A0B0C0D).Byte(5, 0xFD).Byte(6, 0x97);  // system value, mode 5, selection 7
    block.Byte(11, 0x23);  // tuner option 2; bits 1-0 of option_a[6]
    block.Byte(79, 0xFA);  // system flags: bits 3-0
    block.Byte(80, 0xB6);  // band modes 1-3 of 2, system byte 0x2D
    block.Seal(Order::HighFirst);
    const Record out = Convert(old);
    struct Field {
        size_t at;
        uint8_t expected;
    };
    const Field fields[] = {
        {kSystem + 1, 0x0D},    {kSystem + 4, 0x0A},  {kSystem + 5, 0x05},  {kSystem + 6, 0x77},
        {kSystem + 11, 0x20},   {kSystem + 20, 0x0A}, {kSystem + 21, 0x2D}, {kSystem + 22, 0x2A},
        {0x600 + 223 + 6, 0x03}};  // option_a[6] of the current main block
    for (const Field& f : fields) EXPECT_EQ(out[f.at], f.expected) << "offset " << f.at;
    EXPECT_EQ(static_cast<int8_t>(out[kLevel + 1]), 5);
    EXPECT_EQ(static_cast<int8_t>(out[kLevel + 2]), -24);
    EXPECT_EQ(static_cast<int8_t>(out[kLevel + 135]), -3);
    EXPECT_EQ(static_cast<int8_t>(out[kLevel + 137]), 10);
    EXPECT_EQ(NewWord(out, kSystem + 12), 171);
    EXPECT_TRUE(AllBlocksSealed(out));

    // A damaged old system block gives no trims or tones.
    old[0x880 + 81] ^= 1;
    const Record damaged = Convert(old);
    EXPECT_EQ(damaged[kLevel + 1], 0);
    EXPECT_EQ(damaged[kLevel + 135], 0);
    EXPECT_EQ(NewWord(damaged, kSystem + 12), 53);
}

// The old input processing block at 0x840 fills parts of the old per-input records,
// which are converted only when its checksum matches.
TEST(ConvertSettings, OldInputProcessingBlockByVersion) {
    struct Case {
        uint8_t version;
        size_t entryBytes;
        bool goodChecksum;
        qrd::InputProcRecord input0;  // the new record of input 0, worked out by hand
    };
    // Input 0 starts from the old defaults 1B 62 22 00 B4 D2 D2 25. The block sets old byte 1
    // to 0x72 (0x75 with four-byte entries, whose byte 0 is 0x30) and byte 2 to 0x2B; its low
    // nibble 11 widens to 13 in new byte 3. Old bytes 3 to 7 as defaulted (the top two bits
    // of bytes 5 and 6 are 3; s = u = d = 2; r = 8, which the CD table lacks) make new bytes
    // 2 to 12 05 ED 00 51 02 12 00 0A 01 0C 00.
    constexpr qrd::InputProcRecord kFourByte = {0x30, 0x75, 0x05, 0xED, 0x00, 0x51, 0x02,
                                                0x12, 0x00, 0x0A, 0x01, 0x0C, 0x00};
    constexpr qrd::InputProcRecord kTwoByte = {0x1B, 0x72, 0x05, 0xED, 0x00, 0x51, 0x02,
                                               0x12, 0x00, 0x0A, 0x01, 0x0C, 0x00};
    // A bad checksum leaves the new defaults.
    constexpr qrd::InputProcRecord kDefaults = {0x1B, 0x62, 0x05, 0x32, 0x00, 0x51, 0x02,
                                                0x04, 0x01, 0x0A, 0x01, 0x0C, 0x00};
    const Case cases[] = {{5, 4, true, kFourByte},
                          {4, 4, true, kFourByte},
                          {3, 2, true, kTwoByte},
                          {0, 2, true, kTwoByte},
                          {5, 4, false, kDefaults}};
    for (const Case& c : cases) {
        Record old = Filled(0x00);
        CBlock block(old, 0x840, 1 + 10 * c.entryBytes, c.version);
        for (size_t i = 0; i < 10; ++i) {
            // Bits 1-0: old byte 1 bits 4-3 (2); bits 5-2: old byte 2 bits 3-0 (11).
            const size_t at = 1 + i * c.entryBytes;
            block.Byte(at, static_cast<uint8_t>(0xC0 | 11 << 2 | 2)).Byte(at + 1, 0xFF);
            if (c.entryBytes == 4)
                block.Byte(at + 2, static_cast<uint8_t>(0x30 + i)).Byte(at + 3, 0xFD);
        }
        block.Seal(Order::HighFirst);
        if (!c.goodChecksum) old[0x840 + 1 + 10 * c.entryBytes] ^= 0x01;
        const Record out = Convert(old);
        for (int i = 0; i < 10; ++i) {
            qrd::OldInputProcRecord stored = qrd::DefaultOldInputProc(i);
            stored[1] = static_cast<uint8_t>((stored[1] & ~0x18) | 2 << 3);
            stored[2] = static_cast<uint8_t>((stored[2] & ~0x0F) | 11);
            if (c.entryBytes == 4) {
                stored[0] = static_cast<uint8_t>(0x30 + i);
                stored[1] = static_cast<uint8_t>((stored[1] & ~0x07) | 5);
            }
            qrd::InputProcRecord expected = qrd::DefaultInputProc(i);
            if (c.goodChecksum) qrd::ConvertOldInputRecord(stored, expected);
            for (size_t main : kMain) {
                const uint8_t* record = &out[main + kInputProcDistance + 1 + 13 * i];
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), record))
                    << "version " << int(c.version) << " input " << i << " main " << main;
                if (i == 0) {
                    EXPECT_TRUE(std::equal(c.input0.begin(), c.input0.end(), record))
                        << "version " << int(c.version) << " main " << main;
                }
            }
        }
    }
}

// The model lives for the whole run: values a conversion keeps rather than sets
// come from the conversion before it.
TEST(ConvertSettings, ModelPersistsBetweenConversions) {
    std::array<CSettingsModel, 3> models = {SampleModel(0), SampleModel(1), SampleModel(2)};
    models[2].band_mode[0] = 2;
    models[2].preset[0] = 150;  // above the AM band: the preset defaults clamp it to 118
    models[2].preset[6] = 250;  // above the FM band: 204
    const Record first = WriteNewRecord(models);

    Record second = first;
    second[0x5C0 + 3] ^= 0x01;     // preset block of the main block at 0x400 damaged
    second[kSystem + 23] ^= 0x01;  // system block damaged: system defaults
    second[kLock + 1] = 0x10;      // another lock flag
    SealBlock(second, kLock, kLockLength, Order::LowFirst);

    CSettingsModel fresh;
    Record alone{};
    qrd::ConvertSettings(fresh, second, alone);

    CSettingsModel run;
    Record out{};
    qrd::ConvertSettings(run, first, out);
    qrd::ConvertSettings(run, second, out);

    // Presets: the block converted before (0x600 of the first record) stands in.
    for (int i = 0; i < 24; ++i) {
        const size_t at = i < 6 ? 1 + i : 7 + 2 * (i - 6);
        const int clamped = std::min<int>(models[2].preset[i], qrd::IsAmPreset(i) ? 118 : 204);
        EXPECT_EQ(out[0x5C0 + at], clamped) << i;
        EXPECT_EQ(alone[0x5C0 + at], 0) << i;
    }
    // band_mode[0] survives the system defaults.
    EXPECT_EQ(out[kSystem + 22] >> 6, 2);
    EXPECT_EQ(alone[kSystem + 22] >> 6, 0);
    // Lock flags other than bit 0 accumulate: 0x05 from the first run, 0x10 now (bit 0 kept as
    // read).
    EXPECT_EQ(out[kLock + 1], 0x14);
    EXPECT_EQ(alone[kLock + 1], 0x10);
    // Everything else matches a conversion with a fresh model.
    for (size_t k = 0x200; k < 0xC00; ++k) {
        if (k >= 0x5C0 && k < 0x5C0 + kPresetLength + 2) continue;
        ASSERT_EQ(out[k], alone[k]) << "offset " << k;
    }
}

}  // namespace
}  // namespace qrdtest
