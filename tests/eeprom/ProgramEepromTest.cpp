// Programming the content EEPROM against a scripted unit: what lands in the unit's
// pages, the directory page, read-before-write, failures and the commands' bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FakeEepromUnit.h"
#include "testkit/PackedFormat.h"
#include "eeprom/EepromContent.h"
#include "eeprom/EepromDirectory.h"
#include "eeprom/EepromProgrammer.h"
#include "link/DeviceLink.h"

namespace {

using qrd::EepromItemId;
using qrdtest::CFakeEepromUnit;
using qrdtest::FakeMode;
using Bytes = std::vector<uint8_t>;

struct Rig {
    Rig(FakeMode mode, int board) {
        unit.mode = mode;
        if (board != 6) unit.programmerBanner = "QRD 20 EEPROM Prog BT3 v0.90";
        link.SelectPort("COM1");
        link.Assume(qrd::CUnitIdentity()
                        .SetState(mode == FakeMode::Application ? qrd::kStateApplication
                                                                : qrd::kStateEepromProgrammer)
                        .SetDspBoard(board));
    }
    int Run() {
        testing::internal::CaptureStdout();  // the packer's diagnostic lines
        const int result = qrd::CEepromProgrammer(link).ProgramEeprom(status, progress);
        packerOutput = testing::internal::GetCapturedStdout();
        return result;
    }
    // Bytes of the unit's pages [first, first + count).
    Bytes Pages(int first, int count) const {
        const auto begin = unit.eeprom.begin() + first * CFakeEepromUnit::kPageBytes;
        return Bytes(begin, begin + count * CFakeEepromUnit::kPageBytes);
    }
    std::vector<std::string> Positions() const {
        std::vector<std::string> out;
        for (const auto& c : progress.calls) {
            if (c.rfind("pos", 0) == 0 || c == "hide") out.push_back(c);
        }
        return out;
    }

