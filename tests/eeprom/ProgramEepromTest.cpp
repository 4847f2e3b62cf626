// Programming the content EEPROM of the in-process simulated unit: what lands in its
// pages, the directory page, read-before-write, failures and the commands' bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "eeprom/EepromCommands.h"
#include "eeprom/EepromContent.h"
#include "eeprom/EepromDirectory.h"
#include "eeprom/EepromProgrammer.h"
#include "link/DeviceLink.h"
#include "testkit/PackedFormat.h"
#include "tests/common/InProcessSim.h"

namespace {

using qrd::EepromItemId;
using qrdsim::RunState;
using Bytes = std::vector<uint8_t>;

// Bytes per EEPROM page. It is used for every page-to-byte offset in the helpers below.
constexpr int kPageBytes = 128;

// Records what the operation did with the bar.
class CRecordingProgress : public qrd::IProgress {
public:
    // Each override appends one text record, so a test can compare the order of bar operations as
    // strings, e.g. SetRange(0, 466) becomes "range 0 466".
    void SetRange(int low, int high) override {
        calls.push_back("range " + std::to_string(low) + " " + std::to_string(high));
    }
    void SetPos(int pos) override { calls.push_back("pos " + std::to_string(pos)); }
    void Show() override { calls.push_back("show"); }
    void Hide() override { calls.push_back("hide"); }
    void ShowLine(const std::string& line) override { calls.push_back("line " + line); }
    std::vector<std::string> calls;
};

// A unit with a blank content EEPROM, running `start`; an EEPROM programmer is the one
// for the board, as the unit boots it.
qrdsim::SimOptions BlankUnit(RunState start, int board) {
    // Board 6 selects the BT4 variants, and any other number selects BT3.
    const bool bt4 = board == 6;
    qrdsim::SimOptions options;
    // Starting in the EEPROM programmer needs a scenario that boots the board's programmer. Other
    // start states only set startState.
    if (start == RunState::EepromProgrammer) {
        options.scenario = bt4 ? qrdsim::Scenario::EepromProgBt4 : qrdsim::Scenario::EepromProgBt3;
    } else {
        options.startState = start;
    }
    options.dsp = bt4 ? qrdsim::Dsp::Bt4_367 : qrdsim::Dsp::Bt3_367;
    // An all-0xFF image is a blank EEPROM, so every page differs from its image and has to be
    // written.
    options.eepromImage = Bytes(qrdsim::kEepromBytes, 0xFF);
    return options;
}

struct Rig {
    // sim is declared before link, so it is built from options first and link's member initializer
    // can take its ports and clock.
    Rig(RunState start, int board, qrdsim::SimOptions options) : sim(std::move(options)) {
        link.SelectPort("COM1");
        Assume(start, board);
    }
    Rig(RunState start, int board) : Rig(start, board, BlankUnit(start, board)) {}

