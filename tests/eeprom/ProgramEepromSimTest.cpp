// Programming the content EEPROM of the simulated unit, found by the real search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/InProcessSim.h"
#include "eeprom/EepromDirectory.h"
#include "eeprom/EepromProgrammer.h"
#include "link/DeviceLink.h"
#include "tests/common/NoProgress.h"

namespace {

using qrdtest::CNoProgress;
using Bytes = std::vector<uint8_t>;

// Copies the 128 bytes of the directory page straight out of the simulated unit's EEPROM, so a
// comparison covers the entries, the board tag and the zero padding between them.
Bytes DirectoryOf(qrdtest::CInProcessSim& sim) {
    const auto& eeprom = sim.Unit().Memories().eeprom;
    const auto begin = eeprom.begin() + qrd::kDirectoryPage * 128;
    return Bytes(begin, begin + 128);
}

// Expected directory page: the entry text from byte 0, the board tag from byte 112, and every
// other byte zero. Any stray byte between the entries and the tag makes the comparison fail.
Bytes ExpectedDirectory(const std::string& entries, const std::string& tag) {
    Bytes page(128, 0);
    std::copy(entries.begin(), entries.end(), page.begin());
    std::copy(tag.begin(), tag.end(), page.begin() + 112);
    return page;
}

// Finds the unit as the installer does, then programs its EEPROM.
int FindAndProgram(qrd::CDeviceLink& link, int dspBoard, std::string& status) {
    CNoProgress progress;
    // Each call resets the link and searches again, so the repeat run in a test starts from a
    // fresh search and not from what the previous run learned.
    link.Reset();
    if (!link.FindDevice(status)) return -1;
    // A non-zero board overrides what the search found. With 0, the board comes from the running
    // code's own report.
    if (dspBoard != 0)
        link.Assume(link.Identity().SetDspBoard(dspBoard));  // the hardware check's finding
    // The run's printed diagnostic lines are captured and thrown away, so they stay out of the
    // test log.
    testing::internal::CaptureStdout();
    const int result = qrd::CEepromProgrammer(link).ProgramEeprom(status, progress);
    testing::internal::GetCapturedStdout();
    return result;
}

int FindAndProgram(qrd::CDeviceLink& link, int dspBoard) {
    std::string status;
    return FindAndProgram(link, dspBoard, status);
}

TEST(ProgramEepromSim, ProgramsBothBoardsAndRepeatsWithTwoDirectoryWrites) {
    struct Case {
        const char* name;
        qrdsim::Scenario scenario;
        int dspBoard;  // 0: as the EEPROM programmer's banner says
        std::string entries;
        std::string tag;
        qrdsim::RunState endState;
    };
    const Case cases[] = {
        {"BT3 EEPROM programmer", qrdsim::Scenario::EepromProgBt3, 0,
         "  8e47bd 11e27cd 16e2d8f 1ca   7 1cb 980", "BT3", qrdsim::RunState::EepromProgrammer},
        {"BT4 application", qrdsim::Scenario::LaterGen, 6,
         "  8e2c4c  e7322b 14c396c 1bf   1 1c0 980", "BT4", qrdsim::RunState::Application},
    };
    // Each case builds its own simulated unit, so its counters start at zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qrdsim::SimOptions options;
        options.scenario = c.scenario;
        qrdtest::CInProcessSim sim(options);
        qrd::CDeviceLink link(sim.Ports(), sim.Clock());
        link.SelectPort("COM1");

        ASSERT_EQ(FindAndProgram(link, c.dspBoard), 1);
        EXPECT_EQ(DirectoryOf(sim), ExpectedDirectory(c.entries, c.tag));
        EXPECT_EQ(sim.Unit().State(), c.endState);
        // Counters are snapshotted after the first run, so the repeat run below is measured as
        // differences.
        const uint64_t writes = sim.Unit().Counter("eeprom_page_writes");
        const uint64_t reads = sim.Unit().Counter("eeprom_page_reads");
        // A blank unit needs every image page written. More than 400 is a lower bound that holds
        // for both boards.
        EXPECT_GT(writes, 400u);

        ASSERT_EQ(FindAndProgram(link, c.dspBoard), 1);
        // On the repeat every image page already matches, so only the directory page is written:
        // once to blank it and once to complete it.
        EXPECT_EQ(sim.Unit().Counter("eeprom_page_writes") - writes, 2u);
        // Page 511 is the directory page. Two writes in each of the two runs make 4.
        EXPECT_EQ(sim.Unit().Counter("eeprom_page_writes.511"), 4u);
        const uint64_t pagesRead = sim.Unit().Counter("eeprom_page_reads") - reads;
        EXPECT_EQ(pagesRead, (c.tag == "BT3" ? 478u : 467u) + 4u);  // images once, directory 4x
    }
}

TEST(ProgramEepromSim, PageThatNeverSticksLeavesTheDirectoryBlank) {
    qrdsim::SimOptions options;
    options.scenario = qrdsim::Scenario::LaterGen;
    // Page 300 refuses its next three writes, which the counters below show is as many writes as
    // the programmer attempts on one page.
    options.faults.eepromStuckPages = {{300, 3}};
    qrdtest::CInProcessSim sim(options);
    qrd::CDeviceLink link(sim.Ports(), sim.Clock());
    link.SelectPort("COM1");

    std::string status;
    EXPECT_EQ(FindAndProgram(link, 6, status), 0);
    EXPECT_EQ(status, "Programming EEPROM Failed. Try Again");
    EXPECT_EQ(sim.Unit().Counter("eeprom_page_writes.300"), 3u);
    EXPECT_EQ(sim.Unit().Counter("eeprom_page_reads.300"), 4u);  // before, and after each write
    // Page 301 untouched shows the run stops at the first page that will not stick.
    EXPECT_EQ(sim.Unit().Counter("eeprom_page_writes.301"), 0u);
    EXPECT_EQ(sim.Unit().Counter("eeprom_page_reads.301"), 0u);
    // The directory was blanked before the images and would be completed only after all of them
    // succeed, so a failed run leaves it all zero.
    EXPECT_EQ(DirectoryOf(sim), Bytes(128, 0));
    EXPECT_EQ(sim.Unit().State(), qrdsim::RunState::Application);
    EXPECT_FALSE(link.IsOpen());

    // The next run finds the page willing and completes.
    EXPECT_EQ(FindAndProgram(link, 6), 1);
    // Byte 112 is where the board tag starts, so a 'B' there means the directory was completed.
    EXPECT_EQ(DirectoryOf(sim)[112], 'B');
}

}  // namespace
