// CheckHardware against the link harness's unit, whose DSP reads and zone answers each
// case scripts: DSP outcomes and the zone power-up wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>

#include "flash/FlashProgrammer.h"
#include "link/LinkHarness.h"

namespace {

using Mode = qrdtest::CFakeUnit::Mode;

// CheckHardware returns 1 only when the fit is Fits; DoesNotFit and Undetermined both return 0, as
// each table below checks.
constexpr qrd::HardwareFit kFits = qrd::HardwareFit::Fits;
constexpr qrd::HardwareFit kNoFit = qrd::HardwareFit::DoesNotFit;
constexpr qrd::HardwareFit kUndetermined = qrd::HardwareFit::Undetermined;

// Status left for both DoesNotFit and Undetermined, so the status string alone cannot tell those
// two outcomes apart.
constexpr const char* kNotApplicable = "Error: This update does not apply to your hardware";

// The unit runs its application; the check's set-up, zone and debug monitor lines are
// acknowledged with a lone LF unless the case answers them.
struct HwRig {
    // Each DSP type read takes the next reply; once the list is used up the last one repeats, so
    // {"     0", "  367"} answers 0, then 367, then 367 again.
    std::vector<std::string> typeReplies = {"  367\n"};  // replies to "ds281fff50", in turn
    std::string identityReply = "2f0206\n";
    // By default the zone reports it is already on, so no power-up wait happens.
    std::function<std::string()> zoneReply = [] { return std::string("P1P1\n"); };
    bool refusesDebugMonitor = false;
    std::vector<uint32_t> zoneQueries;  // virtual times of the "P1P?" queries
    uint32_t debugEntry = 0;            // virtual time of "D6079.2"
    size_t typeReads = 0;

    // Members start up in the order they are declared: ports first, then the COM1 line, the unit,
    // the link on those ports, and the programmer on that link. Reordering them would hand a
    // constructor a member that is not yet built.
    qrdtest::CScriptedPorts ports;
    qrdtest::CScriptedLine& com1 = ports.Add("COM1");
    qrdtest::CFakeUnit unit;
    qrd::CDeviceLink link{ports, ports.clock};
    qrd::CFlashProgrammer flash{link};
    std::string status;