    CFakeEepromUnit unit;
    qrdtest::CFakeClock clock;
    qrdtest::CFakeUnitPorts ports{unit, clock};
    qrd::CDeviceLink link{ports, clock};
    qrdtest::CRecordingProgress progress;
    std::string status;
    std::string packerOutput;
};

Bytes Padded(std::span<const uint8_t> bytes, size_t pages) {
    Bytes out(bytes.begin(), bytes.end());
    out.resize(pages * 128, 0);
    return out;
}

Bytes DirectoryPage(const std::string& entries, const std::string& tag) {
    Bytes page(128, 0);
    std::copy(entries.begin(), entries.end(), page.begin());
    std::copy(tag.begin(), tag.end(), page.begin() + 112);
    return page;
}

struct BoardCase {
    const char* name;
    FakeMode start;
    int board;
    EepromItemId text;
    std::array<EepromItemId, 3> data;
    std::array<int, 3> dataPages;  // first page of each data image
    int emptyPage;
    std::string directory;
    std::string tag;
    std::vector<std::string> positions;
};

const std::vector<BoardCase> kBoards = {
    {"BT4 from the application",
     FakeMode::Application,
     6,
     EepromItemId::TextA,
     {EepromItemId::Data1Bt4, EepromItemId::Data2Bt4, EepromItemId::Data3Bt4},
     {142, 231, 332},
     447,
     "  8e2c4c  e7322b 14c396c 1bf   1 1c0 980",
     "BT4",
     {"pos 1", "pos 0", "pos 142", "pos 231", "pos 332", "pos 447", "pos 448", "pos 466", "hide"}},
    {"BT3 from the EEPROM programmer",
     FakeMode::EepromProgrammer,
     5,
     EepromItemId::TextB,
     {EepromItemId::Data1Bt3, EepromItemId::Data2Bt3, EepromItemId::Data3Bt3},
     {142, 286, 366},
     458,
     "  8e47bd 11e27cd 16e2d8f 1ca   7 1cb 980",
     "BT3",
     {"pos 1", "pos 0", "pos 142", "pos 286", "pos 366", "pos 458", "pos 459", "pos 564", "hide"}},
};

TEST(ProgramEeprom, BlankUnitReceivesEveryImageAndTheDirectory) {
    for (const BoardCase& c : kBoards) {
        SCOPED_TRACE(c.name);
        Rig rig(c.start, c.board);
        ASSERT_EQ(rig.Run(), 1);
        EXPECT_EQ(rig.status, "EEPROM Programming Done.");
        EXPECT_FALSE(rig.link.IsOpen());
        EXPECT_EQ(rig.unit.mode, c.start);  // back where it started, out of the debug monitor
        EXPECT_EQ(rig.unit.unitBaud, 115200u);

        EXPECT_EQ(rig.unit.Page(qrd::kDirectoryPage), DirectoryPage(c.directory, c.tag));
        EXPECT_EQ(rig.Pages(0, 142), Padded(qrd::GetEepromItem(c.text), 142));
        const bool packed = c.board != 6;
        for (size_t i = 0; i < 3; ++i) {
            const auto image = qrd::GetEepromItem(c.data[i]);
            const int pages = (i < 2 ? c.dataPages[i + 1] : c.emptyPage) - c.dataPages[i];
            const Bytes stored = rig.Pages(c.dataPages[i], pages);
            if (packed) {
                const auto decoded = qrdtest::Unpack(stored);
                ASSERT_TRUE(decoded.has_value());
                EXPECT_EQ(decoded->bytes, Bytes(image.begin(), image.end()));
            } else {
                EXPECT_EQ(stored, Padded(image, static_cast<size_t>(pages)));
            }
        }
        const Bytes empty = packed ? Bytes{0, 0, 1, 0, 0, 0, 0} : Bytes{0};
        EXPECT_EQ(rig.unit.Page(c.emptyPage), Padded(empty, 1));
        // The word image arrives high byte first.
        const auto words = qrd::GetEepromItem(EepromItemId::Words);
        const Bytes wordPages = rig.Pages(c.emptyPage + 1, 19);
        for (size_t i = 0; i < words.size(); ++i) ASSERT_EQ(wordPages[i ^ 1], words[i]) << i;

        // The directory is blanked first and completed last.
        std::vector<std::string> writes;
        for (const auto& cmd : rig.unit.commands) {
            if (cmd.rfind("dew0", 0) == 0) writes.push_back(cmd.substr(4, 4));
        }
        ASSERT_GE(writes.size(), 2u);
        EXPECT_EQ(writes.front(), "01ff");
        EXPECT_EQ(writes.back(), "01ff");
        EXPECT_EQ(rig.unit.PageWrites(qrd::kDirectoryPage), 2);

        EXPECT_EQ(rig.progress.calls.front(), c.board == 6 ? "range 0 466" : "range 0 564");
        EXPECT_EQ(rig.Positions(), c.positions);
        const int packerLines = packed ? 4 : 0;
        // The packer's lines go through the bar, so a terminal's bar line stays whole.
        EXPECT_EQ(std::count_if(rig.progress.calls.begin(), rig.progress.calls.end(),
                                [](const std::string& call) {
                                    return call.starts_with("line Hash Memory: ");
                                }),
                  packerLines);
        EXPECT_EQ(rig.packerOutput, "");
        const bool fromApplication = c.start == FakeMode::Application;
        EXPECT_EQ(rig.unit.CountCommands("D6079.2"), fromApplication ? 1 : 0);
        EXPECT_EQ(rig.unit.CountCommands("P1P0"), fromApplication ? 1 : 0);
        EXPECT_EQ(rig.unit.CountCommands("SSB7"), 1);
    }
}

TEST(ProgramEeprom, UpToDateUnitGetsOnlyTheDirectoryWrittenTwice) {
    Rig rig(FakeMode::Application, 6);
    ASSERT_EQ(rig.Run(), 1);
    rig.unit.ClearLog();
    rig.link.Assume(rig.link.Identity().SetState(qrd::kStateApplication));
    rig.unit.shortReads[10] = 4;  // every sending of one read comes back short
    ASSERT_EQ(rig.Run(), 1);
    EXPECT_EQ(rig.unit.CountCommands("SSB"), 0);  // already at 115200
    for (int page = 0; page <= 466; ++page) {
        // Four sendings of the short read, then the read-back after the write.
        EXPECT_EQ(rig.unit.PageReads(page), page == 10 ? 5 : 1) << page;
        EXPECT_EQ(rig.unit.PageWrites(page), page == 10 ? 1 : 0) << page;
    }
    EXPECT_EQ(rig.unit.PageWrites(qrd::kDirectoryPage), 2);
}

TEST(ProgramEeprom, PageThatNeverSticksFailsWithTheDirectoryLeftBlank) {
    Rig rig(FakeMode::Application, 5);
    ASSERT_EQ(rig.Run(), 1);  // the unit now holds a complete directory
    rig.unit.ClearLog();
    rig.link.Assume(rig.link.Identity().SetState(qrd::kStateApplication));
    rig.unit.stuckPages = {150};
    std::fill_n(rig.unit.eeprom.begin() + 150 * 128, 128, 0x55);

    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(rig.status, "Programming EEPROM Failed. Try Again");
    EXPECT_EQ(rig.unit.PageWrites(150), 3);
    EXPECT_EQ(rig.unit.PageReads(150), 4);
    EXPECT_EQ(rig.unit.PageReads(151), 0);
    EXPECT_EQ(rig.unit.Page(qrd::kDirectoryPage), Bytes(128, 0));
    EXPECT_EQ(rig.unit.mode, FakeMode::Application);
    EXPECT_FALSE(rig.link.IsOpen());
    EXPECT_EQ(rig.progress.calls.back(), "hide");
}

TEST(ProgramEeprom, UnitLeftInTheDebugMonitorAfterTheCommitFailsWithThePortClosed) {
    Rig rig(FakeMode::Application, 6);
    rig.unit.ignoresDebugExit = true;
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(rig.status, "Programming EEPROM Failed. Try Again");
    EXPECT_EQ(rig.unit.PageWrites(qrd::kDirectoryPage), 2);  // blanked, then completed
    EXPECT_FALSE(rig.link.IsOpen());
    ASSERT_FALSE(rig.progress.calls.empty());
    EXPECT_EQ(rig.progress.calls.back(), "hide");
}

TEST(ProgramEeprom, IdentifierQueryDecidesBeforeAnyPageCommand) {
    struct Case {
        const char* reply;
        int result;
    };
    const Case cases[] = {{"24c512 d51f", 1}, {"xx5d1fyy", 1}, {"7bf", 1}, {"d5 1f 5d1 7b", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Rig rig(FakeMode::Application, 6);
        rig.unit.deiReply = c.reply;
        EXPECT_EQ(rig.Run(), c.result);
        if (c.result == 1) continue;
        EXPECT_EQ(rig.status, "Programming EEPROM Failed. Try Again");
        EXPECT_EQ(rig.unit.CountCommands("dew") + rig.unit.CountCommands("det"), 0);
        // The failure exit still sends "del1" and leaves the debug monitor.
        const auto dei = std::find(rig.unit.commands.begin(), rig.unit.commands.end(), "dei");
        ASSERT_NE(dei, rig.unit.commands.end());
        EXPECT_NE(std::find(dei, rig.unit.commands.end(), "del1"), rig.unit.commands.end());
        EXPECT_NE(std::find(dei, rig.unit.commands.end(), "dx"), rig.unit.commands.end());
        EXPECT_EQ(rig.unit.mode, FakeMode::Application);
        EXPECT_FALSE(rig.link.IsOpen());
        EXPECT_EQ(rig.progress.calls.back(), "hide");
    }
}

TEST(ProgramEeprom, EarlyFailuresLeaveTheirOwnMessage) {
    {
        Rig rig(FakeMode::Application, 6);
        rig.link.SelectPort("COM4");
        EXPECT_EQ(rig.Run(), 0);
        EXPECT_EQ(rig.status, "Cannot connect to QRD 20 EEPROM not programmed");
        EXPECT_FALSE(rig.link.IsOpen());
    }
    {
        Rig rig(FakeMode::Application, 6);
        rig.unit.zonesStuckOn = {2};
        EXPECT_EQ(rig.Run(), 0);
        EXPECT_EQ(rig.status, "QRD 20 main processor not responding");
        EXPECT_FALSE(rig.link.IsOpen());
        EXPECT_EQ(rig.unit.CountCommands("P3P?"), 4);  // four passes
        EXPECT_EQ(rig.unit.CountCommands("P3P0"), 5);  // and the off command again in each
        EXPECT_TRUE(rig.progress.calls.empty());
    }
    {
        Rig rig(FakeMode::Application, 6);
        rig.unit.identifyReply = "Hello";  // answers, but names no model
        EXPECT_EQ(rig.Run(), 0);
        EXPECT_EQ(rig.status, "Failed to switch to 115200 kbs");
        EXPECT_FALSE(rig.link.IsOpen());
    }
    {
        Rig rig(FakeMode::Application, 6);
        rig.unit.ignoresDebugEntry = true;
        EXPECT_EQ(rig.Run(), 0);
        EXPECT_EQ(rig.status, "Failed to enter debug mode");
        EXPECT_FALSE(rig.link.IsOpen());
        EXPECT_EQ(rig.unit.CountCommands("D6079.2"),
                  3);                                // one per probe that found the application
        EXPECT_EQ(rig.unit.CountCommands("de"), 0);  // no EEPROM command
        EXPECT_TRUE(rig.progress.calls.empty());
    }
}

class CSentBytes : public qrd::ILinkTrace {
public:
    void OnBytes(bool sent, qrd::Bytes bytes, const char*) override {
        if (sent) writes.emplace_back(bytes.begin(), bytes.end());
    }
    std::vector<std::string> writes;
};

TEST(EepromPages, CommandsCarryPageAndDataAsHexText) {
    Rig rig(FakeMode::DebugMonitor, 6);
    rig.link.Assume(rig.link.Identity().SetBaudIndex(0));
    std::string scratch;
    ASSERT_EQ(rig.link.OpenPort(scratch), 1);
    CSentBytes sent;
    rig.link.SetTrace(&sent);

    std::array<uint8_t, 128> page{};
    page[127] = 0xA5;
    EXPECT_EQ(qrd::CEepromProgrammer(rig.link).WriteEepromPage(0x1c0, page), 1);
    std::vector<std::string> quarters;
    for (const auto& w : sent.writes) {
        if (w.rfind("dew", 0) == 0) quarters.push_back(w);
    }
    ASSERT_EQ(quarters.size(), 4u);
    EXPECT_EQ(quarters[2], "dew201c0" + std::string(64, '0') + "\n");
    EXPECT_EQ(quarters[3], "dew301c0" + std::string(62, '0') + "a5\n");

    sent.writes.clear();
    std::array<uint8_t, 129> buffer{};
    EXPECT_EQ(qrd::CEepromProgrammer(rig.link).ReadEepromPage(0x1c0, buffer), 1);
    EXPECT_EQ(std::count(sent.writes.begin(), sent.writes.end(), "det01c0\n"), 1);
    EXPECT_EQ(buffer[127], 0xA5);

    // Page numbers outside the EEPROM and empty runs send nothing.
    sent.writes.clear();
    int counter = 3;
    EXPECT_EQ(qrd::CEepromProgrammer(rig.link).WritePages(counter, {}), 0);
    EXPECT_EQ(qrd::CEepromProgrammer(rig.link).ReadEepromPage(512, buffer), 0);
    EXPECT_EQ(qrd::CEepromProgrammer(rig.link).WriteEepromPage(-1, page), 0);
    EXPECT_TRUE(sent.writes.empty());
    EXPECT_EQ(counter, 3);
    rig.link.SetTrace(nullptr);
}

TEST(EepromPages, PackedImageThatGrowsIsWrittenWholeAndARefusedOneFails) {
    Rig rig(FakeMode::DebugMonitor, 5);
    std::string scratch;
    ASSERT_EQ(rig.link.OpenPort(scratch), 1);
    qrd::CEepromProgrammer programmer(rig.link);

    // Bytes with both top bits set cost 10 bits each: the packed form outgrows n + 12.
    Bytes block(3000);
    uint32_t x = 12345;
    for (auto& b : block) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(0xC0 | (x >> 26));
    }
    int counter = 100;
    EXPECT_EQ(programmer.WritePackedImage(counter, block, rig.progress), 1);
    const int pages = counter - 100;
    const Bytes stored = rig.Pages(100, pages);
    const auto decoded = qrdtest::Unpack(stored);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->bytes, block);
    const int packedLength = std::stoi(
        std::string(programmer.Directory().begin() + 4, programmer.Directory().begin() + 8),
        nullptr, 16);
    EXPECT_GT(packedLength, static_cast<int>(block.size()) + 12);
    EXPECT_EQ(pages, (packedLength + 127) / 128);

