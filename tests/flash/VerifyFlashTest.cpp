// VerifyFlash against the link harness's loader: word-by-word read-back, re-addressing,
// failures, byte for byte and with the times of the writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <ostream>
#include <string>

#include "ProgressLog.h"
#include "ReadWindows.h"
#include "flash/FlashPayload.h"
#include "flash/FlashProgrammer.h"
#include "flash/FlashReadBack.h"
#include "flash/LoaderCommands.h"
#include "link/LinkHarness.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Mode = qrdtest::CFakeUnit::Mode;

// A unit running the EEPROM programmer image (51 pages) at 19200, on a Saturday afternoon.
struct VerifyRig {
    VerifyRig() {
        const qrd::FlashImage image = qrd::GetFlashImage(qrd::FlashImageId::EeprogBt4);
        unit.flash.assign(image.begin(), image.end());
        unit.mode = Mode::EepromProgrammer;
        unit.banner = "QRD 20 EEPROM Prog BT4 v0.90\n";
        // The clock commands after the restart: a 24-hour clock.
        unit.lineReplies = [](const std::string& line) {
            if (line == "STF?") return std::string("STF1\n");
            return line.starts_with("ST") ? std::string("\n") : std::string();
        };
        unit.Attach(com1);
        ports.clock.SetLocal({6, 14, 5});
        link.SelectPort("COM1");
        link.Assume(qrd::CUnitIdentity()
                        .SetLoaderVersion(201)
                        .SetModel(qrd::kModelQrd20)
                        .SetState(qrd::kStateEepromProgrammer)
                        .SetDspBoard(qrd::kDspBoardBt4)
                        .SetSavedBaudIndex(0));
        link.OpenPort(status);
    }
    int Verify() {
        return flash.VerifyFlash(status, progress, qrd::FlashImageKind::EepromProgrammer);
    }
    Bytes& Flash() { return unit.flash; }
    // Commands written (wake line feeds left out).
    std::vector<Bytes> Commands() const {
        std::vector<Bytes> out;
        for (const std::string& w : com1.writes) {
            if (w != "\n") out.emplace_back(w.begin(), w.end());
        }
        return out;
    }
    int CountLetter(uint8_t letter) const { return qrdtest::CountLetter(Commands(), letter); }
    // The reads of each write of 'R' commands, in order (1 for a read alone).
    std::vector<size_t> ReadWrites() const {
        std::vector<size_t> sizes;
        for (const Bytes& c : Commands()) {
            if (c[0] == 'R' && (c.size() == 1 || qrdtest::IsReadWindow(c)))
                sizes.push_back(c.size());
        }
        return sizes;
    }
    // Address commands of the read-back after the first one.
    std::vector<Bytes> Readdresses() const {
        std::vector<Bytes> out;
        bool first = true;
        for (const Bytes& c : Commands()) {
            if (c.size() != 3 || c[0] != 'a') continue;
            if (!first) out.push_back(c);
            first = false;
        }
        return out;
    }
    bool InLoader() const { return unit.mode == Mode::Loader; }

    qrdtest::CScriptedPorts ports;
    qrdtest::CScriptedLine& com1 = ports.Add("COM1");
    qrdtest::CFakeUnit unit;
    qrd::CDeviceLink link{ports, ports.clock};
    qrd::CFlashProgrammer flash{link};
    qrdtest::CProgressLog progress;
    std::string status;
};

