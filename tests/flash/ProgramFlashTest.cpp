// ProgramFlash against the in-process simulated unit's loader: signature and fuse rules
// of both loader generations, page addressing, the code-valid marker, the loader exit
// retries, failures; the commands as they went out, one entry per write.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <ostream>

#include "ProgressLog.h"
#include "ReadWindows.h"
#include "flash/FlashPayload.h"
#include "flash/FlashProgrammer.h"
#include "flash/FuseRules.h"
#include "flash/LoaderCommands.h"
#include "tests/common/InProcessSim.h"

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

// Opens COM1 until `allowed` opens have been made; then another program holds it.
class CTakenPorts : public qrd::IPortProvider {
public:
    explicit CTakenPorts(qrd::IPortProvider& ports) : m_ports(ports) {}
    std::unique_ptr<qrd::ISerialPort> Open(const std::string& comName,
                                           qrd::OpenError& error) override {
        if (opens >= allowed) {
            error = qrd::OpenError::Busy;
            return nullptr;
        }
        ++opens;
        return m_ports.Open(comName, error);
    }
    int opens = 0;
    int allowed = 1 << 30;

private:
    qrd::IPortProvider& m_ports;
};

// A QRD 20 on a BT4 board sitting in its loader (loader version `version`), brought to
// the fast rate, on a Saturday at 14:05; the commands are logged from there on.
qrdsim::SimOptions LoaderUnit(const char* version = "21") {
    qrdsim::SimOptions options;
    options.scenario = qrdsim::Scenario::Loader;
    options.model = qrdsim::Model::Qrd20;
    options.dsp = qrdsim::Dsp::Bt4_367;
    options.loaderVersion = version;
    return options;
}

struct FlashRig {
    explicit FlashRig(const qrdsim::SimOptions& options = LoaderUnit()) : sim(options) {
        sim.Clock().SetLocal({6, 14, 5});
        link.SelectPort("COM1");
        link.Assume(qrd::CUnitIdentity()
                        .SetModel(qrd::kModelQrd20)
                        .SetDspBoard(qrd::kDspBoardBt4)
                        .SetSavedBaudIndex(0));
        EXPECT_EQ(link.OpenPort(status), 1);
        EXPECT_EQ(link.EnterLoaderFast(status), 1) << status;
        sim.ClearHostWrites();
    }
    qrdsim::SimMemories& Memories() { return sim.Unit().MutableMemories(); }
    qrdsim::SimFaults& Faults() { return sim.Unit().MutableFaults(); }
    // Commands written (wake line feeds left out).
    std::vector<Bytes> Commands() const {
        std::vector<Bytes> out;
        for (const Bytes& w : sim.HostWriteCalls()) {
            if (w != Bytes{'\n'}) out.push_back(w);
        }
        return out;
    }
    int CountLetter(uint8_t letter) const { return qrdtest::CountLetter(Commands(), letter); }

    qrdtest::CInProcessSim sim;
    CTakenPorts ports{sim.Ports()};
    qrd::CDeviceLink link{ports, sim.Clock()};
    qrd::CFlashProgrammer flash{link};
    qrdtest::CProgressLog progress;
    std::string status;
};

// Fuse commands (reads and writes) as the unit received them.
std::vector<Bytes> FuseCommands(const FlashRig& rig) {
    std::vector<Bytes> out;
    for (const Bytes& c : rig.Commands()) {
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
        FlashRig rig;
        rig.Memories().fuse103 = c.initial;
        rig.Faults().stuckFuseWrites = static_cast<uint32_t>(c.ignoredWrites);
        EXPECT_EQ(qrd::SetFusesBeforeErase(rig.link), c.result);
        const auto fuse = FuseCommands(rig);
        const int writes =
            static_cast<int>(std::count_if(fuse.begin(), fuse.end(), [](const Bytes& b) {
                return b == Bytes{'f', 0xB7};
            }));
        EXPECT_EQ(writes, c.expectedWrites) << int(c.initial) << " " << c.ignoredWrites;
        EXPECT_EQ(static_cast<int>(fuse.size()), 1 + 2 * c.expectedWrites);
        EXPECT_EQ(rig.link.IsOpen(), c.result == 1);
    }
    FlashRig after;
    after.Memories().fuse103 = 0x00;
    EXPECT_EQ(qrd::SetFusesAfterErase(after.link), 1);
    EXPECT_EQ(FuseCommands(after), (std::vector<Bytes>{{'F'}, {'f', 0xBE}, {'F'}}));
}