    // A block above the packer's limit is refused: entry of length 0, no page command.
    rig.unit.ClearLog();
    const Bytes huge(0x78801, 0);
    EXPECT_EQ(programmer.WritePackedImage(counter, huge, rig.progress), 0);
    EXPECT_EQ(rig.unit.CountCommands("det") + rig.unit.CountCommands("dew"), 0);
    char entry[9];
    std::snprintf(entry, sizeof entry, "%4x   0", static_cast<unsigned>(counter));
    EXPECT_EQ(std::string(programmer.Directory().begin() + 8, programmer.Directory().begin() + 16),
              entry);
}

TEST(EepromPages, RateSwitchAcceptsInvalidOrModelReplies) {
    struct Case {
        const char* name;
        FakeMode mode;
        bool invalidToQuery;
        uint32_t hostRate;
        const char* identity;
        int result;
        int rateCommands;
    };
    const Case cases[] = {
        {"debug monitor answers Invalid", FakeMode::DebugMonitor, false, 19200, "", 1, 1},
        {"application answers Invalid", FakeMode::Application, true, 19200, "", 1, 1},
        {"already at the rate, model name", FakeMode::Application, false, 115200,
         "QRD 20 Version 2.21", 1, 0},
        {"neither", FakeMode::Application, false, 19200, "AVR monitor", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.mode, 6);
        rig.unit.answerRateQueryInvalid = c.invalidToQuery;
        rig.unit.identifyReply = c.identity;
        rig.unit.unitBaud = c.hostRate;
        rig.link.Assume(rig.link.Identity().SetBaudIndex(c.hostRate == 115200 ? 7 : 0));
        std::string scratch;
        ASSERT_EQ(rig.link.OpenPort(scratch), 1);
        EXPECT_EQ(rig.link.SwitchToFastBaud(), c.result);
        EXPECT_EQ(rig.link.IsOpen(), c.result == 1);
        EXPECT_EQ(rig.unit.CountCommands("SSB7"), c.rateCommands);
    }
    // A unit that never answers at the new rate.
    Rig rig(FakeMode::Application, 6);
    rig.unit.unitBaud = 9600;
    std::string scratch;
    ASSERT_EQ(rig.link.OpenPort(scratch), 1);
    EXPECT_EQ(rig.link.SwitchToFastBaud(), 0);
    EXPECT_FALSE(rig.link.IsOpen());
}

TEST(EepromDirectory, EntriesAreFourDigitFieldsThatNeverReachTheBoardTag) {
    qrd::DirectoryPage dir{};
    int pos = 0;
    EXPECT_TRUE(qrd::PutDirectoryEntry(dir, pos, 0x8e, 0x2c4c));
    EXPECT_TRUE(qrd::PutDirectoryEntry(dir, pos, 0x1bf, 0x1));
    EXPECT_EQ(std::string(dir.begin(), dir.begin() + 17), std::string("  8e2c4c 1bf   1\0", 17));
    EXPECT_FALSE(qrd::PutDirectoryEntry(dir, pos, 0x1c0, 0x10000));
    EXPECT_EQ(pos, 16);
    pos = 104;
    EXPECT_TRUE(qrd::PutDirectoryEntry(dir, pos, 1, 2));
    EXPECT_FALSE(qrd::PutDirectoryEntry(dir, pos, 1, 2));
    qrd::PutBoardTag(dir, "BT3");
    EXPECT_EQ(std::string(dir.begin() + 104, dir.begin() + 117),
              std::string("   1   2BT3\0\0", 13));
}

}  // namespace