    // The rig starts with the port open on a QRD 20 in its application, with loader 201, so
    // CheckHardware begins from a known unit without a search.
    HwRig() {
        unit.lineReplies = [this](const std::string& line) { return Answer(line); };
        unit.Attach(com1);
        link.SelectPort("COM1");
        link.Assume(qrd::CUnitIdentity()
                        .SetState(qrd::kStateApplication)
                        .SetModel(qrd::kModelQrd20)
                        .SetLoaderVersion(201)
                        .SetSavedBaudIndex(0));
        link.OpenPort(status);
    }
    uint32_t Now() { return ports.clock.NowMs(); }
    std::string Answer(const std::string& line) {
        static const std::set<std::string> kAcknowledged = {"SST0", "P1M1",   "P1S4",
                                                            "P1P1", "dla4fe", "dlo401"};
        if (line == "P1P?") {
            zoneQueries.push_back(Now());
            const std::string reply = zoneReply();
            // An empty scripted reply still acknowledges the query with a lone LF, which carries
            // no zone state.
            return reply.empty() ? "\n" : reply;
        }
        if (line == "D6079.2") {
            // Only the first attempt is timed, so the waits measured below end where debug entry
            // was first tried.
            if (debugEntry == 0) debugEntry = Now();
            return refusesDebugMonitor ? "Invalid Command\r\n" : "";
        }
        // The DSP reads are answered only in the debug monitor; outside it they get silence.
        if (unit.mode == Mode::DebugMonitor && line == "ds281fff50") {
            return typeReplies[std::min(typeReads++, typeReplies.size() - 1)];
        }
        if (unit.mode == Mode::DebugMonitor && line == "ds3840001ff10030") return identityReply;
        return kAcknowledged.count(line) ? "\n" : "";
    }
};

// Only a DSP reported as absent twice leaves the unit in the debug monitor. A 0 on the first read
// makes the check read the type again, hence the two type reads in those cases.
TEST(CheckHardware, DecidesTheBoardFromTheDspReads) {
    struct Case {
        const char* what;
        std::vector<std::string> types;
        std::string identity;
        qrd::HardwareFit fit;
        int board;
        const char* status;
        bool inDebugAfter;
        size_t typeReads;
    };
    const Case cases[] = {
        {"BT4", {"  367\n"}, "002f0206\n", kFits, 6, "New DSP56367 module found.", false, 1},
        {"BT3", {"  367\n"}, "002e0205\n", kFits, 5, "New DSP56367 module found.", false, 1},
        {"both identities: BT4 wins",
         {"367\n"},
         "2e0205 2f0206\n",
         kFits,
         6,
         "New DSP56367 module found.",
         false,
         1},
        {"older DSP", {"  366\n"}, "002e0203\n", kNoFit, 3, kNotApplicable, false, 1},
        {"367 with unknown identity",
         {"  367\n"},
         "001234\n",
         kUndetermined,
         0,
         kNotApplicable,
         false,
         1},
        {"366 with a 367 identity",
         {"  366\n"},
         "002f0206\n",
         kUndetermined,
         0,
         kNotApplicable,
         false,
         1},
        {"no DSP twice", {"     0\n"}, "", kFits, 6, "Found Tolven QRD 20 v2.", true, 2},
        {"no DSP, then 367",
         {"     0\n", "  367\n"},
         "2f0206\n",
         kFits,
         6,
         "New DSP56367 module found.",
         false,
         2},
        {"nothing known", {"junk\n"}, "", kUndetermined, 0, kNotApplicable, false, 1},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh rig, because the read count, the unit's mode and the link
        // identity all carry over.
        HwRig rig;
        rig.typeReplies = c.types;
        rig.identityReply = c.identity;
        EXPECT_EQ(rig.flash.CheckHardware(rig.status), c.fit == kFits ? 1 : 0) << c.what;
        EXPECT_EQ(rig.flash.LastHardwareFit(), c.fit) << c.what;
        EXPECT_EQ(rig.link.Identity().DspBoard(), c.board) << c.what;
        EXPECT_EQ(rig.status, c.status) << c.what;
        EXPECT_EQ(rig.unit.mode == Mode::DebugMonitor, c.inDebugAfter) << c.what;
        EXPECT_EQ(rig.typeReads, c.typeReads) << c.what;
        EXPECT_TRUE(rig.link.IsOpen()) << c.what;
    }
}

TEST(CheckHardware, BoardOfABannerMetOnTheWayOutCountsOnlyForASupportedBoard) {
    // The way out of debug mode meets an EEPROM programmer naming BT4: for a supported
    // board the banner has the last word, an unsupported DSP keeps its own code.
    struct Case {
        const char* what;
        std::string type;
        std::string identity;
        qrd::HardwareFit fit;
        int board;
    };
    const Case cases[] = {
        {"BT3 identity", "  367\n", "002e0205\n", kFits, 6},
        {"older DSP", "  366\n", "002e0203\n", kNoFit, 3},
        {"unknown identity", "  367\n", "001234\n", kUndetermined, 6},
    };
    for (const Case& c : cases) {
        HwRig rig;
        // Leaving debug mode shows this banner, so the link ends in the EEPROM programmer state.
        // The BT3 identity case reaches board 6 from it and the 366 case keeps board 3. The
        // unknown identity also gets board 6, while its fit stays Undetermined.
        rig.unit.banner = "QRD 20 EEPROM Prog BT4 v0.90\n";
        rig.typeReplies = {c.type};
        rig.identityReply = c.identity;
        EXPECT_EQ(rig.flash.CheckHardware(rig.status), c.fit == kFits ? 1 : 0) << c.what;
        EXPECT_EQ(rig.flash.LastHardwareFit(), c.fit) << c.what;
        EXPECT_EQ(rig.link.Identity().DspBoard(), c.board) << c.what;
        EXPECT_EQ(rig.link.Identity().State(), qrd::kStateEepromProgrammer) << c.what;
    }
}

TEST(CheckHardware, ZoneAlreadyOnIsMutedAndSelectedWithoutPowerUp) {
    HwRig rig;
    EXPECT_EQ(rig.flash.CheckHardware(rig.status), 1);
    // Every line but the state probes, in order: set-up, zone, debug mode, DSP reads, exit.
    std::vector<std::string> lines;
    // "?" state probes are dropped; the zone is queried once before it is muted and selected, and
    // once after.
    std::copy_if(rig.unit.lines.begin(), rig.unit.lines.end(), std::back_inserter(lines),
                 [](const std::string& line) { return line != "?"; });
    EXPECT_EQ(lines,
              (std::vector<std::string>{"SST0", "P1P?", "P1M1", "P1S4", "P1P?", "D6079.2", "dla4fe",
                                        "dlo401", "ds281fff50", "ds3840001ff10030", "dx"}));
    EXPECT_EQ(rig.zoneQueries.size(), 2u);
}

TEST(CheckHardware, LateOffReportExtendsThePowerUpWait) {
    // Silent for 22 s, then "off" once, then silent: the wait ends 20 s after the query
    // before the "off" instead of 30 s after the start.
    HwRig rig;
    bool offSent = false;
    rig.zoneReply = [&] {
        // The first query and the first 22 s after the second query get no answer.
        if (rig.zoneQueries.size() < 2) return std::string();
        const uint32_t since = rig.Now() - rig.zoneQueries[1];
        if (since < 22000 || offSent) return std::string();
        offSent = true;
        return std::string("P1P0\n");
    };
    EXPECT_EQ(rig.flash.CheckHardware(rig.status), 1);
    // Index 1 is the query sent after "P1S4", where the power-up wait begins. The "off" comes
    // about 22 s after it and the wait ends about 20 s later, so debug entry falls near 42 s,
    // inside 40 to 46 s.
    const uint32_t waited = rig.debugEntry - rig.zoneQueries[1];
    EXPECT_GT(waited, 40000u);
    EXPECT_LT(waited, 46000u);
}

TEST(CheckHardware, ZoneThatNeverComesOnDoesNotHangTheCheck) {
    HwRig rig;
    rig.zoneReply = [] { return std::string("P1P0\n"); };
    EXPECT_EQ(rig.flash.CheckHardware(rig.status), 1);  // the DSP read still decides
    const uint32_t waited = rig.debugEntry - rig.zoneQueries[1];
    // A zone that only ever reports off still ends the wait, between 60 and 70 s after the query.
    EXPECT_GE(waited, 60000u);
    EXPECT_LT(waited, 70000u);
    const auto& lines = rig.unit.lines;
    // The power-on command is sent again and again during the wait, at least ten times in all.
    EXPECT_GE(std::count(lines.begin(), lines.end(), "P1P1"), 10);
}

TEST(CheckHardware, DebugModeThatCannotBeEnteredLeavesItUndetermined) {
    HwRig rig;
    rig.refusesDebugMonitor = true;
    // Before any check the fit reads NotChecked; a refused debug monitor turns it into
    // Undetermined and closes the link.
    EXPECT_EQ(rig.flash.LastHardwareFit(), qrd::HardwareFit::NotChecked);
    EXPECT_EQ(rig.flash.CheckHardware(rig.status), 0);
    EXPECT_EQ(rig.flash.LastHardwareFit(), kUndetermined);
    EXPECT_EQ(rig.status, "Failed to enter debug mode");
    EXPECT_FALSE(rig.link.IsOpen());
}

}  // namespace
