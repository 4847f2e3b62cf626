// The carried content: sizes, the text image's identity block, and the packed
// sizes the directory page of a BT3 unit is built from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "eeprom/BlockPacker.h"
#include "eeprom/EepromContent.h"

namespace {

using qrd::EepromItemId;

struct Expected {
    EepromItemId id;
    const char* name;
    size_t size;
    int programmedBytes;
    int pages;
};

const std::vector<Expected> kExpected = {
    {EepromItemId::TextA, "text-a", 18090, 18090, 142},
    {EepromItemId::TextB, "text-b", 18090, 18090, 142},
    {EepromItemId::Data1Bt4, "data1-bt4", 11340, 11340, 89},
    {EepromItemId::Data2Bt4, "data2-bt4", 12843, 12843, 101},
    {EepromItemId::Data3Bt4, "data3-bt4", 14700, 14700, 115},
    {EepromItemId::Data1Bt3, "data1-bt3", 24189, 18365, 144},
    {EepromItemId::Data2Bt3, "data2-bt3", 12690, 10189, 80},
    {EepromItemId::Data3Bt3, "data3-bt3", 14592, 11663, 92},
    {EepromItemId::Words, "words", 2432, 2432, 19},
};

TEST(EepromContent, ItemsHaveTheirSizesAndPackedSizes) {
    const std::vector<qrd::PayloadItem> items = qrd::EepromPayloadItems();
    ASSERT_EQ(items.size(), kExpected.size());
    for (size_t i = 0; i < kExpected.size(); ++i) {
        const Expected& e = kExpected[i];
        const qrd::PayloadItem& item = items[i];
        SCOPED_TRACE(e.name);
        const auto bytes = qrd::GetEepromItem(e.id);
        EXPECT_EQ(bytes.size(), e.size);
        EXPECT_STREQ(item.name, e.name);
        EXPECT_EQ(item.bytes.data(), bytes.data());
        EXPECT_EQ(item.programmedBytes, e.programmedBytes);
        EXPECT_EQ(item.pages, e.pages);
        EXPECT_EQ(item.standIn, QRD_EXPECT_EEPROM_STAND_IN != 0);
        uint32_t sum = 0;
        for (uint8_t b : bytes) sum += b;
        EXPECT_EQ(item.checksum, static_cast<uint16_t>(sum));
        if (std::string(e.name).rfind("data", 0) == 0) {
            EXPECT_EQ(e.size % 3, 0u);
        }
    }
    // The packed figures come from the packer itself, not from the table.
    const auto data1 = qrd::GetEepromItem(EepromItemId::Data1Bt3);
    std::vector<uint8_t> out(qrd::BlockPacker::MaxPackedBytes(data1.size()));
    int packedLength = 0;
    testing::internal::CaptureStdout();
    qrd::BlockPacker::Pack(data1, out, data1.size(), packedLength, 4);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(packedLength, 18365);
}

std::string TextAt(std::span<const uint8_t> image, size_t offset) {
    return std::string(reinterpret_cast<const char*>(image.data() + offset));
}

TEST(EepromContent, TextImagesCarryTheIdentityBlockAndDifferOnlyInBuildTime) {
    const auto a = qrd::GetEepromItem(EepromItemId::TextA);
    const auto b = qrd::GetEepromItem(EepromItemId::TextB);
    struct Field {
        size_t offset;
        const char* text;
    };
    const Field fields[] = {{117, "Aug 29 2005"},
                            {138, "QRD 20 Version 2.21 "},
                            {159, "d0.11"},
                            {165, ""},
                            {166, "0000"},
                            {171, "KESL"},
                            {176, "QRD 20 Serial Number"},
                            {197, "01234567"},
                            {206, "TOLVEN QRD 20"},
                            {220, "PREAMP / SSP / TUNER"}};
    for (const auto& image : {a, b}) {
        EXPECT_EQ(TextAt(image, 0).size(), 116u);
        for (const Field& f : fields) EXPECT_EQ(TextAt(image, f.offset), f.text) << f.offset;
        EXPECT_EQ(image.back(), 0);
    }
    EXPECT_EQ(TextAt(a, 129), "09:10:53");
    EXPECT_EQ(TextAt(b, 129), "09:11:02");
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i] ? 1 : 0;
    EXPECT_EQ(differing, 3u);  // "0:53" against "1:02" differs in three places
}

}  // namespace
