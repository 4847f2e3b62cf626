// ProgramFlash against the scripted unit: signature and fuse rules of both loader
// generations, page addressing, the code-valid marker, the loader exit retries, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>

#include "ScriptedUnit.h"
#include "flash/FlashPayload.h"
#include "flash/FlashProgrammer.h"
#include "flash/FuseRules.h"
#include "flash/LoaderCommands.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Signature, DependsOnTheLoaderGeneration) {
    struct Case {
        Bytes reply;
        bool mega103;  // passes below loader 300
        bool mega128;  // passes from 300 on
    };
    const Case cases[] = {
        {{0x01, 0x97, 0x1E}, true, false},  {{0x02, 0x97, 0x1E}, false, true},
        {{0xFF, 0xFF, 0xFF}, true, false},  {{0x01, 0x01, 0x1E}, true, false},
        {{0x1E, 0x02, 0x01}, true, false},   // 0x02 0x01 anywhere in the text
        {{0x00, 0x97, 0x1E}, false, false},  // empty text
        {{0x02, 0x00, 0x01}, false, false},  // the text ends at the zero
        {{0x01, 0x97, 0x1F}, false, false},
    };
    for (const Case& c : cases) {
        Bytes reply = c.reply;
        reply.push_back(0);
        EXPECT_EQ(qrd::loader::TestSignature(reply, 201), c.mega103 ? 1 : 0) << int(c.reply[0]);
        EXPECT_EQ(qrd::loader::TestSignature(reply, 300), c.mega128 ? 1 : 0) << int(c.reply[0]);
    }
}

// Fuse commands (reads and writes) as the unit received them.
std::vector<Bytes> FuseCommands(const qrdtest::CFlashTestUnit& unit) {
    std::vector<Bytes> out;
    for (const Bytes& c : unit.Commands()) {
        if (std::string("FfGgJj").find(static_cast<char>(c[0])) != std::string::npos) {
            out.push_back(c);
        }
    }
    return out;
}

TEST(FuseRules, Mega103WritesUntilTheMaskedReadBackFits) {
    struct Case {
        uint8_t initial;
        int ignoredWrites;
        int expectedWrites;
        int result;
    };
    const Case cases[] = {
        {0x97, 0, 0, 1},                                    // already right: nothing written
        {0x00, 0, 1, 1}, {0x00, 1, 2, 1}, {0x00, 2, 3, 1},  // right after the third write
        {0x00, 3, 3, 0},  // three writes without the right read-back
    };
    for (const Case& c : cases) {
        qrdtest::FlashRig rig;
        rig.unit.fuses['F'] = c.initial;
        rig.unit.fuseWritesIgnored = c.ignoredWrites;
        EXPECT_EQ(qrd::SetFusesBeforeErase(rig.link), c.result);
        const auto fuse = FuseCommands(rig.unit);
        const int writes =
            static_cast<int>(std::count_if(fuse.begin(), fuse.end(), [](const Bytes& b) {
                return b == Bytes{'f', 0xB7};
            }));
        EXPECT_EQ(writes, c.expectedWrites) << int(c.initial) << " " << c.ignoredWrites;
        EXPECT_EQ(static_cast<int>(fuse.size()), 1 + 2 * c.expectedWrites);
        EXPECT_EQ(rig.link.IsOpen(), c.result == 1);
    }
    qrdtest::FlashRig after;
    EXPECT_EQ(qrd::SetFusesAfterErase(after.link), 1);
    EXPECT_EQ(FuseCommands(after.unit), (std::vector<Bytes>{{'F'}, {'f', 0xBE}, {'F'}}));
}

TEST(FuseRules, Mega128SetsHighLowExtendedThenHighAgain) {
    qrdtest::FlashRig rig;
    rig.link.Assume(rig.link.Identity().SetLoaderVersion(300));
    rig.unit.mega103Fuses = false;
    rig.unit.fuses['F'] = 0xD0;  // already right: only read
    EXPECT_EQ(qrd::SetFusesBeforeErase(rig.link), 1);
    EXPECT_EQ(FuseCommands(rig.unit),
              (std::vector<Bytes>{{'G'}, {'g', 0xD1}, {'G'}, {'F'}, {'J'}, {'j', 0xFD}, {'J'}}));
    EXPECT_EQ(qrd::SetFusesAfterErase(rig.link), 1);
    EXPECT_EQ(rig.unit.fuses['G'], 0xD9);

    qrdtest::FlashRig stuck;
    stuck.link.Assume(stuck.link.Identity().SetLoaderVersion(300));
    stuck.unit.mega103Fuses = false;
    stuck.unit.fuseWritesIgnored = 3;
    EXPECT_EQ(qrd::SetFusesBeforeErase(stuck.link), 0);
    EXPECT_FALSE(stuck.link.IsOpen());
}

