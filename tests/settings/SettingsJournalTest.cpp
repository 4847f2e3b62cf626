// The settings journal file: what it holds, which files are refused, which unit it fits,
// and how qrd20-tool lists it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "RecordBuilder.h"
#include "SampleRecords.h"
#include "settings/SettingsJournal.h"

namespace qrdtest {
namespace {

// Builds a journal in the Read state. Its old record holds i*7+3 at each byte i, cut to the low
// eight bits. Its new record differs only at write addresses divisible by 3, where it holds i*5+1.
// So byte 300 is 55 in the old record and, if it is a write address, 221 in the new one.
qrd::SettingsJournal SampleJournal() {
    qrd::SettingsJournal journal;
    journal.state = qrd::JournalState::Read;
    journal.readTimeMs = 1'800'000'000'123;
    journal.dspBoard = 6;
    for (int i = 0; i < qrd::kSettingsRecordBytes; ++i) {
        journal.oldRecord[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
        journal.newRecord[static_cast<size_t>(i)] =
            static_cast<uint8_t>(qrd::IsSettingsWriteAddress(i) && i % 3 == 0 ? i * 5 + 1 : i * 7 + 3);
    }
    return journal;
}

// Each name goes under the test temp directory with the process id in it, so runs in separate
// processes do not share a file.
std::filesystem::path TempFile(const std::string& name) {
    return std::filesystem::path(::testing::TempDir()) /
           ("qrd-journal-" + std::to_string(getpid()) + "-" + name);
}

// The file is truncated first, so writing a shorter or edited encoding over a path used before
// leaves none of its old bytes behind.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(SettingsJournal, Crc32IsTheCommonCheckValue) {
    const std::string text = "123456789";
    EXPECT_EQ(qrd::Crc32({reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
              0xCBF43926u);
}

TEST(SettingsJournal, EncodedJournalReadsBackWhole) {
    qrd::SettingsJournal journal = SampleJournal();
    journal.state = qrd::JournalState::Written;
    const std::vector<uint8_t> bytes = qrd::EncodeJournal(journal);
    // The 8216 bytes split into a 20-byte header, the old record at offset 20, the new record at
    // 20 + 4096 = 4116, and four check-value bytes at the end, as the damage cases and Reseal
    // address them.
    ASSERT_EQ(bytes.size(), 8216u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "QRD20SJ");
    EXPECT_EQ(bytes[10], 2);  // the state follows the magic and the format version

    const std::filesystem::path path = TempFile("whole.journal");
    WriteBytes(path, bytes);
    qrd::SettingsJournal back;
    std::string message;
    ASSERT_TRUE(qrd::LoadJournalFile(path, back, message)) << message;
    EXPECT_EQ(back.state, qrd::JournalState::Written);
    EXPECT_EQ(back.readTimeMs, 1'800'000'000'123);
    EXPECT_EQ(back.dspBoard, 6);
    EXPECT_EQ(back.oldRecord, journal.oldRecord);
    EXPECT_EQ(back.newRecord, journal.newRecord);
    std::filesystem::remove(path);
}

// damage edits the encoded bytes in place, and reason is a phrase the refusal message has to
// contain.
struct DamageCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* reason;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Rewrites the check value so that only the named field is wrong.
void Reseal(std::vector<uint8_t>& bytes) {
    // The check value covers every byte but the last four, and it is stored in those four low byte
    // first.
    const uint32_t crc = qrd::Crc32(std::span(bytes).first(bytes.size() - 4));
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
}

class JournalDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(JournalDamage, IsRefusedWithAMessageNamingTheFile) {
    std::vector<uint8_t> bytes = qrd::EncodeJournal(SampleJournal());
    GetParam().damage(bytes);
    const std::filesystem::path path = TempFile(std::string(GetParam().name) + ".journal");
    WriteBytes(path, bytes);
    qrd::SettingsJournal journal;
    // Done is set as a marker, so the final check can tell whether a refused load wrote anything
    // into the journal.
    journal.state = qrd::JournalState::Done;
    std::string message;
    EXPECT_FALSE(qrd::LoadJournalFile(path, journal, message));
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
    EXPECT_EQ(journal.state, qrd::JournalState::Done);  // nothing taken from the file
    std::filesystem::remove(path);
}

// The cases fix the order of the checks. A 4096-byte prefix that still starts with the magic is
// truncated, while 4096 bytes of 0xFF is not a journal, so the magic is tested before the length.
// Editing new-record byte 200 or the state byte breaks the check value, and only resealed files
// reach the version and state checks.
INSTANTIATE_TEST_SUITE_P(
    Cases, JournalDamage,
    ::testing::Values(
        DamageCase{"Torn", [](auto& b) { b.resize(4096); }, "truncated"},
        DamageCase{"LastByteMissing", [](auto& b) { b.pop_back(); }, "truncated"},
        DamageCase{"Longer", [](auto& b) { b.push_back(0); }, "longer than a journal"},
        DamageCase{"EditedNewRecord", [](auto& b) { b[20 + 4096 + 200] ^= 0x01; },
                   "check value does not match"},
        DamageCase{"EditedState", [](auto& b) { b[10] = 2; }, "check value does not match"},
        DamageCase{"SettingsRecord", [](auto& b) { b.assign(4096, 0xFF); },
                   "not a settings journal"},
        DamageCase{"Empty", [](auto& b) { b.clear(); }, "not a settings journal"},
        DamageCase{"OtherVersion", [](auto& b) { b[8] = 2; Reseal(b); }, "another format version"},
        DamageCase{"UnknownState", [](auto& b) { b[10] = 9; Reseal(b); }, "unknown transfer state"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsJournal, MissingFileIsRefusedByName) {
    qrd::SettingsJournal journal;
    std::string message;
    EXPECT_FALSE(qrd::LoadJournalFile(TempFile("missing.journal"), journal, message));
    EXPECT_NE(message.find("missing.journal"), std::string::npos) << message;
}

// unit turns a copy of the old record into what the unit's memory holds. known is how many leading
// bytes were read from the unit, and matches is the expected verdict.
struct MatchCase {
    const char* name;
    std::function<void(const qrd::SettingsJournal&, Record&)> unit;  // from the old record
    int known;
    bool matches;
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class JournalMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(JournalMatch, FitsOnlyAUnitPartWayFromOldToNew) {
    const qrd::SettingsJournal journal = SampleJournal();
    Record unit = journal.oldRecord;
    GetParam().unit(journal, unit);
    EXPECT_EQ(qrd::JournalMatchesUnit(journal, unit, GetParam().known), GetParam().matches);
}

// The passing cases build the unit only from old-record and new-record bytes, apart from the two
// 0xFF bytes at 0 and 1. Each failing case but NothingRead has a compared byte that matches
// neither record. Byte 4000 is compared only when all 4096 bytes are read, and a known of 0
// refuses on its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, JournalMatch,
    ::testing::Values(
        MatchCase{"Untouched", [](auto&, Record&) {}, 4096, true},
        MatchCase{"FullyWritten", [](auto& j, Record& u) { u = j.newRecord; }, 4096, true},
        MatchCase{"HalfWritten",
                  [](auto& j, Record& u) { std::copy_n(j.newRecord.begin(), 1800, u.begin()); },
                  4096, true},
        MatchCase{"MarkerCleared", [](auto&, Record& u) { u[0] = u[1] = 0xFF; }, 4096, true},
        MatchCase{"ByteBeforeRecordDiffers", [](auto&, Record& u) { u[5] ^= 1; }, 4096, false},
        MatchCase{"IdentificationDiffers", [](auto&, Record& u) { u[70] ^= 1; }, 4096, false},
        MatchCase{"WrittenByteNeitherOldNorNew", [](auto& j, Record& u) {
                      // Byte 300 is 0x37 in the old record. Whether the new record holds 0xDD or
                      // the same 0x37 there, the XOR gives 0x6A or 0x80, which equals neither.
                      u[300] = static_cast<uint8_t>(j.oldRecord[300] ^ j.newRecord[300] ^ 0x80);
                  }, 4096, false},
        MatchCase{"AnotherUnit", [](auto&, Record& u) { u.fill(0x42); }, 4096, false},
        MatchCase{"TailDiffers", [](auto&, Record& u) { u[4000] ^= 1; }, 4096, false},
        MatchCase{"TailDiffersUnread", [](auto&, Record& u) { u[4000] ^= 1; }, 3584, true},
        MatchCase{"NothingRead", [](auto&, Record&) {}, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the built tool through the shell with stderr folded into stdout and collects output until
// end of stream. The exit status is returned, or -1 when the pipe could not be opened or the tool
// did not exit normally.
std::string RunTool(const std::string& args, int& exitCode) {
    const std::string command = std::string(QRD_BUILD_DIR) + "/qrd20-tool " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    size_t n = 0;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pipe ? ::pclose(pipe) : -1;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

TEST(SettingsJournal, ToolListsAJournalAndRefusesADamagedOne) {
    qrd::SettingsJournal journal;
    journal.readTimeMs = 1'800'000'000'000;  // 2027-01-15 08:00:00 UTC
    journal.dspBoard = 6;
    // The state is left at its default, which the listing is expected to name as read, not yet
    // written.
    journal.oldRecord = SampleNewRecord();
    journal.newRecord = SampleNewRecord();
    // One bit flipped inside the main block at 0x200 makes exactly one byte differ between the
    // records. It breaks that block's checksum only in the new record, which is listed second.
    journal.newRecord[0x210] ^= 0x01;
    const std::filesystem::path path = TempFile("tool.journal");
    WriteBytes(path, qrd::EncodeJournal(journal));
    int code = -1;
    const std::string text = RunTool("show-settings " + path.string(), code);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("state: read, not yet written"), std::string::npos) << text;
    EXPECT_NE(text.find("read: 2027-01-15 08:00:00 UTC"), std::string::npos) << text;
    EXPECT_NE(text.find("bytes the conversion changes: 1"), std::string::npos) << text;
    EXPECT_NE(text.find("== Record as read from the unit =="), std::string::npos);
    EXPECT_NE(text.find("== Converted record =="), std::string::npos);
    // Both records listed: the edited main block checks out only in the first.
    EXPECT_NE(text.find("Main block               0x200  version  13  checksum ok"),
              std::string::npos) << text;
    EXPECT_NE(text.find("Main block               0x200  version  13  checksum MISMATCH"),
              std::string::npos) << text;

    std::vector<uint8_t> bytes = qrd::EncodeJournal(journal);
    // Byte 5000 lies in the new record, which starts at 4116. The check value is not resealed, so
    // the tool has to refuse with exit code 1 and print no converted record.
    bytes[5000] ^= 0x10;
    WriteBytes(path, bytes);
    const std::string refused = RunTool("show-settings " + path.string(), code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(refused.find("Settings journal " + path.string() + " refused: its check value"),
              std::string::npos) << refused;
    EXPECT_EQ(refused.find("Converted record"), std::string::npos);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace qrdtest
