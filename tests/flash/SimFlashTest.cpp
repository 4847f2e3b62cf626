// Programming and verifying the flash of the simulated unit, for both loader generations.
#include <gtest/gtest.h>

#include <algorithm>

#include "LoaderRig.h"
#include "ProgressLog.h"
#include "common/InProcessSim.h"
#include "flash/FlashPayload.h"
#include "flash/FlashProgrammer.h"

namespace {

bool Sent(const std::vector<uint8_t>& stream, std::vector<uint8_t> bytes) {
    return std::search(stream.begin(), stream.end(), bytes.begin(), bytes.end()) != stream.end();
}

class SimFlash : public ::testing::TestWithParam<const char*> {};

TEST_P(SimFlash, ProgrammedImageReadsBackWordForWord) {
    qrdsim::SimOptions options;
    options.loaderVersion = GetParam();
    qrdtest::CLoaderRig rig(options);
    ASSERT_TRUE(rig.entered) << rig.status;
    auto& [sim, link, progress, status, entered] = rig;

    ASSERT_EQ(
        qrd::CFlashProgrammer(link).ProgramFlash(status, progress, qrd::FlashImageKind::MainCode),
        1)
        << status;
    EXPECT_EQ(status, "Flash Programming Done. Verifying ...");
    const qrd::FlashImage image = qrd::GetFlashImage(qrd::FlashImageId::Main);
    const std::vector<uint8_t>& flash = sim.Unit().Memories().flash;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    EXPECT_EQ(sim.Unit().Memories().settings[0], 'v');
    EXPECT_TRUE(Sent(sim.HostWrites(), {'m', 0x00, 0x80}));
    EXPECT_TRUE(Sent(sim.HostWrites(), {'m', 0xE8, 0x80}));
    EXPECT_EQ(sim.Unit().Counter("flash_page_writes"), 466u);
    EXPECT_EQ(sim.Unit().Counter("flash_word_reads"), 466u * 128);  // read back before the marker

    ASSERT_EQ(
        qrd::CFlashProgrammer(link).VerifyFlash(status, progress, qrd::FlashImageKind::MainCode), 1)
        << status;
    EXPECT_EQ(status, "Verified OK.");
    EXPECT_EQ(sim.Unit().Counter("flash_word_reads"), 2u * 466 * 128);
    EXPECT_EQ(sim.Unit().State(), qrdsim::RunState::Application);
}

// "21": ATmega103 behind a loader of version 201; "30": ATmega128, loader 300. The
// ATmega103's fuse byte reads back in another form than it is written: written 0xB7 or
// 0xBE, it must read back with (value AND 0x2F) equal to 0x07 or 0x0E.
INSTANTIATE_TEST_SUITE_P(LoaderGenerations, SimFlash, ::testing::Values("21", "30"));

TEST(SimFlashFault, PageThatDidNotStickLeavesTheCodeMarkedInvalid) {
    qrdsim::SimOptions options;
    options.faults.flashStuckPages = {{200, 1}};
    qrdtest::CLoaderRig rig(options);
    ASSERT_TRUE(rig.entered) << rig.status;
    auto& [sim, link, progress, status, entered] = rig;

    EXPECT_EQ(
        qrd::CFlashProgrammer(link).ProgramFlash(status, progress, qrd::FlashImageKind::MainCode),
        0);
    EXPECT_EQ(status, "Programming Failed. Try Again");
    EXPECT_EQ(sim.Unit().Counter("faults"), 1u);
    EXPECT_EQ(sim.Unit().Memories().settings[0], 0x00);
    EXPECT_EQ(sim.Unit().Memories().settings[1], 0x00);
    // Reading back stopped in the page that did not stick.
    EXPECT_EQ(sim.Unit().Counter("flash_word_reads") / 128, 200u);
    EXPECT_EQ(sim.Unit().State(), qrdsim::RunState::Loader);
    EXPECT_FALSE(progress.visible);
}

}  // namespace