TEST(ProgramFlash, WritesEveryProgrammedPageAtItsAddressAndFinishes) {
    qrdtest::FlashRig rig;
    const qrd::FlashImage image = qrd::GetFlashImage(qrd::FlashImageId::Main);
    ASSERT_EQ(rig.flash.ProgramFlash(rig.status, rig.progress, 0), 1) << rig.status;
    EXPECT_EQ(rig.status, "Flash Programming Done. Verifying ...");
    EXPECT_EQ(rig.flash.FlashWords(), 466 * 128);

    // Pages 0 to 465 in order, each addressed by its first word, high byte first.
    ASSERT_EQ(rig.unit.pagesWritten.size(), 466u);
    for (int p = 0; p < 466; ++p) ASSERT_EQ(rig.unit.pagesWritten[p], p * 128);
    const auto commands = rig.unit.Commands();
    auto has = [&](Bytes b) {
        return std::find(commands.begin(), commands.end(), b) != commands.end();
    };
    EXPECT_TRUE(has({'m', 0x00, 0x80}));
    EXPECT_TRUE(has({'m', 0x01, 0x00}));
    EXPECT_TRUE(has({'m', 0xE8, 0x80}));
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const Bytes& c) { return c[0] == 'C' && c.size() == 34; }),
              466 * 8);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), rig.unit.flash.begin()));

    EXPECT_EQ(rig.unit.settings[0], 'v');
    EXPECT_EQ(rig.unit.settings[1], 'v');
    // The pages written, then the same pages read back.
    EXPECT_EQ(rig.progress.calls, (std::vector<std::string>{"range 0 932", "show", "hide"}));
    EXPECT_EQ(rig.progress.lastPos, 931);
    EXPECT_EQ(rig.unit.CountLetter('R'), 466 * 128);
    EXPECT_FALSE(rig.link.IsOpen());
    EXPECT_FALSE(rig.link.NonBlockingReads());
    // The clock was set after the code started (Saturday 14:05, 24-hour unit).
    EXPECT_NE(std::find(rig.unit.lines.begin(), rig.unit.lines.end(), "STD7"),
              rig.unit.lines.end());
    EXPECT_NE(std::find(rig.unit.lines.begin(), rig.unit.lines.end(), "STC14:05"),
              rig.unit.lines.end());
}

// The fuses keep the settings memory preserved from the erase until the main code is read
// back; the EEPROM programmer leaves them so, the main code then sets their final value.
struct CommandOrderCase {
    const char* name;
    int eeProgrammer;
    int pages;
    std::vector<Bytes> afterReadBack;  // before the marker
};
void PrintTo(const CommandOrderCase& c, std::ostream* os) { *os << c.name; }

class ProgramFlashOrder : public ::testing::TestWithParam<CommandOrderCase> {};