    // What the search would have found: the running code at the start rate.
    void Assume(RunState start, int board) {
        // Gives the link the identity the search would have found, so Run goes straight to
        // programming. Application maps to kStateApplication, and every other start state,
        // DebugMonitor included, maps to kStateEepromProgrammer.
        link.Assume(qrd::CUnitIdentity()
                        .SetState(start == RunState::Application ? qrd::kStateApplication
                                                                 : qrd::kStateEepromProgrammer)
                        .SetDspBoard(board));
    }
    int Run() {
        testing::internal::CaptureStdout();  // the packer's diagnostic lines
        const int result = qrd::CEepromProgrammer(link).ProgramEeprom(status, progress);
        // The captured text is kept so a test can check it is empty, which shows the packer's
        // lines went through the bar instead.
        packerOutput = testing::internal::GetCapturedStdout();
        return result;
    }
    // Bytes of the unit's pages [first, first + count).
    Bytes Pages(int first, int count) {
        // Pages(first, count) copies count*128 bytes starting at byte first*128. For example,
        // Pages(142, 89) covers bytes 18176 through 29567.
        const auto begin = sim.Unit().Memories().eeprom.begin() + first * kPageBytes;
        return Bytes(begin, begin + count * kPageBytes);
    }
    uint64_t Counter(const std::string& name, int page) {
        // Counters are keyed "name.page", e.g. "eeprom_page_writes.511".
        return sim.Unit().Counter(name + "." + std::to_string(page));
    }
    // Every line the installer sent, in order.
    std::vector<std::string> Commands() const {
        // Rebuilds lines from every byte the host wrote, splitting at '\n'. Empty lines are
        // dropped, and a final line with no '\n' is not returned.
        std::vector<std::string> lines;
        std::string line;
        for (uint8_t b : sim.HostWrites()) {
            if (b != '\n') {
                line.push_back(static_cast<char>(b));
            } else if (!line.empty()) {
                lines.push_back(std::move(line));
                line.clear();
            }
        }
        return lines;
    }
    int CountCommands(const std::string& prefix) const {
        const auto lines = Commands();
        // This is a prefix match, so CountCommands("de") counts every line that starts with "de",
        // such as "dei", "dew" and "det".
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const auto& c) { return c.starts_with(prefix); }));
    }
    // Keeps only the SetPos and Hide records, dropping range, show and line records, so tests
    // compare just how the bar moved.
    std::vector<std::string> Positions() const {
        std::vector<std::string> out;
        for (const auto& c : progress.calls) {
            if (c.starts_with("pos") || c == "hide") out.push_back(c);
        }
        return out;
    }
    // Opens the port for page commands, the EEPROM unlocked as the programming run does.
    void OpenForPages() {
        // A failed ASSERT here returns from this helper only. The unlock line is then sent and its
        // newline awaited within kDelLimitMs, and the result of that send is not checked.
        std::string scratch;
        ASSERT_EQ(link.OpenPort(scratch), 1);
        link.SendExpectNl(qrd::AsBytes(qrd::kCmdDel0), qrd::kDelLimitMs);
    }

    qrdtest::CInProcessSim sim;
    qrd::CDeviceLink link{sim.Ports(), sim.Clock()};
    CRecordingProgress progress;
    std::string status;
    std::string packerOutput;
};

// Zero-fills the bytes up to pages*128. For example, 200 bytes in 2 pages gets 56 trailing zeros.
// Input longer than that is cut off by resize.
Bytes Padded(std::span<const uint8_t> bytes, size_t pages) {
    Bytes out(bytes.begin(), bytes.end());
    out.resize(pages * kPageBytes, 0);
    return out;
}

// Builds the same layout as the directory: entries from byte 0, the tag at byte 112, zeros
// elsewhere.
Bytes DirectoryPage(const std::string& entries, const std::string& tag) {
    Bytes page(kPageBytes, 0);
    std::copy(entries.begin(), entries.end(), page.begin());
    std::copy(tag.begin(), tag.end(), page.begin() + 112);
    return page;
}

struct BoardCase {
    const char* name;
    RunState start;
    int board;
    EepromItemId text;
    std::array<EepromItemId, 3> data;
    std::array<int, 3> dataPages;  // first page of each data image
    // The page after the third data image, which holds the empty-image marker. The word image
    // follows at emptyPage + 1.
    int emptyPage;
    std::string directory;
    std::string tag;
    // Expected SetPos and Hide records, in order, as Positions returns them.
    std::vector<std::string> positions;
};

