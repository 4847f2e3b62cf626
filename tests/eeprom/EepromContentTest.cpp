// The carried content against what its bytes hold: the listing's figures worked out
// here, the packed images decoded back by the format's own decoder, and each board's set
// fitting the EEPROM below its directory page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/PackedFormat.h"
#include "eeprom/BlockPacker.h"
#include "eeprom/EepromContent.h"
#include "eeprom/EepromContentTable.h"
#include "sim/SimMemories.h"

namespace {

using qrd::EepromItemId;

constexpr int kPageBytes = static_cast<int>(qrdsim::kEepromPageBytes);

int PagesFor(int bytes) { return (bytes + kPageBytes - 1) / kPageBytes; }

// The packer's output for the installer's level.
std::vector<uint8_t> Packed(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out(qrd::BlockPacker::MaxPackedBytes(bytes.size()));
    int length = 0;
    int peakMem = 0;
    qrd::BlockPacker::PackQuiet(bytes, out, bytes.size(), length, qrd::BlockPacker::kInstallerLevel,
                                peakMem);
    out.resize(static_cast<size_t>(length));
    return out;
}

TEST(EepromContent, ListingTellsWhatTheBytesHoldAndPackedItemsDecodeBack) {
    const std::vector<qrd::PayloadItem> items = qrd::EepromPayloadItems();
    ASSERT_EQ(items.size(), qrd::kEepromItemTable.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const qrd::EepromItemEntry& entry = qrd::kEepromItemTable[i];
        const qrd::PayloadItem& item = items[i];
        const auto bytes = qrd::GetEepromItem(entry.id);
        SCOPED_TRACE(entry.name);
        EXPECT_STREQ(item.name, entry.name);
        EXPECT_EQ(item.bytes.data(), bytes.data());
        EXPECT_EQ(item.bytes.size(), bytes.size());
        EXPECT_EQ(item.standIn, QRD_EXPECT_EEPROM_STAND_IN != 0);
        uint16_t sum = 0;
        for (uint8_t b : bytes) sum = static_cast<uint16_t>(sum + b);
        EXPECT_EQ(item.checksum, sum);

        int programmed = static_cast<int>(bytes.size());
        if (entry.packed) {
            const std::vector<uint8_t> packed = Packed(bytes);
            const auto unpacked = qrdtest::Unpack(packed);
            ASSERT_TRUE(unpacked.has_value());
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), unpacked->bytes.begin(),
                                   unpacked->bytes.end()));
            EXPECT_TRUE(unpacked->paddingZero);
            EXPECT_LT(packed.size(), bytes.size());  // packing is what makes the set fit
            programmed = static_cast<int>(packed.size());
        }
        EXPECT_EQ(item.programmedBytes, programmed);
        EXPECT_EQ(item.pages, PagesFor(programmed));
    }
}

// The data images hold whole 24-bit DSP words; each board's set, with the empty fourth
// entry and the word image, fits below the directory page.
TEST(EepromContent, EachBoardsSetFitsTheEepromBelowItsDirectory) {
    const std::vector<qrd::PayloadItem> items = qrd::EepromPayloadItems();
    for (const qrd::EepromContentSet* set : {&qrd::kContentBt4, &qrd::kContentBt3}) {
        SCOPED_TRACE(set->boardTag);
        int pages = items[static_cast<size_t>(set->text)].pages;
        for (EepromItemId id : set->data) {
            const qrd::PayloadItem& item = items[static_cast<size_t>(id)];
            EXPECT_EQ(item.bytes.size() % 3, 0u) << item.name;
            EXPECT_EQ(qrd::kEepromItemTable[static_cast<size_t>(id)].packed, set->packData);
            pages += item.pages;
        }
        pages += PagesFor(static_cast<int>(qrd::kEmptyEntry.size()));
        pages += items[static_cast<size_t>(EepromItemId::Words)].pages;
        EXPECT_LE(pages, static_cast<int>(qrdsim::kEepromPages) - 1);
    }
}

// The two text images: strings, the code version the unit will report among their
// identity, and the same texts but for a few bytes of their identity block.
TEST(EepromContent, TextImagesNameTheCarriedVersionAndDifferOnlyInTheirIdentity) {
    const auto a = qrd::GetEepromItem(EepromItemId::TextA);
    const auto b = qrd::GetEepromItem(EepromItemId::TextB);
    const std::string version = std::string("QRD 20 Version ") + qrdsim::kCurrentAppVersion;
    constexpr size_t kIdentityBytes = 256;
    for (const auto& image : {a, b}) {
        ASSERT_GT(image.size(), kIdentityBytes);
        EXPECT_EQ(image.back(), 0);
        const std::string identity(reinterpret_cast<const char*>(image.data()), kIdentityBytes);
        EXPECT_NE(identity.find(version), std::string::npos)
            << "no \"" << version << "\" in the identity block";
    }
    ASSERT_EQ(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        ++differing;
        EXPECT_LT(i, kIdentityBytes) << "byte " << i;
    }
    EXPECT_GT(differing, 0u);
}

}  // namespace
