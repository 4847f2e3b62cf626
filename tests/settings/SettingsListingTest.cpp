// The listing that show-settings prints.
#include <gtest/gtest.h>

#include <string>

#include "RecordBuilder.h"
#include "SampleRecords.h"
#include "settings/ConvertSettings.h"
#include "settings/SettingsListing.h"

namespace qrdtest {
namespace {

// Returns true when part occurs anywhere in text, so each check ignores whatever the listing
// prints around it.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Flipping byte 0x40A breaks only the main block at 0x400, so the block at 0x200 must still read
// ok. The expected lines include the column padding of the block table.
TEST(SettingsListing, NewLayoutRecordShowsBlocksAndValues) {
    Record record = SampleNewRecord();
    record[0x400 + 10] ^= 0x01;  // damage the main block at 0x400
    const std::string text = qrd::DescribeSettings(record);
    EXPECT_TRUE(Has(text, "later generation")) << text;
    EXPECT_TRUE(Has(text, "Lock block               0x010  version  13  checksum ok"));
    EXPECT_TRUE(Has(text, "password 1 set, password 2 empty"));
    EXPECT_FALSE(Has(text, "Kq7v"));  // passwords are not shown
    EXPECT_TRUE(Has(text, "unit id \"UNIT42\""));
    EXPECT_TRUE(Has(text, "tuner banks: 1000 kHz, 90.0 MHz, 100.0 MHz, 107.9 MHz"));
    EXPECT_TRUE(Has(text, "Main block               0x200  version  13  checksum ok"));
    EXPECT_TRUE(Has(text, "Main block               0x400  version  13  checksum MISMATCH"));
    EXPECT_TRUE(Has(text, "input 0 DVD    name \"In0-00\"  digital input RCA DVD (4)"));
    EXPECT_TRUE(Has(text, "input 3 FM/AM  name \"In2-03\"  digital input None (11)"));
    EXPECT_TRUE(Has(text, "output 0 MAIN   name \"OUT0\"  turn-on volume -60  maximum volume 10"));
    EXPECT_TRUE(Has(text, "speaker set 0: fronts large 60 Hz, centre small 70 Hz"));
    EXPECT_TRUE(Has(text, " Preset block            0x7C0  version  13  checksum ok"));
    EXPECT_TRUE(Has(text, "AM presets: 530 kHz 600 kHz"));
    EXPECT_TRUE(Has(text, " Input processing block  0xC00  version  13  checksum ok"));
}

TEST(SettingsListing, ErasedAndOldestRecords) {
    Record erased;
    erased.fill(0xFF);
    // With every byte 0xFF, the lock block's version reads 255 and is not accepted, and the
    // identification block's stored checksum disagrees with its bytes.
    const std::string text = qrd::DescribeSettings(erased);
    EXPECT_TRUE(Has(text, "Lock block               0x010  version 255  not accepted")) << text;
    EXPECT_TRUE(Has(text, "Identification block     0x040  checksum MISMATCH"));

    // An all-zero record counts as the oldest generation, since its version byte at 0x600 is 0.
    // Every stored checksum and every byte sum is also 0, so each old-layout block reads ok.
    const std::string old = qrd::DescribeSettings(Record{});
    EXPECT_TRUE(Has(old, "oldest generation")) << old;
    EXPECT_TRUE(Has(old, "Old system block         0x880  version   0  checksum ok"));
    EXPECT_TRUE(Has(old, "Main block (old layout)  0x600  version   0  checksum ok"));
    EXPECT_TRUE(Has(old, "speaker set 1: fronts none 80 Hz"));
    EXPECT_TRUE(Has(old, "subwoofer none 40 Hz"));
    EXPECT_TRUE(Has(old, "Old input processing     0x840  version   0  checksum ok"));
}

}  // namespace
}  // namespace qrdtest