TEST(FuseRules, Mega128SetsHighLowExtendedThenHighAgain) {
    FlashRig rig(LoaderUnit("30"));
    ASSERT_EQ(rig.link.Identity().LoaderVersion(), 300);
    rig.Memories().fuseLow = 0xD0;  // already right: only read
    rig.Memories().fuseHigh = 0x00;
    rig.Memories().fuseExt = 0x00;
    EXPECT_EQ(qrd::SetFusesBeforeErase(rig.link), 1);
    EXPECT_EQ(FuseCommands(rig),
              (std::vector<Bytes>{{'G'}, {'g', 0xD1}, {'G'}, {'F'}, {'J'}, {'j', 0xFD}, {'J'}}));
    EXPECT_EQ(qrd::SetFusesAfterErase(rig.link), 1);
    EXPECT_EQ(rig.Memories().fuseHigh, 0xD9);

    FlashRig stuck(LoaderUnit("30"));
    stuck.Faults().stuckFuseWrites = 3;
    EXPECT_EQ(qrd::SetFusesBeforeErase(stuck.link), 0);
    EXPECT_FALSE(stuck.link.IsOpen());
}

TEST(ProgramFlash, WritesEveryProgrammedPageAtItsAddressAndFinishes) {
    FlashRig rig;
    const qrd::FlashImage image = qrd::GetFlashImage(qrd::FlashImageId::Main);
    ASSERT_EQ(rig.flash.ProgramFlash(rig.status, rig.progress, qrd::FlashImageKind::MainCode), 1)
        << rig.status;
    EXPECT_EQ(rig.status, "Flash Programming Done. Verifying ...");
    EXPECT_EQ(rig.flash.FlashWords(), 466 * 128);

    // Pages 0 to 465 in order, each addressed by its first word, high byte first.
    const auto commands = rig.Commands();
    std::vector<int> pages;
    for (const Bytes& c : commands) {
        if (c[0] == 'm' && c.size() == 3) pages.push_back(c[1] << 8 | c[2]);
    }
    ASSERT_EQ(pages.size(), 466u);
    for (int p = 0; p < 466; ++p) ASSERT_EQ(pages[p], p * 128);
    EXPECT_EQ(rig.sim.Unit().Counter("flash_page_writes"), 466u);
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const Bytes& c) { return c[0] == 'C' && c.size() == 34; }),
              466 * 8);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), rig.Memories().flash.begin()));

    EXPECT_EQ(rig.Memories().settings[0], 'v');
    EXPECT_EQ(rig.Memories().settings[1], 'v');
    // The pages written, then the same pages read back.
    EXPECT_EQ(rig.progress.calls, (std::vector<std::string>{"range 0 932", "show", "hide"}));
    EXPECT_EQ(rig.progress.lastPos, 931);
    EXPECT_EQ(rig.CountLetter('R'), 466 * 128);
    EXPECT_EQ(rig.sim.Unit().State(), qrdsim::RunState::Application);
    EXPECT_FALSE(rig.link.IsOpen());
    EXPECT_FALSE(rig.link.NonBlockingReads());
    // The clock was set after the code started (Saturday 14:05, 24-hour unit).
    EXPECT_EQ(rig.sim.Unit().ClockDay(), 7);
    EXPECT_EQ(rig.sim.Unit().ClockTime(), "14:05");
}

