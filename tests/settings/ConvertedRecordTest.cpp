// Which records are taken as already in the new layout (and so never converted again).
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "RecordBuilder.h"
#include "SampleRecords.h"
#include "settings/ConvertSettings.h"
#include "settings/SettingsModel.h"
#include "sim/SampleRecords.h"

namespace qrdtest {
namespace {

// Copies exactly record.size() bytes into a zeroed Record. copy_n does not check the end of the
// vector, so the vector must hold at least that many bytes.
Record FromVector(const std::vector<uint8_t>& bytes) {
    Record record{};
    std::copy_n(bytes.begin(), record.size(), record.begin());
    return record;
}

// Builds a fresh model on each call, so nothing read from one record carries into the next
// conversion. The output record starts all zero.
Record Convert(const Record& oldRecord) {
    qrd::CSettingsModel model;
    Record out{};
    qrd::ConvertSettings(model, oldRecord, out);
    return out;
}

// Records written straight in the new layout count as converted. The two older generations count
// as converted only after one pass through ConvertSettings.
TEST(ConvertedRecord, WhatTheConversionWritesIsTakenAsConverted) {
    EXPECT_TRUE(qrd::IsConvertedRecord(SampleNewRecord()));
    EXPECT_TRUE(qrd::IsConvertedRecord(FromVector(qrdsim::MakeCurrentRecord())));
    for (const Record& old : {FromVector(qrdsim::MakeOldestGenerationRecord()),
                              FromVector(qrdsim::MakeLaterGenerationRecord())}) {
        EXPECT_FALSE(qrd::IsConvertedRecord(old));
        EXPECT_TRUE(qrd::IsConvertedRecord(Convert(old)));
    }
    // An all-0xFF record has no block the check accepts. Converting it must still yield a record
    // that does.
    Record erased;
    erased.fill(0xFF);
    EXPECT_FALSE(qrd::IsConvertedRecord(erased));
    EXPECT_TRUE(qrd::IsConvertedRecord(Convert(erased)));
}

// One case per block of the new layout: a name for the test output, and the offset of the block's
// first byte.
struct BlockCase {
    const char* name;
    size_t offset;  // the block's version byte
};
// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class ConvertedRecordBlocks : public ::testing::TestWithParam<BlockCase> {};

// Each fault goes into its own copy of the converted record, so each EXPECT sees exactly one block
// out of line.
TEST_P(ConvertedRecordBlocks, OneBlockOutOfLineMakesTheRecordUnconverted) {
    const Record converted = Convert(FromVector(qrdsim::MakeLaterGenerationRecord()));
    ASSERT_TRUE(qrd::IsConvertedRecord(converted));
    Record damaged = converted;
    damaged[GetParam().offset + 1] ^= 0x01;  // its checksum no longer matches
    EXPECT_FALSE(qrd::IsConvertedRecord(damaged));
    Record older = converted;
    older[GetParam().offset] = 2;  // a version the conversion never writes
    EXPECT_FALSE(qrd::IsConvertedRecord(older));
}

// These offsets match newlayout: presets sit at main + 0x1C0 (0x3C0, 0x7C0) and input processing
// at main + 0x600 (0x800, 0xC00). The name generator turns each case name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertedRecordBlocks,
                         ::testing::Values(BlockCase{"Lock", 0x010}, BlockCase{"System", 0x060},
                                           BlockCase{"Level", 0x140}, BlockCase{"Main200", 0x200},
                                           BlockCase{"Main400", 0x400}, BlockCase{"Main600", 0x600},
                                           BlockCase{"Preset200", 0x3C0},
                                           BlockCase{"Preset600", 0x7C0},
                                           BlockCase{"InputProc200", 0x800},
                                           BlockCase{"InputProc600", 0xC00}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qrdtest
