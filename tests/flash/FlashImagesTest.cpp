// The carried images, the rule that picks one, and the two values derived from an image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "ScriptedUnit.h"
#include "flash/FlashImageTable.h"
#include "flash/FlashPayload.h"

namespace {

using qrd::FlashImageId;

std::vector<uint8_t> Erased() { return std::vector<uint8_t>(qrd::kFlashImageBytes, 0xFF); }
qrd::FlashImage View(const std::vector<uint8_t>& bytes) {
    return qrd::FlashImage(bytes.data(), qrd::kFlashImageBytes);
}

TEST(FlashImageRules, ProgrammedLengthCutsOnlyTheTrailingErasedRun) {
    struct Case {
        const char* what;
        int word;        // word to set, -1 for none
        uint16_t value;  // its value
        int inner;       // an inner 0xFFFF word below it, -1 for none
        int words;       // expected programmed length
    };
    const Case cases[] = {
        {"all erased: one page", -1, 0, -1, 128},
        {"word 0 used", 0, 0x0000, -1, 128},
        {"last word of page 0", 127, 0x1234, -1, 128},
        {"first word of page 1", 128, 0x1234, -1, 256},
        {"0x00FF is in use", 300, 0x00FF, -1, 384},
        {"0xFF00 is in use", 300, 0xFF00, -1, 384},
        {"inner 0xFFFF does not end the range", 1000, 0x9508, 500, 1024},
        {"very last word", 65535, 0x0001, -1, 65536},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = Erased();
        if (c.word >= 0) {
            image[2 * c.word] = c.value & 0xFF;
            image[2 * c.word + 1] = c.value >> 8;
        }
        for (int w = 0; c.inner >= 0 && w < c.word; ++w) {
            if (w != c.inner) image[2 * w] = 0x00;
        }
        EXPECT_EQ(qrd::ProgrammedWords(View(image)), c.words) << c.what;
    }
}

TEST(FlashImageRules, ChecksumIsTheSixteenBitSumOfAllBytes) {
    std::vector<uint8_t> image = Erased();
    EXPECT_EQ(qrd::ImageChecksum(View(image)), (131072u * 0xFF) & 0xFFFF);  // fill included
    image[0] = 0x00;
    image[131071] = 0x01;
    EXPECT_EQ(qrd::ImageChecksum(View(image)), (131070u * 0xFF + 1) & 0xFFFF);
}

TEST(FlashImageRules, SelectionFollowsFlagModelLoaderAndBoard) {
    struct Case {
        int eeProgrammer, model, loader, board;
        FlashImageId expected;
    };
    const Case cases[] = {
        {1, 1, 201, 6, FlashImageId::EeprogBt4}, {1, 1, 201, 5, FlashImageId::EeprogBt3},
        {1, 1, 201, 3, FlashImageId::EeprogBt3}, {1, 4, 0, 0, FlashImageId::EeprogBt3},
        {0, 1, 200, 5, FlashImageId::MainBt3},   {0, 1, 300, 5, FlashImageId::MainBt3},
        {0, 1, 199, 5, FlashImageId::Main},      {0, 1, 201, 6, FlashImageId::Main},
        {0, 0, 201, 5, FlashImageId::Main},      {0, 2, 201, 5, FlashImageId::Main},
        {0, 3, 201, 5, FlashImageId::Main},      {0, 4, 201, 5, FlashImageId::Main},
    };
    for (const Case& c : cases) {
        const qrd::CUnitIdentity unit =
            qrd::CUnitIdentity().SetModel(c.model).SetLoaderVersion(c.loader).SetDspBoard(c.board);
        EXPECT_EQ(qrd::SelectFlashImage(unit, c.eeProgrammer).data(),
                  qrd::GetFlashImage(c.expected).data())
            << "flag " << c.eeProgrammer << " model " << c.model << " loader " << c.loader
            << " board " << c.board;
    }
}

TEST(CarriedImages, MatchTheImageTable) {
    for (const qrd::FlashImageEntry& entry : qrd::kFlashImageTable) {
        const qrd::FlashImage image = qrd::GetFlashImage(entry.id);
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(qrd::ProgrammedWords(image), entry.pages * 128);
        EXPECT_EQ(qrd::ImageChecksum(image), entry.checksum);
        EXPECT_NE(qrd::ImageWord(image, entry.lastWordInUse), 0xFFFF);
        for (int w = entry.lastWordInUse + 1; w < qrd::kFlashImageWords; ++w) {
            ASSERT_EQ(qrd::ImageWord(image, w), 0xFFFF) << "word " << w;
        }
        // Vector table: 24 entries, each a JMP or two RETI.
        for (int e = 0; e < 24; ++e) {
            const uint16_t first = qrd::ImageWord(image, 2 * e);
            const uint16_t second = qrd::ImageWord(image, 2 * e + 1);
            EXPECT_TRUE(first == 0x940C || (first == 0x9518 && second == 0x9518)) << "entry " << e;
        }
    }
}

TEST(CarriedImages, EepromProgrammersCarryTheirStampsAndDifferInThreeBytes) {
    const qrd::FlashImage bt3 = qrd::GetFlashImage(FlashImageId::EeprogBt3);
    const qrd::FlashImage bt4 = qrd::GetFlashImage(FlashImageId::EeprogBt4);
    auto textAt = [](qrd::FlashImage image, size_t offset) {
        return std::string(reinterpret_cast<const char*>(image.data() + offset));
    };
    EXPECT_EQ(textAt(bt3, 0xF7), "Oct 23 2003");
    EXPECT_EQ(textAt(bt4, 0xF7), "Oct 23 2003");
    EXPECT_EQ(textAt(bt3, 0x103), "11:28:14");
    EXPECT_EQ(textAt(bt4, 0x103), "11:29:19");
    EXPECT_EQ(textAt(bt3, 0x10C), "QRD 20 EEPROM Prog BT3 v0.90");
    EXPECT_EQ(textAt(bt4, 0x10C), "QRD 20 EEPROM Prog BT4 v0.90");
    constexpr std::string_view kLabel = "Checksum:";
    for (qrd::FlashImage image : {bt3, bt4}) {
        EXPECT_NE(std::search(image.begin(), image.end(), kLabel.begin(), kLabel.end()),
                  image.end());
    }
    int differing = 0;
    for (size_t i = 0; i < bt3.size(); ++i) differing += bt3[i] != bt4[i] ? 1 : 0;
    EXPECT_EQ(differing, 3);
}

TEST(CarriedImages, PayloadItemsDescribeTheEmbeddedBlocks) {
    const std::vector<qrd::PayloadItem> items = qrd::FlashPayloadItems();
    ASSERT_EQ(items.size(), 4u);
    const char* names[] = {"main", "main-bt3", "eeprog-bt3", "eeprog-bt4"};
    const int pages[] = {466, 483, 51, 51};
    const uint16_t sums[] = {0xED3F, 0x36F5, 0x7782, 0x7789};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_STREQ(items[i].name, names[i]);
        EXPECT_EQ(items[i].pages, pages[i]);
        EXPECT_EQ(items[i].programmedBytes, pages[i] * 256);
        EXPECT_EQ(items[i].checksum, sums[i]);
        EXPECT_EQ(items[i].bytes.size(), 131072u);
        EXPECT_EQ(items[i].standIn, QRD_EXPECT_FLASH_STAND_IN != 0);
    }
}

}  // namespace
