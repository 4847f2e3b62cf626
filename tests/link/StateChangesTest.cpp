// Loader entry and exit, loader speed changes, the return from the debug monitor and the
// switch of the line commands to the fast rate.
#include <gtest/gtest.h>

#include "LinkHarness.h"
#include "link/LinkMessages.h"

namespace qrdtest {
namespace {

using Mode = CFakeUnit::Mode;

TEST_F(LinkTest, EnterLoaderRestartsTheApplicationAndAsksTheVersionOnce) {
    AttachUnit();
    // From the application, "Z\n" restarts into the loader, and the version query reads "21" as
    // 201.
    EXPECT_EQ(link.EnterLoader(status), 1);
    EXPECT_EQ(unit.mode, Mode::Loader);
    EXPECT_EQ(com1.CountWrites("Z\n"), 1);
    EXPECT_EQ(link.Identity().State(), qrd::kStateLoader);
    EXPECT_EQ(link.Identity().BaudIndex(), 0);
    EXPECT_EQ(link.Identity().LoaderVersion(), 201);
    // The port stays open in the loader.
    EXPECT_TRUE(link.IsOpen());

    EXPECT_EQ(link.EnterLoader(status), 1);
    // With the version already known, a second entry does not ask again; after Reset it does.
    EXPECT_EQ(unit.loaderVersionQueries, 1);
    link.Reset();
    EXPECT_EQ(link.EnterLoader(status), 1);
    EXPECT_EQ(unit.loaderVersionQueries, 2);
}

TEST_F(LinkTest, EnterLoaderTakesTheVersionOnlyFromTwoDigits) {
    unit.mode = Mode::Loader;
    AttachUnit();
    // A version needs exactly two digits, and the first must not be zero. "21" gives 2 × 100 + 1 =
    // 201 and "19" gives 109, while "02", "2", "2x" and "" give 0.
    const std::vector<std::pair<std::string, int>> cases = {
        {"21", 201}, {"30", 300}, {"19", 109}, {"2", 0}, {"02", 0}, {"2x", 0}, {"", 0}};
    for (const auto& [reply, version] : cases) {
        // The stored version is cleared so each case parses its own reply.
        link.Assume(link.Identity().SetLoaderVersion(0));
        unit.loaderVersion = reply;
        EXPECT_EQ(link.EnterLoader(status), 1) << reply;
        EXPECT_EQ(link.Identity().LoaderVersion(), version) << reply;
    }
}

TEST_F(LinkTest, EnterLoaderFromTheDebugMonitorAndFromAFastLoader) {
    unit.mode = Mode::DebugMonitor;
    AttachUnit();
    EXPECT_EQ(link.EnterLoader(status), 1);
    // From the debug monitor, "dlaf00\n" enters the loader.
    EXPECT_EQ(com1.CountWrites("dlaf00\n"), 1);
    EXPECT_EQ(link.Identity().State(), qrd::kStateLoader);

    // A loader left at 115200 is brought back to 19200.
    unit.loaderBaud = 115200;
    // The link is told it is at 19200 while the loader still runs at 115200.
    link.Assume(link.Identity().SetBaudIndex(0));
    status.clear();
    EXPECT_EQ(link.EnterLoader(status), 1);
    // A single divisor, 0x0B, brings the loader back down; the port follows to 19200.
    EXPECT_EQ(unit.speedDivisors, std::vector<uint8_t>{0x0B});
    EXPECT_EQ(unit.loaderBaud, 19200u);
    EXPECT_EQ(com1.baud, 19200u);
    EXPECT_EQ(link.Identity().BaudIndex(), 0);
    EXPECT_EQ(status, qrd::kMsgLoaderSpeedChanged);
}

TEST_F(LinkTest, EnterLoaderGivesUpAfterThreeAttempts) {
    unit.mode = Mode::Silent;
    AttachUnit();
    link.Assume(link.Identity().SetState(qrd::kStateApplication));
    EXPECT_EQ(link.EnterLoader(status), 0);
    EXPECT_EQ(status, qrd::kMsgLoaderNotResponding);
    EXPECT_EQ(link.Identity().State(), qrd::kStateUnknown);
    EXPECT_FALSE(link.IsOpen());
    // Three attempts of 24 probes each make 72.
    EXPECT_EQ(com1.CountWrites("?\n"), 3 * 24);
}

TEST_F(LinkTest, SetLoaderSpeedSendsTheDivisorOfTheLoaderVersion) {
    struct Case {
        int version;
        int high;
        uint8_t divisor;
    };
    unit.mode = Mode::Loader;
    AttachUnit();
    // Versions below 300 use 0x01 for fast and 0x0B for 19200; versions from 300 up use 0x04 and
    // 0x1D. The cases 299 and 415 show the edges.
    for (const Case& c : {Case{201, 1, 0x01}, Case{201, 0, 0x0B}, Case{299, 1, 0x01},
                          Case{300, 1, 0x04}, Case{300, 0, 0x1D}, Case{415, 1, 0x04}}) {
        unit.speedDivisors.clear();
        link.Assume(link.Identity().SetLoaderVersion(c.version));
        status.clear();
        EXPECT_EQ(link.SetLoaderSpeed(c.high, status), 1) << c.version;
        EXPECT_EQ(unit.speedDivisors, std::vector<uint8_t>{c.divisor}) << c.version;
        EXPECT_EQ(status, qrd::kMsgLoaderSpeedChanged);
        // Index 7 is the 115200 used with high = 1.
        EXPECT_EQ(link.Identity().BaudIndex(), c.high ? 7 : 0);
        EXPECT_EQ(com1.baud, c.high ? 115200u : 19200u);
        EXPECT_EQ(link.Identity().State(), qrd::kStateLoader);
    }
}

TEST_F(LinkTest, SetLoaderSpeedWithoutAVersionSwitchesOnlyThePcSide) {
    unit.mode = Mode::Loader;
    AttachUnit();
    link.Assume(link.Identity().SetLoaderVersion(0));
    // With no version there is no divisor, so no "h" is sent. Only the PC side moves to 115200,
    // where three "S" checks fail and the port closes.
    EXPECT_EQ(link.SetLoaderSpeed(1, status), 0);
    EXPECT_EQ(com1.Written().find('h'), std::string::npos);
    EXPECT_EQ(com1.CountWrites("S"), 3);
    EXPECT_EQ(com1.baudsSet.back(), 115200u);
    EXPECT_EQ(status, qrd::kMsgLoaderNotRespondingFast);
    EXPECT_FALSE(link.IsOpen());

    // Back to 19200 with a loader still there: the "S" check passes without any "h".
    OpenCom1();
    link.Assume(link.Identity().SetBaudIndex(7));
    EXPECT_EQ(link.SetLoaderSpeed(0, status), 1);
    EXPECT_EQ(com1.Written().find('h'), std::string::npos);
    EXPECT_EQ(status, qrd::kMsgLoaderSpeedChanged);
}

TEST_F(LinkTest, SetLoaderSpeedFailures) {
    unit.mode = Mode::Loader;
    AttachUnit();
    link.Assume(link.Identity().SetLoaderVersion(201));
    // Unacknowledged: the exchange closes the port and reading the settings fails.
    unit.loaderAcknowledgesSpeed = false;
    // The unacknowledged speed change leads to the communication-error message and a closed port.
    EXPECT_EQ(link.SetLoaderSpeed(1, status), 0);
    EXPECT_EQ(status, qrd::kMsgCommunicationError);
    EXPECT_FALSE(link.IsOpen());

    OpenCom1();
    unit.loaderAcknowledgesSpeed = true;
    com1.failSetLine = true;
    // A failed line setting gives the switch-failed message and also closes the port.
    EXPECT_EQ(link.SetLoaderSpeed(0, status), 0);
    EXPECT_EQ(status, qrd::kMsgSwitchFailed);
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(LinkTest, EnterLoaderFastLeavesTheLoaderAt115200) {
    AttachUnit();
    EXPECT_EQ(link.EnterLoaderFast(status), 1);
    EXPECT_EQ(status, qrd::kMsgLoaderSpeedChanged);
    // The unit and the port both end at 115200, index 7.
    EXPECT_EQ(link.Identity().BaudIndex(), 7);
    EXPECT_EQ(unit.loaderBaud, 115200u);
    EXPECT_EQ(com1.baud, 115200u);
}

TEST_F(LinkTest, ExitLoaderReturnsToTheApplicationsRateOrTheDefault) {
    for (int toDefault : {0, 1}) {
        link.Reset();
        unit.mode = Mode::Loader;
        unit.appBaud = toDefault ? 19200 : 57600;
        // Index 6 is 57600.
        link.Assume(link.Identity().SetSavedBaudIndex(6));  // where the application first answered
        AttachUnit();
        com1.writes.clear();
        EXPECT_EQ(link.ExitLoader(status, toDefault), 1) << toDefault;
        EXPECT_EQ(link.Identity().State(), qrd::kStateApplication);
        // With toDefault = 0 the link returns to the saved index 6; with 1 it returns to index 0.
        EXPECT_EQ(link.Identity().BaudIndex(), toDefault ? 0 : 6);
        EXPECT_EQ(com1.CountWrites("y"), 1);
        // One "y" and one "X" leave the loader.
        EXPECT_EQ(com1.CountWrites("X"), 1);
    }
}

TEST_F(LinkTest, ExitLoaderGivesUpOnALoaderThatStays) {
    unit.mode = Mode::Loader;
    unit.loaderStartsApplication = false;
    AttachUnit();
    // The loader never starts the application, so "X" is sent three times and then the exit gives
    // up. The state becomes unknown, but the port stays open.
    EXPECT_EQ(link.ExitLoader(status, 1), 0);
    EXPECT_EQ(status, qrd::kMsgLoaderExitFailed);
    EXPECT_EQ(link.Identity().State(), qrd::kStateUnknown);
    EXPECT_EQ(com1.CountWrites("X"), 3);
    EXPECT_TRUE(link.IsOpen());
}

TEST_F(LinkTest, ExitLoaderAndExitDebugModeBringEachStateBackToTheApplication) {
    struct Case {
        const char* what;
        Mode mode;
        bool debugExit;                 // ExitDebugMode, else ExitLoader
        std::vector<std::string> sent;  // besides wake line feeds, probes and "S"
        // The expected pauses are 1000 ms after "X" or after "dx\n" through ExitLoader, and 2000
        // ms after "dx\n" through ExitDebugMode. An application needs neither a command nor a
        // pause.
        uint32_t pauseMs;               // the pause after the command
    };
    const std::vector<Case> cases = {
        {"ExitLoader, application", Mode::Application, false, {}, 0},
        {"ExitLoader, loader", Mode::Loader, false, {"y", "X"}, 1000},
        {"ExitLoader, debug monitor", Mode::DebugMonitor, false, {"dx\n"}, 1000},
        {"ExitDebugMode, application", Mode::Application, true, {}, 0},
        {"ExitDebugMode, loader", Mode::Loader, true, {"X"}, 1000},
        {"ExitDebugMode, debug monitor", Mode::DebugMonitor, true, {"dx\n"}, 2000},
    };
    for (const Case& c : cases) {
        link.Reset();
        unit.mode = c.mode;
        AttachUnit();
        com1.writes.clear();
        const uint32_t t0 = Elapsed();
        EXPECT_EQ(c.debugExit ? link.ExitDebugMode(status) : link.ExitLoader(status, 1), 1)
            << c.what;
        // The time taken must be at least the pause and less than one second more.
        const uint32_t took = Elapsed() - t0;
        std::vector<std::string> sent;
        for (const std::string& w : com1.writes)
            if (w != "\n" && w != "?\n" && w != "S") sent.push_back(w);
        EXPECT_EQ(sent, c.sent) << c.what;
        EXPECT_EQ(unit.mode, Mode::Application) << c.what;
        EXPECT_EQ(link.Identity().State(), qrd::kStateApplication) << c.what;
        EXPECT_EQ(link.Identity().BaudIndex(), 0) << c.what;
        EXPECT_GE(took, c.pauseMs) << c.what;
        EXPECT_LT(took, c.pauseMs + 1000) << c.what;
    }
}

TEST_F(LinkTest, ExitDebugModeLeavesTheMonitorOrClosesThePort) {
    unit.mode = Mode::DebugMonitor;
    AttachUnit();
    EXPECT_EQ(link.ExitDebugMode(status), 1);
    EXPECT_EQ(com1.CountWrites("dx\n"), 1);
    EXPECT_EQ(link.Identity().State(), qrd::kStateApplication);

    unit.mode = Mode::Silent;
    com1.writes.clear();
    EXPECT_EQ(link.ExitDebugMode(status), 0);
    EXPECT_EQ(status, qrd::kMsgDebugExitFailed);
    // Three attempts of four sendings each send both "@0\n" and "d0\n" twelve times before the
    // port closes.
    EXPECT_EQ(com1.CountWrites("@0\n"), 3 * 4);
    EXPECT_EQ(com1.CountWrites("d0\n"), 3 * 4);
    EXPECT_FALSE(link.IsOpen());
}

// The rate switch takes "Invalid" (from code that does not know "?") or a model's name as
// proof that the unit talks at the new rate; any other answer, or none, fails.
TEST(FastBaud, SwitchAcceptsInvalidOrModelReplies) {
    struct Case {
        const char* name;
        Mode mode;
        const char* banner;  // the application's answer to "?"
        uint32_t unitRate;
        int baudIndex;  // the port's rate when the switch begins
        int result;
        int rateCommands;    // "SSB7" sent
        uint32_t rateAfter;  // the unit's rate at the end
    };
    // Already at kDefaultFastBaudIndex, no "SSB7\n" is sent and the model name confirms the rate.
    // "AVR monitor" fails even though the unit moved to 115200. A unit at 9600 never hears the
    // command and stays at 9600.
    const Case cases[] = {
        {"debug monitor answers Invalid", Mode::DebugMonitor, "", 19200, 0, 1, 1, 115200},
        {"application answers Invalid", Mode::Application, "Invalid Command\r\n", 19200, 0, 1, 1,
         115200},
        {"already at the rate, model name", Mode::Application, "QRD 20 Version 2.21\r\n", 115200,
         qrd::kDefaultFastBaudIndex, 1, 0, 115200},
        {"neither", Mode::Application, "AVR monitor\r\n", 19200, 0, 0, 1, 115200},
        {"never answers at the new rate", Mode::Application, "", 9600, 0, 0, 1, 9600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own ports, unit and link, so nothing carries over between cases.
        CScriptedPorts ports;
        CScriptedLine& line = ports.Add("COM1");
        CFakeUnit unit;
        unit.mode = c.mode;
        unit.banner = c.banner;
        unit.appBaud = unit.debugBaud = c.unitRate;
        unit.Attach(line);
        qrd::CDeviceLink link(ports, ports.clock);
        link.SelectPort("COM1");
        // This is the rate the port opens at, which is where the switch begins.
        link.Assume(link.Identity().SetBaudIndex(c.baudIndex));
        std::string status;
        ASSERT_EQ(link.OpenPort(status), 1);
        EXPECT_EQ(link.SwitchToFastBaud(), c.result);
        // The port stays open only when the switch succeeds.
        EXPECT_EQ(link.IsOpen(), c.result == 1);
        EXPECT_EQ(unit.CurrentBaud(), c.rateAfter);
        EXPECT_EQ(line.CountWrites("SSB7\n"), c.rateCommands);
    }
}

}  // namespace
}  // namespace qrdtest
