// Which settings memories hold a record: sound, blank after an erase, or torn part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "RecordBuilder.h"
#include "SampleRecords.h"
#include "settings/ConvertSettings.h"
#include "settings/SettingsCondition.h"
#include "settings/SettingsModel.h"
#include "sim/SampleRecords.h"

namespace qrdtest {
namespace {

Record FromVector(const std::vector<uint8_t>& bytes) {
    Record record{};
    std::copy_n(bytes.begin(), record.size(), record.begin());
    return record;
}

Record Convert(const Record& oldRecord) {
    qrd::CSettingsModel model;
    Record out{};
    qrd::ConvertSettings(model, oldRecord, out);
    return out;
}

TEST(SettingsCondition, RecordsOfEveryGenerationAndTheirConversionsAreSound) {
    for (const Record& record : {SampleNewRecord(), FromVector(qrdsim::MakeCurrentRecord()),
                                 FromVector(qrdsim::MakeOldestGenerationRecord()),
                                 FromVector(qrdsim::MakeLaterGenerationRecord())}) {
        EXPECT_EQ(qrd::AssessSettingsMemory(record), qrd::SettingsCondition::Sound);
        EXPECT_EQ(qrd::AssessSettingsMemory(Convert(record)), qrd::SettingsCondition::Sound);
    }
    Record erased;
    erased.fill(0xFF);
    EXPECT_EQ(qrd::AssessSettingsMemory(erased), qrd::SettingsCondition::Blank);
    EXPECT_EQ(qrd::AssessSettingsMemory(Convert(erased)), qrd::SettingsCondition::Sound);
}

// A write that stopped part way: the blocks before the cut converted, the rest as they were.
// (Once the main block at 0x600 is written, the record reads as the later generation, and
// the zeros where its input processing blocks go still pass as blocks: there only the
// journal tells.)
TEST(SettingsCondition, AnOldestRecordConvertedPartWayIsTorn) {
    const Record old = FromVector(qrdsim::MakeOldestGenerationRecord());
    const Record converted = Convert(old);
    for (size_t cut : {size_t{0x48}, size_t{0x200}, size_t{0x2A0}, size_t{0x600}}) {
        Record torn = old;
        std::copy(converted.begin() + 16, converted.begin() + static_cast<long>(cut),
                  torn.begin() + 16);
        EXPECT_EQ(qrd::AssessSettingsMemory(torn), qrd::SettingsCondition::Torn) << cut;
    }
}

struct BlockCase {
    const char* name;
    size_t offset;  // the block's version byte
};
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class SettingsConditionBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(SettingsConditionBlocks, OneBlockThatReadsInNeitherLayoutTearsTheRecord) {
    const Record converted = Convert(FromVector(qrdsim::MakeLaterGenerationRecord()));
    ASSERT_EQ(qrd::AssessSettingsMemory(converted), qrd::SettingsCondition::Sound);
    Record damaged = converted;
    damaged[GetParam().offset + 1] ^= 0x01;  // its checksum no longer matches
    EXPECT_EQ(qrd::AssessSettingsMemory(damaged), qrd::SettingsCondition::Torn);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsConditionBlocks,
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
