// Loader commands that move the unit's address, sent again after their reply was lost:
// against the simulated unit, which carries such a command out and then goes silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "LoaderRig.h"
#include "ProgressLog.h"
#include "common/InProcessSim.h"
#include "flash/FlashPayload.h"
#include "flash/FlashProgrammer.h"
#include "flash/SettingsMemory.h"

namespace {

using qrd::SettingsBuffer;
using LostReply = qrdsim::SimFaults::LostReply;

// A unit running its application, found and with the port open.
struct SimRig {
    explicit SimRig(qrdsim::SimOptions options) : sim(options) {
        EXPECT_EQ(link.FindDevice(status), 1) << status;
        EXPECT_EQ(link.OpenPort(status), 1) << status;
    }
    const std::vector<uint8_t>& Settings() { return sim.Unit().Memories().settings; }
    SettingsBuffer CurrentSettings() {
        SettingsBuffer out{};
        std::copy(Settings().begin(), Settings().end(), out.begin());
        return out;
    }

    qrdtest::CInProcessSim sim;
    qrd::CDeviceLink link{sim.Ports(), sim.Clock()};
    qrd::CFlashProgrammer flash{link};
    qrd::CSettingsMemory memory{link};
    qrdtest::CProgressLog progress;
    std::string status;
};

TEST(LoaderResend, SettingsWriteWhoseAcknowledgementWasLostStaysAtItsAddress) {
    // 0x3F is the last byte before the identification block, which the write never touches.
    qrdsim::SimOptions options;
    options.faults.lostReplies = {LostReply{'d', 0x3F, 1}};
    SimRig rig(options);
    const std::vector<uint8_t> before = rig.Settings();
    SettingsBuffer fresh = rig.CurrentSettings();
    fresh[0x3F] = static_cast<uint8_t>(before[0x40] ^ 0x5A);
    ASSERT_NE(fresh[0x3F], before[0x3F]);

    ASSERT_EQ(rig.memory.WriteSettings(rig.status, rig.progress, fresh), 1) << rig.status;
    EXPECT_EQ(rig.sim.Unit().Counter("lost_replies"), 1u);
    EXPECT_EQ(rig.Settings()[0x3F], fresh[0x3F]);
    EXPECT_EQ(rig.Settings()[0x40], before[0x40]);
}

TEST(LoaderResend, SettingsReadBackWhoseReplyWasLostReadsItsOwnAddress) {
    // The first write of 0x3F does not stick and the read-back's reply is lost; the byte
    // after it holds the wanted value, so reading on from the moved address would
    // take the write for done.
    qrdsim::SimOptions options;
    options.faults.settingsBadWrites = {{0x3F, 1}};
    options.faults.lostReplies = {LostReply{'D', 0x3F, 1}};
    SimRig rig(options);
    const std::vector<uint8_t> before = rig.Settings();
    SettingsBuffer fresh = rig.CurrentSettings();
    fresh[0x3F] = before[0x40];
    ASSERT_NE(fresh[0x3F], before[0x3F]);

    ASSERT_EQ(rig.memory.WriteSettings(rig.status, rig.progress, fresh), 1) << rig.status;
    EXPECT_EQ(rig.sim.Unit().Counter("lost_replies"), 1u);
    EXPECT_EQ(rig.Settings()[0x3F], fresh[0x3F]);
}

// A lost acknowledgement of the first, a middle and the last block of a page buffer.
class LoaderResendBlock : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LoaderResendBlock, PageLoadStartsAgainAndThePageIsRight) {
    qrdsim::SimOptions options;
    options.faults.lostReplies = {LostReply{'C', GetParam(), 1}};
    qrdtest::CLoaderRig rig(options);
    ASSERT_TRUE(rig.entered) << rig.status;
    auto& [sim, link, progress, status, entered] = rig;

    ASSERT_EQ(qrd::CFlashProgrammer(link).ProgramFlash(status, progress,
                                                       qrd::FlashImageKind::EepromProgrammer),
              1)
        << status;
    EXPECT_EQ(sim.Unit().Counter("lost_replies"), 1u);
    const qrd::FlashImage image = qrd::GetFlashImage(qrd::FlashImageId::EeprogBt4);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), sim.Unit().Memories().flash.begin()));
}

INSTANTIATE_TEST_SUITE_P(Blocks, LoaderResendBlock, ::testing::Values(0x00u, 0x10u, 0x70u));

TEST(LoaderResend, FlashWordReadWhoseReplyWasLostIsReadFromItsOwnAddress) {
    // A wrong word followed by a word that holds what the wrong one should: reading on
    // from the moved address would accept it.
    const qrd::FlashImage image = qrd::GetFlashImage(qrd::FlashImageId::Main);
    const int words = qrd::ProgrammedWords(image);
    int bad = 0;
    while (bad + 1 < words && qrd::ImageWord(image, bad) != qrd::ImageWord(image, bad + 1)) ++bad;
    ASSERT_LT(bad + 1, words);
    qrdsim::SimOptions options;
    options.scenario = qrdsim::Scenario::Current;
    options.flashImage.assign(image.begin(), image.end());
    options.flashImage[2 * bad] ^= 0x01;
    options.faults.lostReplies = {LostReply{'R', static_cast<uint32_t>(bad), 1}};
    SimRig rig(options);

    EXPECT_EQ(rig.flash.VerifyFlash(rig.status, rig.progress, qrd::FlashImageKind::MainCode), 0);
    EXPECT_EQ(rig.status, "Verify FAILED.");
    EXPECT_EQ(rig.sim.Unit().Counter("lost_replies"), 1u);
}

}  // namespace
