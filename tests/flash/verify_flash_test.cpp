// VerifyFlash against the scripted unit: word-by-word read-back, re-addressing, failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptedUnit.h"
#include "flash/FlashPayload.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A unit running the EEPROM programmer image (51 pages) at 19200.
struct VerifyRig : qrdtest::FlashRig {
    VerifyRig() {
        const qrd::FlashImage image = qrd::GetFlashImage(qrd::FlashImageId::EeprogBt4);
        std::copy(image.begin(), image.end(), unit.flash.begin());
        unit.inLoader = false;
        unit.identity = "QRD 20 EEPROM Prog BT4 v0.90\n";
        link.m_state = qrd::kStateEepromProgrammer;
        link.m_baudIndex = 0;
        link.OpenPort(status);
    }
    int Verify() { return link.VerifyFlash(status, progress, 1); }
    // Address commands of the read-back after the first one.
    std::vector<Bytes> Readdresses() const {
        std::vector<Bytes> out;
        bool first = true;
        for (const Bytes& c : unit.Commands()) {
            if (c.size() != 3 || c[0] != 'a') continue;
            if (!first) out.push_back(c);
            first = false;
        }
        return out;
    }
};

TEST(VerifyFlash, ReadsEveryProgrammedWordAndRestartsTheCode) {
    VerifyRig rig;
    EXPECT_EQ(rig.Verify(), 1) << rig.status;
    EXPECT_EQ(rig.status, "Verified OK.");
    EXPECT_EQ(rig.link.m_flashWords, 51 * 128);
    EXPECT_EQ(rig.unit.CountLetter('R'), 51 * 128);
    EXPECT_TRUE(rig.Readdresses().empty());
    EXPECT_EQ(rig.progress.calls, (std::vector<std::string>{"range 0 51", "show", "hide"}));
    EXPECT_EQ(rig.progress.positions, 1 + 51);  // start, then once per 128 words
    EXPECT_EQ(rig.progress.lastPos, 50);
    EXPECT_FALSE(rig.unit.inLoader);
    EXPECT_FALSE(rig.link.IsOpen());
    EXPECT_EQ(rig.link.m_nonBlockingReads, 0);
    // 'x', 'P', the signature and the first address open the read-back; 'y' closes it and
    // the loader exit follows; the clock is set afterwards.
    const std::vector<Bytes> commands = rig.unit.Commands();
    const auto open = std::find(commands.begin(), commands.end(), Bytes{'x'});
    const auto firstRead = std::find(open, commands.end(), Bytes{'R'});
    const auto afterLastRead = std::find(commands.rbegin(), commands.rend(), Bytes{'R'}).base();
    const auto exit = std::find(afterLastRead, commands.end(), Bytes{'X'});
    ASSERT_NE(exit, commands.end());
    EXPECT_EQ(std::vector<Bytes>(open, firstRead),
              (std::vector<Bytes>{{'x'}, {'P'}, {'s'}, {'a', 0x00, 0x00}}));
    EXPECT_EQ(std::vector<Bytes>(afterLastRead, exit + 1),
              (std::vector<Bytes>{{'y'}, {'?', '\n'}, {'S'}, {'y'}, {'X'}}));
    EXPECT_NE(std::find(rig.unit.lines.begin(), rig.unit.lines.end(), "STD7"),
              rig.unit.lines.end());
}

TEST(VerifyFlash, WordReadWrongOnceIsReadAgainFromItsAddress) {
    VerifyRig rig;
    rig.unit.badReads[0x0123] = 1;
    EXPECT_EQ(rig.Verify(), 1) << rig.status;
    EXPECT_EQ(rig.Readdresses(), (std::vector<Bytes>{{'a', 0x01, 0x23}}));
    EXPECT_EQ(rig.unit.CountLetter('R'), 51 * 128 + 1);
}

TEST(VerifyFlash, LostRepliesDoNotLetTheReadBackSkipWords) {
    // The loader took every 'R' of one attempt and moved on, but no reply arrived. Reading
    // on from there would compare the erased words further up with the image and never
    // look at the bad word in between; setting the address back before every resend and
    // after the attempt finds it.
    VerifyRig rig;
    rig.unit.lostReads[0x195C] = 4;
    rig.unit.flash[2 * 0x195E] = 0x00;
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_EQ(rig.status, "Verify FAILED.");
    EXPECT_EQ(rig.Readdresses(),
              (std::vector<Bytes>{{'a', 0x19, 0x5C},
                                  {'a', 0x19, 0x5C},
                                  {'a', 0x19, 0x5C},
                                  {'a', 0x19, 0x5C},
                                  {'a', 0x19, 0x5E},
                                  {'a', 0x19, 0x5E}}));

    VerifyRig intact;
    intact.unit.lostReads[0x195C] = 4;
    EXPECT_EQ(intact.Verify(), 1) << intact.status;
    EXPECT_EQ(intact.unit.CountLetter('R'), 51 * 128 + 4);
}

TEST(VerifyFlash, WordWrongThreeTimesFailsTheVerification) {
    VerifyRig rig;
    rig.unit.badReads[0x0400] = 3;
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_EQ(rig.status, "Verify FAILED.");
    EXPECT_EQ(rig.Readdresses(), (std::vector<Bytes>{{'a', 0x04, 0x00}, {'a', 0x04, 0x00}}));
    EXPECT_EQ(rig.unit.CountLetter('R'), 0x400 + 3);  // nothing read after the bad word
    EXPECT_FALSE(rig.progress.visible);
    EXPECT_FALSE(rig.unit.inLoader);  // the loader was still left
    EXPECT_FALSE(rig.link.IsOpen());
}

TEST(VerifyFlash, UnacknowledgedFirstAddressStillEndsTheTransferAndLeaves) {
    VerifyRig rig;
    // Address commands before the read-back ('a' is only sent there) go unanswered.
    rig.unit.firstAddressNaks = 4;
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_EQ(rig.status, "Verify FAILED.");
    EXPECT_EQ(rig.unit.CountLetter('R'), 0);
    EXPECT_GE(rig.unit.CountLetter('y'), 1);
    EXPECT_FALSE(rig.unit.inLoader);
}

TEST(VerifyFlash, SignatureOfTheWrongGenerationStopsBeforeReading) {
    VerifyRig rig;
    rig.unit.signature = {0x02, 0x97, 0x1E};  // ATmega128 behind a loader below 300
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_EQ(rig.status, "Invalid Mega103 signature");
    EXPECT_EQ(rig.unit.CountLetter('R'), 0);
    EXPECT_TRUE(rig.progress.calls.empty());
    EXPECT_FALSE(rig.link.IsOpen());
}

}  // namespace