TEST_P(ProgramFlashOrder, LoaderCommandsAroundThePagesComeInTheirOrder) {
    qrdtest::FlashRig rig;
    // The caller's step in the session: one settings byte read between pages and read-back.
    int stepRuns = 0;
    const qrd::CFlashProgrammer::InSessionStep step = [&](std::string&) {
        ++stepRuns;
        const uint8_t address[] = {'a', 0x00, 0x20};
        const uint8_t read[] = {'D'};
        std::array<uint8_t, 2> reply{};
        return rig.link.SendExpectCr(address, 100) && rig.link.SendAndReceive(read, 100, reply, 1);
    };
    ASSERT_EQ(rig.flash.ProgramFlash(rig.status, rig.progress, GetParam().eeProgrammer, step), 1)
        << rig.status;
    EXPECT_EQ(stepRuns, 1);
    const std::vector<Bytes> commands = rig.unit.Commands();
    const auto firstBlock =
        std::find_if(commands.begin(), commands.end(), [](const Bytes& c) { return c[0] == 'C'; });
    const auto afterLastPage = std::find_if(commands.rbegin(), commands.rend(), [](const Bytes& c) {
                                   return c[0] == 'm';
                               }).base();
    const auto afterLastRead = std::find_if(commands.rbegin(), commands.rend(), [](const Bytes& c) {
                                   return c[0] == 'R';
                               }).base();
    const auto exit = std::find(afterLastRead, commands.end(), Bytes{'X'});
    ASSERT_NE(exit, commands.end());

    // Programming mode, signature, fuse before the erase, erase, programming mode again,
    // marker cleared, then the first page from the buffer's start.
    EXPECT_EQ(std::vector<Bytes>(commands.begin(), firstBlock),
              (std::vector<Bytes>{{'P'},
                                  {'s'},
                                  {'F'},
                                  {'f', 0xB7},
                                  {'F'},
                                  {'e'},
                                  {'P'},
                                  {'a', 0x00, 0x00},
                                  {'d', 0x00},
                                  {'a', 0x00, 0x01},
                                  {'d', 0x00},
                                  {'a', 0x00, 0x00}}));
    // The caller's step, then every programmed word read back from the first on.
    EXPECT_EQ(std::vector<Bytes>(afterLastPage, afterLastPage + 3),
              (std::vector<Bytes>{{'a', 0x00, 0x20}, {'D'}, {'a', 0x00, 0x00}}));
    // In windows of reads that double up to the largest while every reply arrives.
    const int words = GetParam().pages * 128;
    std::vector<size_t> windows;
    for (auto c = afterLastPage + 3; c != afterLastRead; ++c) {
        ASSERT_TRUE(qrdtest::CFlashTestUnit::IsReadWindow(*c)) << c - commands.begin();
        windows.push_back(c->size());
    }
    EXPECT_EQ(windows, qrdtest::ExpectedReadWindows(words));
    // The final fuse value (main code only), the marker set and read back per byte, 'y',
    // then the loader exit after its state probe.
    std::vector<Bytes> tail = GetParam().afterReadBack;
    const std::vector<Bytes> marker = {{'a', 0x00, 0x00},
                                       {'d', 'v'},
                                       {'a', 0x00, 0x00},
                                       {'D'},
                                       {'a', 0x00, 0x01},
                                       {'d', 'v'},
                                       {'a', 0x00, 0x01},
                                       {'D'},
                                       {'y'},
                                       {'?', '\n'},
                                       {'S'},
                                       {'y'},
                                       {'X'}};
    tail.insert(tail.end(), marker.begin(), marker.end());
    EXPECT_EQ(std::vector<Bytes>(afterLastRead, exit + 1), tail);
}