TEST(VerifyFlash, ReadsEveryProgrammedWordAndRestartsTheCode) {
    VerifyRig rig;
    EXPECT_EQ(rig.Verify(), 1) << rig.status;
    EXPECT_EQ(rig.status, "Verified OK.");
    EXPECT_EQ(rig.flash.FlashWords(), 51 * 128);
    EXPECT_EQ(rig.CountLetter('R'), 51 * 128);
    EXPECT_EQ(rig.ReadWrites(), qrdtest::ExpectedReadWindows(51 * 128));
    EXPECT_TRUE(rig.Readdresses().empty());
    EXPECT_EQ(rig.progress.calls, (std::vector<std::string>{"range 0 51", "show", "hide"}));
    EXPECT_EQ(rig.progress.positions, 1 + 51);  // start, then once per 128 words
    EXPECT_EQ(rig.progress.lastPos, 50);
    EXPECT_FALSE(rig.InLoader());
    EXPECT_FALSE(rig.link.IsOpen());
    EXPECT_FALSE(rig.link.NonBlockingReads());
    // 'x', 'P', the signature and the first address open the read-back; 'y' closes it and
    // the loader exit follows; the clock is set afterwards.
    const std::vector<Bytes> commands = rig.Commands();
    const auto open = std::find(commands.begin(), commands.end(), Bytes{'x'});
    const auto isRead = [](const Bytes& c) { return c[0] == 'R'; };
    const auto firstRead = std::find_if(open, commands.end(), isRead);
    const auto afterLastRead = std::find_if(commands.rbegin(), commands.rend(), isRead).base();
    const auto exit = std::find(afterLastRead, commands.end(), Bytes{'X'});
    ASSERT_NE(exit, commands.end());
    EXPECT_EQ(std::vector<Bytes>(open, firstRead),
              (std::vector<Bytes>{{'x'}, {'P'}, {'s'}, {'a', 0x00, 0x00}}));
    EXPECT_EQ(std::vector<Bytes>(afterLastRead, exit + 1),
              (std::vector<Bytes>{{'y'}, {'?', '\n'}, {'S'}, {'y'}, {'X'}}));
    EXPECT_NE(std::find(rig.unit.lines.begin(), rig.unit.lines.end(), "STD7"),
              rig.unit.lines.end());
}

constexpr int kWords = 51 * 128;

// The windows of reads up to the one that holds word w, when none fell short before.
std::vector<size_t> WindowsThrough(int w) {
    std::vector<size_t> windows;
    int end = 0;
    for (size_t size : qrdtest::ExpectedReadWindows(kWords)) {
        windows.push_back(size);
        end += static_cast<int>(size);
        if (w < end) break;
    }
    return windows;
}

// The first word of the window that holds word w, and the word after it.
int WindowStart(int w) {
    const std::vector<size_t> windows = WindowsThrough(w);
    return static_cast<int>(std::accumulate(windows.begin(), windows.end() - 1, size_t{0}));
}
int WindowEnd(int w) {
    const std::vector<size_t> windows = WindowsThrough(w);
    return static_cast<int>(std::accumulate(windows.begin(), windows.end(), size_t{0}));
}

Bytes Address(int w) { return {'a', static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w & 0xFF)}; }

// A window that does not bring exactly its replies, each equal to the image: once the line
// has been quiet for a reply's limit, the window's first word is addressed again and the
// rest is read word by word, the window never growing again.
enum class Fault { Wrong, Lost, ByteMore };
struct WindowFault {
    const char* name;
    int word;
    Fault fault;  // the word reads wrong once, its reply is lost, or comes with a byte more
};
void PrintTo(const WindowFault& f, std::ostream* os) { *os << f.name; }

class VerifyWindowFault : public ::testing::TestWithParam<WindowFault> {};

TEST_P(VerifyWindowFault, FallsBackToOneWordAtATimeFromTheWindowsFirst) {
    const WindowFault& f = GetParam();
    VerifyRig rig;
    switch (f.fault) {
        case Fault::Wrong:
            rig.unit.badReads[f.word] = 1;
            break;
        case Fault::Lost:
            rig.unit.lostReads[f.word] = 1;
            break;
        case Fault::ByteMore:
            rig.unit.doubledReads[f.word] = 1;
            break;
    }
    EXPECT_EQ(rig.Verify(), 1) << rig.status;
    const int first = WindowStart(f.word);
    EXPECT_EQ(rig.Readdresses(), (std::vector<Bytes>{Address(first)}));

    std::vector<size_t> expected = WindowsThrough(f.word);
    expected.insert(expected.end(), static_cast<size_t>(kWords - first), 1);
    EXPECT_EQ(rig.ReadWrites(), expected);

    // The address goes out only after a quiet reply limit, past the window's own limit.
    const std::vector<std::string>& writes = rig.com1.writes;
    const Bytes again = Address(first);
    const auto isRead = [](const std::string& w) { return w[0] == 'R'; };
    const auto firstRead = std::find_if(writes.begin(), writes.end(), isRead);
    const auto readdress =
        std::find(firstRead, writes.end(), std::string(again.begin(), again.end()));
    ASSERT_NE(readdress, writes.end());
    const auto window = std::find_if(std::make_reverse_iterator(readdress), writes.rend(), isRead);
    ASSERT_NE(window, writes.rend());
    const uint32_t windowMs = rig.com1.writeMs[writes.rend() - window - 1];
    const uint32_t readdressMs = rig.com1.writeMs[readdress - writes.begin()];
    EXPECT_GE(readdressMs - windowMs, qrd::loader::kReadWordMs) << f.name;
}