// Each directory entry is two 4-character hex fields: the start page, then the byte length. For
// BT4, "  8e2c4c" is page 0x8e = 142 with 0x2c4c = 11340 bytes, which takes 89 pages and so ends
// where the next image starts at 231. The last two entries are the empty marker (447 and 448 here)
// and the 0x980 = 2432-byte word image. The positions after "pos 0" are those start pages, then
// the range end.
const std::vector<BoardCase> kBoards = {
    {"BT4 from the application",
     RunState::Application,
     6,
     EepromItemId::TextA,
     {EepromItemId::Data1Bt4, EepromItemId::Data2Bt4, EepromItemId::Data3Bt4},
     {142, 231, 332},
     447,
     "  8e2c4c  e7322b 14c396c 1bf   1 1c0 980",
     "BT4",
     {"pos 1", "pos 0", "pos 142", "pos 231", "pos 332", "pos 447", "pos 448", "pos 466", "hide"}},
    {"BT3 from the EEPROM programmer",
     RunState::EepromProgrammer,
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
        EXPECT_EQ(rig.sim.Unit().State(), c.start);  // back where it started

        EXPECT_EQ(rig.Pages(qrd::kDirectoryPage, 1), DirectoryPage(c.directory, c.tag));
        // The text image fills pages 0 to 141, zero-padded at the end.
        EXPECT_EQ(rig.Pages(0, 142), Padded(qrd::GetEepromItem(c.text), 142));
        // Only board 6 stores its data images raw. The other board's images are checked by
        // unpacking what landed in the pages.
        const bool packed = c.board != 6;
        for (size_t i = 0; i < 3; ++i) {
            const auto image = qrd::GetEepromItem(c.data[i]);
            // An image spans from its start page to the next image's start, or to emptyPage for
            // the last one. For example, BT4's third image spans 447 - 332 = 115 pages.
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
        // The empty marker is seven bytes when packed and one zero byte when raw, which matches
        // the lengths 7 and 1 in the directories.
        const Bytes empty = packed ? Bytes{0, 0, 1, 0, 0, 0, 0} : Bytes{0};
        EXPECT_EQ(rig.Pages(c.emptyPage, 1), Padded(empty, 1));
        // The word image arrives high byte first.
        const auto words = qrd::GetEepromItem(EepromItemId::Words);
        const Bytes wordPages = rig.Pages(c.emptyPage + 1, 19);
        // i ^ 1 swaps each byte pair, so words[0] is found at wordPages[1] and words[1] at
        // wordPages[0]. The 19 pages hold exactly the 2432 bytes named in the directory.
        for (size_t i = 0; i < words.size(); ++i) ASSERT_EQ(wordPages[i ^ 1], words[i]) << i;

        // The directory is blanked first and completed last.
        std::vector<std::string> writes;
        for (const auto& cmd : rig.Commands()) {
            // Each page write begins with a quarter-0 "dew0" line. Characters 4 to 7 are the page
            // in hex, and "01ff" is page 511, the directory.
            if (cmd.starts_with("dew0")) writes.push_back(cmd.substr(4, 4));
        }
        ASSERT_GE(writes.size(), 2u);
        EXPECT_EQ(writes.front(), "01ff");
        EXPECT_EQ(writes.back(), "01ff");
        EXPECT_EQ(rig.Counter("eeprom_page_writes", qrd::kDirectoryPage), 2u);

        // The range's upper end equals the last position before "hide".
        EXPECT_EQ(rig.progress.calls.front(), c.board == 6 ? "range 0 466" : "range 0 564");
        EXPECT_EQ(rig.Positions(), c.positions);
        // The packed board reports four packer lines through the bar, and BT4 reports none.
        const int packerLines = packed ? 4 : 0;
        // The packer's lines go through the bar, so a terminal's bar line stays whole.
        EXPECT_EQ(std::count_if(rig.progress.calls.begin(), rig.progress.calls.end(),
                                [](const std::string& call) {
                                    return call.starts_with("line Hash Memory: ");
                                }),
                  packerLines);
        EXPECT_EQ(rig.packerOutput, "");
        const bool fromApplication = c.start == RunState::Application;
        // Entering the debug monitor and the "P1P0" line happen only when starting from the
        // application. "SSB7" is sent once from either start.
        EXPECT_EQ(rig.CountCommands("D6079.2"), fromApplication ? 1 : 0);
        EXPECT_EQ(rig.CountCommands("P1P0"), fromApplication ? 1 : 0);
        EXPECT_EQ(rig.CountCommands("SSB7"), 1);
    }
}

TEST(ProgramEeprom, UpToDateUnitGetsOnlyTheDirectoryWrittenTwice) {
    Rig rig(RunState::Application, 6);
    ASSERT_EQ(rig.Run(), 1);
    // Counters after the first run. since() subtracts these and treats a key absent from the
    // snapshot as 0.
    const auto before = rig.sim.Unit().Counters();
    auto since = [&](const std::string& name, int page) {
        const std::string key = name + "." + std::to_string(page);
        const auto it = before.find(key);
        return rig.Counter(name, page) - (it == before.end() ? 0 : it->second);
    };
    // Sets the starting identity again for the second run, as Rig's constructor did for the first.
    rig.Assume(RunState::Application, 6);
    // Page 10's next four reads come back short, so it is taken as differing and rewritten.
    rig.sim.Unit().MutableFaults().eepromShortReads = {{10, 4}};  // every sending of one read
    ASSERT_EQ(rig.Run(), 1);
    // Pages 0 to 466 are BT4's whole range. Every one except page 10 is read exactly once and
    // never written.
    for (int page = 0; page <= 466; ++page) {
        // Four sendings of the short read, then the read-back after the write.
        EXPECT_EQ(since("eeprom_page_reads", page), page == 10 ? 5u : 1u) << page;
        EXPECT_EQ(since("eeprom_page_writes", page), page == 10 ? 1u : 0u) << page;
    }
    EXPECT_EQ(since("eeprom_page_writes", qrd::kDirectoryPage), 2u);
}

TEST(ProgramEeprom, UnitLeftInTheDebugMonitorAfterTheCommitFailsWithThePortClosed) {
    qrdsim::SimOptions options = BlankUnit(RunState::Application, 6);
    // "dx" is ignored 100 times, so leaving the debug monitor never succeeds. The failure comes
    // after both directory writes.
    options.faults.ignoredLines = {{"dx", 100}};
    Rig rig(RunState::Application, 6, options);
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(rig.status, "Programming EEPROM Failed. Try Again");
    EXPECT_EQ(rig.Counter("eeprom_page_writes", qrd::kDirectoryPage), 2u);  // blank, complete
    EXPECT_EQ(rig.sim.Unit().State(), RunState::DebugMonitor);
    // Even this failure closes the port and hides the bar.
    EXPECT_FALSE(rig.link.IsOpen());
    ASSERT_FALSE(rig.progress.calls.empty());
    EXPECT_EQ(rig.progress.calls.back(), "hide");
}

TEST(ProgramEeprom, IdentifierQueryDecidesBeforeAnyPageCommand) {
    struct Case {
        const char* reply;
        int result;
    };
    // The first three replies are accepted and the last is refused. Only the refusal is checked
    // further.
    const Case cases[] = {{"24c512 d51f", 1}, {"xx5d1fyy", 1}, {"7bf", 1}, {"d5 1f 5d1 7b", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        qrdsim::SimOptions options = BlankUnit(RunState::Application, 6);
        options.eepromIdent = c.reply;
        Rig rig(RunState::Application, 6, options);
        EXPECT_EQ(rig.Run(), c.result);
        if (c.result == 1) continue;
        EXPECT_EQ(rig.status, "Programming EEPROM Failed. Try Again");
        // A refused identifier means no page write or page read command is sent at all.
        EXPECT_EQ(rig.CountCommands("dew") + rig.CountCommands("det"), 0);
        // The failure exit still sends "del1" and leaves the debug monitor.
        const auto commands = rig.Commands();
        // Searching from "dei" onward checks that "del1" and "dx" come after the query.
        const auto dei = std::find(commands.begin(), commands.end(), "dei");
        ASSERT_NE(dei, commands.end());
        EXPECT_NE(std::find(dei, commands.end(), "del1"), commands.end());
        EXPECT_NE(std::find(dei, commands.end(), "dx"), commands.end());
        EXPECT_EQ(rig.sim.Unit().State(), RunState::Application);
        EXPECT_FALSE(rig.link.IsOpen());
        EXPECT_EQ(rig.progress.calls.back(), "hide");
    }
}

TEST(ProgramEeprom, EarlyFailuresLeaveTheirOwnMessage) {
    {
        Rig rig(RunState::Application, 6);
        // No unit sits on COM4, so the connection fails before any EEPROM step.
        rig.link.SelectPort("COM4");
        EXPECT_EQ(rig.Run(), 0);
        EXPECT_EQ(rig.status, "Cannot connect to QRD 20 EEPROM not programmed");
        EXPECT_FALSE(rig.link.IsOpen());
    }
    {
        qrdsim::SimOptions options = BlankUnit(RunState::Application, 6);
        options.faults.ignoredLines = {{"P3P0", 100}};
        Rig rig(RunState::Application, 6, options);
        // Zone 3 is switched on by feeding the unit directly at its current rate. Because "P3P0"
        // is ignored, the zone never turns off.
        const std::string zoneOn = "\nP3P1\n";  // switched on at the unit before the run
        rig.sim.Unit().Feed(qrd::AsBytes(zoneOn), rig.sim.Unit().CurrentBaud());
        ASSERT_TRUE(rig.sim.Unit().ZonePower(3));
        EXPECT_EQ(rig.Run(), 0);
        EXPECT_EQ(rig.status, "QRD 20 main processor not responding");
        EXPECT_FALSE(rig.link.IsOpen());
        EXPECT_EQ(rig.CountCommands("P3P?"), 4);  // four passes
        EXPECT_EQ(rig.CountCommands("P3P0"), 5);  // and the off command again in each
        // This failure comes before the bar is touched, so no progress call is made.
        EXPECT_TRUE(rig.progress.calls.empty());
    }
    {
        qrdsim::SimOptions options = BlankUnit(RunState::Application, 6);
        options.model = qrdsim::Model::Qrd2;  // answers, but names no model it serves
        Rig rig(RunState::Application, 6, options);
        EXPECT_EQ(rig.Run(), 0);
        // The rate change fails, and this is the status for that.
        EXPECT_EQ(rig.status, "Failed to switch to 115200 kbs");
        EXPECT_FALSE(rig.link.IsOpen());
    }
    {
        qrdsim::SimOptions options = BlankUnit(RunState::Application, 6);
        options.faults.ignoredLines = {{"D6079.2", 100}};
        Rig rig(RunState::Application, 6, options);
        EXPECT_EQ(rig.Run(), 0);
        EXPECT_EQ(rig.status, "Failed to enter debug mode");
        EXPECT_FALSE(rig.link.IsOpen());
        EXPECT_EQ(rig.CountCommands("D6079.2"), 3);  // one per probe that found the application
        // The "de" prefix covers every EEPROM command, so zero means none was sent.
        EXPECT_EQ(rig.CountCommands("de"), 0);       // no EEPROM command
        EXPECT_TRUE(rig.progress.calls.empty());
    }
}

// Keeps only host-to-unit writes, each as one string. The comparisons below rely on each command
// arriving in a single OnBytes call, with its '\n'.
class CSentBytes : public qrd::ILinkTrace {
public:
    void OnBytes(bool sent, qrd::Bytes bytes, const char*) override {
        if (sent) writes.emplace_back(bytes.begin(), bytes.end());
    }
    std::vector<std::string> writes;
};

TEST(EepromPages, CommandsCarryPageAndDataAsHexText) {
    Rig rig(RunState::DebugMonitor, 6);
    rig.OpenForPages();
    CSentBytes sent;
    rig.link.SetTrace(&sent);

    // All bytes are zero except the last, so only quarter 3's data ends differently.
    std::array<uint8_t, 128> page{};
    page[127] = 0xA5;
    EXPECT_EQ(qrd::CEepromProgrammer(rig.link).WriteEepromPage(0x1c0, page), 1);
    std::vector<std::string> quarters;
    for (const auto& w : sent.writes) {
        if (w.starts_with("dew")) quarters.push_back(w);
    }
    ASSERT_EQ(quarters.size(), 4u);
    // A quarter line is "dew", the quarter digit, the page as four hex digits ("01c0"), then 32
    // bytes as 64 hex characters. Quarter 3 carries bytes 96 to 127, so page[127] = 0xA5 ends it
    // as lowercase "a5".
    EXPECT_EQ(quarters[2], "dew201c0" + std::string(64, '0') + "\n");
    EXPECT_EQ(quarters[3], "dew301c0" + std::string(62, '0') + "a5\n");
    EXPECT_EQ(rig.Pages(0x1c0, 1), Bytes(page.begin(), page.end()));

    sent.writes.clear();
    std::array<uint8_t, 129> buffer{};
    EXPECT_EQ(qrd::CEepromProgrammer(rig.link).ReadEepromPage(0x1c0, buffer), 1);
    // A page read is one "det" line carrying the page in hex.
    EXPECT_EQ(std::count(sent.writes.begin(), sent.writes.end(), "det01c0\n"), 1);
    EXPECT_EQ(buffer[127], 0xA5);

    // Page numbers outside the EEPROM and empty runs send nothing.
    sent.writes.clear();
    int counter = 3;
    // An empty run returns 0 and leaves the page counter unchanged.
    EXPECT_EQ(qrd::CEepromProgrammer(rig.link).WritePages(counter, {}), 0);
    // 512 is one past the last page, so the read is refused before anything is sent.
    EXPECT_EQ(qrd::CEepromProgrammer(rig.link).ReadEepromPage(512, buffer), 0);
    EXPECT_EQ(qrd::CEepromProgrammer(rig.link).WriteEepromPage(-1, page), 0);
    EXPECT_TRUE(sent.writes.empty());
    EXPECT_EQ(counter, 3);
    rig.link.SetTrace(nullptr);
}

TEST(EepromPages, PackedImageThatGrowsIsWrittenWholeAndARefusedOneFails) {
    Rig rig(RunState::DebugMonitor, 5);
    rig.OpenForPages();
    qrd::CEepromProgrammer programmer(rig.link);

    // Bytes with both top bits set cost 10 bits each: the packed form outgrows n + 12.
    Bytes block(3000);
    // A fixed linear congruential sequence. Its top six bits ORed with 0xC0 give bytes 0xC0 to
    // 0xFF, the same on every run.
    uint32_t x = 12345;
    for (auto& b : block) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(0xC0 | (x >> 26));
    }
    // The counter is the next free page. It starts at 100 and after the write points past the
    // image, so counter - 100 is the number of pages used.
    int counter = 100;
    EXPECT_EQ(programmer.WritePackedImage(counter, block, rig.progress), 1);
    const int pages = counter - 100;
    const auto decoded = qrdtest::Unpack(rig.Pages(100, pages));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->bytes, block);
    // Bytes 4 to 7 of the directory are the first entry's length field in hex, e.g. "2c4c" in "
    // 8e2c4c".
    const int packedLength = std::stoi(
        std::string(programmer.Directory().begin() + 4, programmer.Directory().begin() + 8),
        nullptr, 16);
    EXPECT_GT(packedLength, static_cast<int>(block.size()) + 12);
    // Pages = length rounded up to whole pages. For example, 11340 bytes gives (11340 + 127) / 128
    // = 89.
    EXPECT_EQ(pages, (packedLength + 127) / 128);

    // A block above the packer's limit is refused: entry of length 0, no page command.
    rig.sim.ClearHostWrites();
    const Bytes huge(0x78801, 0);
    EXPECT_EQ(programmer.WritePackedImage(counter, huge, rig.progress), 0);
    EXPECT_EQ(rig.CountCommands("det") + rig.CountCommands("dew"), 0);
    char entry[9];
    // The refused image still gets an entry: the page counter as 4-wide hex, then a length field
    // of "   0". That makes eight characters in bytes 8 to 15, the second entry.
    std::snprintf(entry, sizeof entry, "%4x   0", static_cast<unsigned>(counter));
    EXPECT_EQ(std::string(programmer.Directory().begin() + 8, programmer.Directory().begin() + 16),
              entry);
}

