// The carried images against what their bytes hold, the rule that picks one, and the two
// values derived from an image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "flash/FlashChecksum.h"
#include "flash/FlashImageTable.h"
#include "flash/FlashPayload.h"
#include "sim/SimMemories.h"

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
    constexpr auto kEeprog = qrd::FlashImageKind::EepromProgrammer;
    constexpr auto kMain = qrd::FlashImageKind::MainCode;
    struct Case {
        qrd::FlashImageKind kind;
        int model, loader, board;
        FlashImageId expected;
    };
    const Case cases[] = {
        {kEeprog, 1, 201, 6, FlashImageId::EeprogBt4},
        {kEeprog, 1, 201, 5, FlashImageId::EeprogBt3},
        {kEeprog, 1, 201, 3, FlashImageId::EeprogBt3},
        {kEeprog, 4, 0, 0, FlashImageId::EeprogBt3},
        {kMain, 1, 200, 5, FlashImageId::MainBt3},
        {kMain, 1, 300, 5, FlashImageId::MainBt3},
        {kMain, 1, 199, 5, FlashImageId::Main},
        {kMain, 1, 201, 6, FlashImageId::Main},
        {kMain, 0, 201, 5, FlashImageId::Main},
        {kMain, 2, 201, 5, FlashImageId::Main},
        {kMain, 3, 201, 5, FlashImageId::Main},
        {kMain, 4, 201, 5, FlashImageId::Main},
    };
    for (const Case& c : cases) {
        const qrd::CUnitIdentity unit =
            qrd::CUnitIdentity().SetModel(c.model).SetLoaderVersion(c.loader).SetDspBoard(c.board);
        EXPECT_EQ(qrd::SelectFlashImage(unit, c.kind).data(), qrd::GetFlashImage(c.expected).data())
            << "programmer " << (c.kind == kEeprog) << " model " << c.model << " loader "
            << c.loader << " board " << c.board;
    }
}

// The length and sum of an image as the unit's loader sees it, worked out here from the
// bytes: the programmed words run to the page holding the last word that is not erased.
struct Measured {
    int lastWordInUse = -1;
    int pages = 0;
    uint16_t checksum = 0;
};
Measured Measure(qrd::FlashImage image) {
    Measured m;
    for (size_t b = 0; b < image.size(); ++b) {
        m.checksum = static_cast<uint16_t>(m.checksum + image[b]);
        if (image[b] != 0xFF) m.lastWordInUse = static_cast<int>(b / 2);
    }
    const int pageWords = static_cast<int>(qrdsim::kFlashPageWords);
    m.pages = std::max(1, (m.lastWordInUse + pageWords) / pageWords);
    return m;
}

TEST(CarriedImages, TableAndListingTellWhatTheBytesHold) {
    const std::vector<qrd::PayloadItem> items = qrd::FlashPayloadItems();
    ASSERT_EQ(items.size(), qrd::kFlashImageTable.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const qrd::FlashImageEntry& entry = qrd::kFlashImageTable[i];
        const qrd::PayloadItem& item = items[i];
        const qrd::FlashImage image = qrd::GetFlashImage(entry.id);
        SCOPED_TRACE(entry.name);
        // A whole flash of the unit, listed under the table's name.
        EXPECT_EQ(image.size(), qrdsim::kFlashBytes);
        EXPECT_STREQ(item.name, entry.name);
        EXPECT_EQ(item.bytes.data(), image.data());
        EXPECT_EQ(item.standIn, QRD_EXPECT_FLASH_STAND_IN != 0);

        const Measured m = Measure(image);
        EXPECT_EQ(entry.lastWordInUse, m.lastWordInUse);
        EXPECT_EQ(entry.pages, m.pages);
        EXPECT_EQ(entry.checksum, m.checksum);
        EXPECT_EQ(item.pages, m.pages);
        EXPECT_EQ(item.programmedBytes, m.pages * static_cast<int>(2 * qrdsim::kFlashPageWords));
        EXPECT_EQ(item.checksum, m.checksum);
        EXPECT_EQ(qrd::ProgrammedWords(image), m.pages * static_cast<int>(qrdsim::kFlashPageWords));

        // Vector table: 24 entries, each a JMP or two RETI.
        for (int e = 0; e < 24; ++e) {
            const uint16_t first = qrd::ImageWord(image, 2 * e);
            const uint16_t second = qrd::ImageWord(image, 2 * e + 1);
            EXPECT_TRUE(first == 0x940C || (first == 0x9518 && second == 0x9518)) << "entry " << e;
        }
    }
    // Four different files: no image stands in for another.
    for (size_t a = 0; a < items.size(); ++a)
        for (size_t b = a + 1; b < items.size(); ++b)
            EXPECT_FALSE(
                std::equal(items[a].bytes.begin(), items[a].bytes.end(), items[b].bytes.begin()))
                << items[a].name << " and " << items[b].name;
}

// An EEPROM programmer is recognised by its banner and answers the checksum query with
// its label; the two boards' programmers are one code with their own banner and stamp.
TEST(CarriedImages, EepromProgrammersCarryTheBannerOfTheirBoard) {
    const qrd::FlashImage bt3 = qrd::GetFlashImage(FlashImageId::EeprogBt3);
    const qrd::FlashImage bt4 = qrd::GetFlashImage(FlashImageId::EeprogBt4);
    struct Case {
        qrd::FlashImage image;
        const char* board;
        const char* otherBoard;
    };
    for (const Case& c : {Case{bt3, "BT3", "BT4"}, Case{bt4, "BT4", "BT3"}}) {
        SCOPED_TRACE(c.board);
        const std::string banner = qrdsim::ReadBanner({c.image.begin(), c.image.end()});
        EXPECT_EQ(banner.rfind("QRD 20 EEPROM Prog", 0), 0u) << banner;
        EXPECT_NE(banner.find(c.board), std::string::npos) << banner;
        EXPECT_EQ(banner.find(c.otherBoard), std::string::npos) << banner;
        constexpr std::string_view kLabel = "Checksum:";
        const auto at = std::search(c.image.begin(), c.image.end(), kLabel.begin(), kLabel.end());
        ASSERT_NE(at, c.image.end());
        const std::string reply(reinterpret_cast<const char*>(&*at));
        EXPECT_TRUE(qrd::ParseChecksumReply(reply).hasLabel) << reply;
    }
    // Every byte in which they differ lies in the text before and in the banner.
    const size_t textEnd = qrdsim::kBannerOffset + qrdsim::kBannerMaxLength;
    size_t differing = 0;
    for (size_t i = 0; i < bt3.size(); ++i) {
        if (bt3[i] == bt4[i]) continue;
        ++differing;
        EXPECT_LT(i, textEnd) << "byte " << i;
    }
    EXPECT_GT(differing, 0u);
}

}  // namespace