INSTANTIATE_TEST_SUITE_P(Faults, VerifyWindowFault,
                         ::testing::Values(WindowFault{"wrong", 0x0123, Fault::Wrong},
                                           WindowFault{"lost", 0x0123, Fault::Lost},
                                           WindowFault{"wrongInTheFirst", 0x0001, Fault::Wrong},
                                           WindowFault{"lostAtTheEnd", kWords - 1, Fault::Lost},
                                           // Every word right, but a byte more than asked for.
                                           WindowFault{"byteMoreAtAWindowsEnd",
                                                       WindowEnd(0x0123) - 1, Fault::ByteMore}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VerifyFlash, LostRepliesDoNotLetTheReadBackSkipWords) {
    // Word by word (a wrong word in an early window ended the windows), the loader took
    // every 'R' of one attempt and moved on, but no reply arrived. Reading on from there
    // would compare the erased words further up with the image and never look at the bad
    // word in between; setting the address back before every resend and after the
    // attempt finds it.
    const int early = 0x0010;
    VerifyRig rig;
    rig.unit.badReads[early] = 1;
    rig.unit.lostReads[0x195C] = 4;
    rig.Flash()[2 * 0x195E] = 0x00;
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_EQ(rig.status, "Verify FAILED.");
    EXPECT_EQ(rig.Readdresses(), (std::vector<Bytes>{Address(WindowStart(early)),
                                                     {'a', 0x19, 0x5C},
                                                     {'a', 0x19, 0x5C},
                                                     {'a', 0x19, 0x5C},
                                                     {'a', 0x19, 0x5C},
                                                     {'a', 0x19, 0x5E},
                                                     {'a', 0x19, 0x5E}}));

    VerifyRig intact;
    intact.unit.badReads[early] = 1;
    intact.unit.lostReads[0x195C] = 4;
    EXPECT_EQ(intact.Verify(), 1) << intact.status;
    EXPECT_EQ(intact.CountLetter('R'), WindowEnd(early) + (kWords - WindowStart(early)) + 4);
}

TEST(VerifyFlash, WordWrongEveryTimeFailsTheVerification) {
    VerifyRig rig;
    rig.unit.badReads[0x0400] = 1 << 20;
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_EQ(rig.status, "Verify FAILED.");
    const int first = WindowStart(0x400);
    EXPECT_EQ(rig.Readdresses(),
              (std::vector<Bytes>{Address(first), {'a', 0x04, 0x00}, {'a', 0x04, 0x00}}));
    // The window, then word by word from its first up to the bad word's three attempts;
    // nothing read after it.
    EXPECT_EQ(rig.CountLetter('R'), WindowEnd(0x400) + (0x400 - first) + 3);
    EXPECT_FALSE(rig.progress.visible);
    EXPECT_FALSE(rig.InLoader());  // the loader was still left
    EXPECT_FALSE(rig.link.IsOpen());
}

TEST(VerifyFlash, UnacknowledgedFirstAddressStillEndsTheTransferAndLeaves) {
    VerifyRig rig;
    // Address commands before the read-back ('a' is only sent there) go unanswered.
    rig.unit.addressNaks = 4;
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_EQ(rig.status, "Verify FAILED.");
    EXPECT_EQ(rig.CountLetter('R'), 0);
    EXPECT_GE(rig.CountLetter('y'), 1);
    EXPECT_FALSE(rig.InLoader());
}

TEST(VerifyFlash, SignatureOfTheWrongGenerationStopsBeforeReading) {
    VerifyRig rig;
    rig.unit.signature = "\x02\x97\x1E";  // ATmega128 behind a loader below 300
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_EQ(rig.status, "Invalid Mega103 signature");
    EXPECT_EQ(rig.CountLetter('R'), 0);
    EXPECT_TRUE(rig.progress.calls.empty());
    EXPECT_FALSE(rig.link.IsOpen());
}

}  // namespace