INSTANTIATE_TEST_SUITE_P(Images, ProgramFlashOrder,
                         ::testing::Values(CommandOrderCase{"EepromProgrammer", 1, 51, {}},
                                           CommandOrderCase{
                                               "MainCode", 0, 466, {{'F'}, {'f', 0xBE}, {'F'}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramFlash, EepromProgrammerForTheBoardAndNoMarkerForAnUnknownModel) {
    qrdtest::FlashRig rig;
    rig.link.Assume(rig.link.Identity().SetModel(qrd::kModelUnknown));
    rig.link.Assume(rig.link.Identity().SetDspBoard(5));
    rig.unit.settings[0] = rig.unit.settings[1] = 0x55;
    ASSERT_EQ(rig.flash.ProgramFlash(rig.status, rig.progress, 1), 1) << rig.status;
    EXPECT_EQ(rig.status, "Flash Programming Done.");
    EXPECT_EQ(rig.unit.pagesWritten.size(), 51u);
    EXPECT_EQ(rig.unit.CountLetter('d'), 0);
    EXPECT_EQ(rig.unit.CountLetter('D'), 0);
    EXPECT_EQ(rig.unit.settings[0], 0x55);
    const qrd::FlashImage bt3 = qrd::GetFlashImage(qrd::FlashImageId::EeprogBt3);
    EXPECT_TRUE(std::equal(bt3.begin(), bt3.end(), rig.unit.flash.begin()));
}

TEST(ProgramFlash, LoaderExitSucceedingOnTheFourthRetryCounts) {
    // Each failed exit costs three "X"; the fourth retry's second "X" starts the code.
    for (int ignored : {13, 14}) {
        qrdtest::FlashRig rig;
        rig.link.Assume(rig.link.Identity().SetModel(qrd::kModelUnknown));
        rig.unit.exitsIgnored = ignored;
        const int result = rig.flash.ProgramFlash(rig.status, rig.progress, 1);
        EXPECT_EQ(result, ignored == 13 ? 1 : 0) << ignored;
        EXPECT_EQ(rig.status,
                  ignored == 13 ? "Flash Programming Done." : "Programming Failed. Try Again");
        EXPECT_FALSE(rig.link.IsOpen());
        EXPECT_FALSE(rig.progress.visible);
    }
}

TEST(ProgramFlash, FailuresBeforeThePagesLeaveTheProgressBarAlone) {
    struct Case {
        const char* what;
        std::function<void(qrdtest::FlashRig&)> setup;
        const char* status;
    };
    const Case cases[] = {
        {"no P acknowledgement", [](qrdtest::FlashRig& r) { r.unit.silentLetters = {'P'}; },
         "QRD 20 loader not responding"},
        {"no signature", [](qrdtest::FlashRig& r) { r.unit.silentLetters = {'s'}; },
         "Invalid Mega103 signature"},
        {"ATmega128 signature on an old loader",
         [](qrdtest::FlashRig& r) {
             r.unit.signature = {0x02, 0x97, 0x1E};
         },
         "Invalid Mega103 signature"},
        {"fuse never sticks", [](qrdtest::FlashRig& r) { r.unit.fuseWritesIgnored = 99; },
         "Cannot set fuse bits"},
        {"fuse not read", [](qrdtest::FlashRig& r) { r.unit.silentLetters = {'F'}; },
         "Cannot set fuse bits"},
    };
    for (const Case& c : cases) {
        qrdtest::FlashRig rig;
        c.setup(rig);
        EXPECT_EQ(rig.flash.ProgramFlash(rig.status, rig.progress, 0), 0) << c.what;
        EXPECT_EQ(rig.status, c.status) << c.what;
        EXPECT_FALSE(rig.link.IsOpen()) << c.what;
        EXPECT_TRUE(rig.progress.calls.empty()) << c.what;
        EXPECT_EQ(rig.unit.CountLetter('e'), 0) << c.what;
    }
}

TEST(ProgramFlash, UnacknowledgedPageWriteFailsAfterTheRecoveryExit) {
    qrdtest::FlashRig rig;
    rig.unit.silentLetters = {'m'};
    EXPECT_EQ(rig.flash.ProgramFlash(rig.status, rig.progress, 0), 0);
    EXPECT_EQ(rig.status, "Programming Failed. Try Again");
    EXPECT_EQ(rig.unit.CountLetter('C'), 8);  // the transfer stopped at page 0
    EXPECT_GE(rig.unit.exits, 1);             // the recovery exit left the loader
    EXPECT_FALSE(rig.link.IsOpen());
    EXPECT_FALSE(rig.progress.visible);
    EXPECT_FALSE(rig.link.NonBlockingReads());

    // A port that cannot be reopened for the recovery exit still leaves normal reads.
    qrdtest::FlashRig busy;
    busy.unit.silentLetters = {'m'};
    busy.unit.opensAllowed = busy.unit.opens;
    EXPECT_EQ(busy.flash.ProgramFlash(busy.status, busy.progress, 0), 0);
    EXPECT_EQ(busy.status, "Programming Failed. Try Again");
    EXPECT_EQ(busy.unit.exits, 0);
    EXPECT_FALSE(busy.link.NonBlockingReads());
}

TEST(ProgramFlash, MarkerThatDoesNotReadBackValidFailsTheProgramming) {
    // Either marker byte refusing every 'v' written.
    for (int address : {0, 1}) {
        qrdtest::FlashRig rig;
        rig.unit.settingsWritesIgnored[address] = 99;
        EXPECT_EQ(rig.flash.ProgramFlash(rig.status, rig.progress, 0), 0) << address;
        EXPECT_EQ(rig.status, "Programming Failed. Try Again");
        EXPECT_NE(rig.unit.settings[address], 'v');
        EXPECT_EQ(rig.unit.CountLetter('y'), 1) << address;  // the recovery exit's only
        EXPECT_FALSE(rig.link.IsOpen());
        EXPECT_FALSE(rig.progress.visible);
    }
}

TEST(ProgramFlash, ChecksumMismatchAfterProgrammingIsAFailure) {
    qrdtest::FlashRig rig;
    rig.unit.checksumReply = "Checksum: 1234\n";
    EXPECT_EQ(rig.flash.ProgramFlash(rig.status, rig.progress, 0), 0);
    EXPECT_EQ(rig.status, "Programming Failed. Try Again");
}

}  // namespace