// The fuses keep the settings memory preserved from the erase until the main code is read
// back; the EEPROM programmer leaves them so, the main code then sets their final value.
struct CommandOrderCase {
    const char* name;
    qrd::FlashImageKind kind;
    int pages;
    std::vector<Bytes> afterReadBack;  // before the marker
};
void PrintTo(const CommandOrderCase& c, std::ostream* os) { *os << c.name; }

class ProgramFlashOrder : public ::testing::TestWithParam<CommandOrderCase> {};

TEST_P(ProgramFlashOrder, LoaderCommandsAroundThePagesComeInTheirOrder) {
    FlashRig rig;
    // The caller's step in the session: one settings byte read between pages and read-back.
    int stepRuns = 0;
    const qrd::CFlashProgrammer::InSessionStep step = [&](std::string&) {
        ++stepRuns;
        const uint8_t address[] = {'a', 0x00, 0x20};
        const uint8_t read[] = {'D'};
        std::array<uint8_t, 2> reply{};
        return rig.link.SendExpectCr(address, 100) && rig.link.SendAndReceive(read, 100, reply, 1);
    };
    ASSERT_EQ(rig.flash.ProgramFlash(rig.status, rig.progress, GetParam().kind, step), 1)
        << rig.status;
    EXPECT_EQ(stepRuns, 1);
    const std::vector<Bytes> commands = rig.Commands();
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
        ASSERT_TRUE(qrdtest::IsReadWindow(*c)) << c - commands.begin();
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

INSTANTIATE_TEST_SUITE_P(
    Images, ProgramFlashOrder,
    ::testing::Values(
        CommandOrderCase{"EepromProgrammer", qrd::FlashImageKind::EepromProgrammer, 51, {}},
        CommandOrderCase{
            "MainCode", qrd::FlashImageKind::MainCode, 466, {{'F'}, {'f', 0xBE}, {'F'}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramFlash, EepromProgrammerForTheBoardAndNoMarkerForAnUnknownModel) {
    FlashRig rig;
    rig.link.Assume(rig.link.Identity().SetModel(qrd::kModelUnknown));
    rig.link.Assume(rig.link.Identity().SetDspBoard(qrd::kDspBoardBt3));
    rig.Memories().settings[0] = rig.Memories().settings[1] = 0x55;
    ASSERT_EQ(
        rig.flash.ProgramFlash(rig.status, rig.progress, qrd::FlashImageKind::EepromProgrammer), 1)
        << rig.status;
    EXPECT_EQ(rig.status, "Flash Programming Done.");
    EXPECT_EQ(rig.CountLetter('m'), 51);
    EXPECT_EQ(rig.CountLetter('d'), 0);
    EXPECT_EQ(rig.CountLetter('D'), 0);
    EXPECT_EQ(rig.Memories().settings[0], 0x55);
    const qrd::FlashImage bt3 = qrd::GetFlashImage(qrd::FlashImageId::EeprogBt3);
    EXPECT_TRUE(std::equal(bt3.begin(), bt3.end(), rig.Memories().flash.begin()));
}

TEST(ProgramFlash, LoaderExitSucceedingOnTheFourthRetryCounts) {
    // Each failed exit costs three "X" that start nothing; the fourth retry's second "X"
    // starts the code.
    for (uint32_t ignored : {13u, 14u}) {
        FlashRig rig;
        rig.link.Assume(rig.link.Identity().SetModel(qrd::kModelUnknown));
        rig.Faults().failedStarts = ignored;
        const int result =
            rig.flash.ProgramFlash(rig.status, rig.progress, qrd::FlashImageKind::EepromProgrammer);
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
        std::function<void(qrdsim::SimOptions&)> setup;
        const char* status;
    };
    using Options = qrdsim::SimOptions;
    const Case cases[] = {
        {"no P acknowledgement",
         [](Options& o) {
             o.faults.lostCommands = {{'P', 1000}};
         },
         "QRD 20 loader not responding"},
        {"no signature",
         [](Options& o) {
             o.faults.lostCommands = {{'s', 1000}};
         },
         "Invalid Mega103 signature"},
        {"ATmega128 signature on an old loader",
         [](Options& o) {
             o.signature = {0x02, 0x97, 0x1E};
         },
         "Invalid Mega103 signature"},
        {"fuse never sticks", [](Options& o) { o.faults.stuckFuseWrites = 99; },
         "Cannot set fuse bits"},
        {"fuse not read",
         [](Options& o) {
             o.faults.lostCommands = {{'F', 1000}};
         },
         "Cannot set fuse bits"},
    };
    for (const Case& c : cases) {
        qrdsim::SimOptions options = LoaderUnit();
        c.setup(options);
        FlashRig rig(options);
        EXPECT_EQ(rig.flash.ProgramFlash(rig.status, rig.progress, qrd::FlashImageKind::MainCode),
                  0)
            << c.what;
        EXPECT_EQ(rig.status, c.status) << c.what;
        EXPECT_FALSE(rig.link.IsOpen()) << c.what;
        EXPECT_TRUE(rig.progress.calls.empty()) << c.what;
        EXPECT_EQ(rig.CountLetter('e'), 0) << c.what;
        EXPECT_EQ(rig.sim.Unit().Counter("chip_erases"), 0u) << c.what;
    }
}

TEST(ProgramFlash, UnacknowledgedPageWriteFailsAfterTheRecoveryExit) {
    FlashRig rig;
    rig.Faults().lostCommands = {{'m', 1000}};
    EXPECT_EQ(rig.flash.ProgramFlash(rig.status, rig.progress, qrd::FlashImageKind::MainCode), 0);
    EXPECT_EQ(rig.status, "Programming Failed. Try Again");
    EXPECT_EQ(rig.CountLetter('C'), 8);  // the transfer stopped at page 0
    EXPECT_GE(rig.CountLetter('X'), 1);  // the recovery exit
    EXPECT_FALSE(rig.link.IsOpen());
    EXPECT_FALSE(rig.progress.visible);
    EXPECT_FALSE(rig.link.NonBlockingReads());

    // A port that cannot be reopened for the recovery exit still leaves normal reads.
    FlashRig busy;
    busy.Faults().lostCommands = {{'m', 1000}};
    busy.ports.allowed = busy.ports.opens;
    EXPECT_EQ(busy.flash.ProgramFlash(busy.status, busy.progress, qrd::FlashImageKind::MainCode),
              0);
    EXPECT_EQ(busy.status, "Programming Failed. Try Again");
    EXPECT_EQ(busy.CountLetter('X'), 0);
    EXPECT_FALSE(busy.link.NonBlockingReads());
}

TEST(ProgramFlash, MarkerThatDoesNotReadBackValidFailsTheProgramming) {
    // Either marker byte refusing every 'v' written.
    for (uint32_t address : {0u, 1u}) {
        FlashRig rig;
        rig.Faults().settingsBadWrites = {{address, 99}};
        EXPECT_EQ(rig.flash.ProgramFlash(rig.status, rig.progress, qrd::FlashImageKind::MainCode),
                  0)
            << address;
        EXPECT_EQ(rig.status, "Programming Failed. Try Again");
        EXPECT_NE(rig.Memories().settings[address], 'v');
        // The transfer was not ended as after success: every 'y' is a recovery exit's.
        EXPECT_EQ(rig.CountLetter('y'), rig.CountLetter('X')) << address;
        EXPECT_FALSE(rig.link.IsOpen());
        EXPECT_FALSE(rig.progress.visible);
    }
}

TEST(ProgramFlash, ChecksumNotConfirmedAfterProgrammingIsAFailure) {
    FlashRig rig;
    rig.Faults().ignoredLines = {{"CS", 1000}};  // the new code does not report its checksum
    EXPECT_EQ(rig.flash.ProgramFlash(rig.status, rig.progress, qrd::FlashImageKind::MainCode), 0);
    EXPECT_EQ(rig.status, "Programming Failed. Try Again");
}

}  // namespace