TEST(EepromDirectory, EntriesAreFourDigitFieldsThatNeverReachTheBoardTag) {
    qrd::DirectoryPage dir{};
    int pos = 0;
    // Each accepted entry writes eight characters at pos and advances pos by 8.
    EXPECT_TRUE(qrd::PutDirectoryEntry(dir, pos, 0x8e, 0x2c4c));
    EXPECT_TRUE(qrd::PutDirectoryEntry(dir, pos, 0x1bf, 0x1));
    // Seventeen bytes are compared so the zero after the second entry is checked too.
    EXPECT_EQ(std::string(dir.begin(), dir.begin() + 17), std::string("  8e2c4c 1bf   1\0", 17));
    // 0x10000 needs five hex digits, so the entry is refused and pos stays at 16.
    EXPECT_FALSE(qrd::PutDirectoryEntry(dir, pos, 0x1c0, 0x10000));
    EXPECT_EQ(pos, 16);
    // An entry at 104 fills bytes 104 to 111, just before the tag at 112. The one after it would
    // reach the tag and is refused.
    pos = 104;
    EXPECT_TRUE(qrd::PutDirectoryEntry(dir, pos, 1, 2));
    EXPECT_FALSE(qrd::PutDirectoryEntry(dir, pos, 1, 2));
    qrd::PutBoardTag(dir, "BT3");
    EXPECT_EQ(std::string(dir.begin() + 104, dir.begin() + 117),
              std::string("   1   2BT3\0\0", 13));
}

}  // namespace
