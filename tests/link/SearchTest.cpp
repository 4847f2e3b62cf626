// Identification, state probe and the search over ports and rates.
#include <gtest/gtest.h>

#include "LinkHarness.h"
#include "link/LinkMessages.h"

namespace qrdtest {
namespace {

using Mode = CFakeUnit::Mode;

TEST_F(LinkTest, IdentifyRecognisesModelStateAndBoardFromTheReply) {
    struct Case {
        Mode mode;
        std::string banner;
        int state;
        int model;
        int board;
    };
    // States: 1 is the application and 2 the EEPROM programmer. Models: "QRD 2" is 0, "QRD 20" is
    // 1, "QRD 30" is 2 and "Orvelline D1" is 3. A programmer's board is 6, except a QRD 20 without
    // "BT4", which gets 5. Leading zero bytes do not hide the banner.
    const std::vector<Case> cases = {
        {Mode::Application, "QRD 20 Version 2.21\r\n", 1, 1, 0},
        {Mode::Application, "QRD 2 Version 1.40\r\n", 1, 0, 0},
        {Mode::Application, "QRD 30 Version 3.02\r\n", 1, 2, 0},
        {Mode::Application, "Orvelline D1 v1.10\r\n", 1, 3, 0},
        {Mode::Application, std::string("\0\0QRD 20 Version 2.00\r\n", 23), 1, 1, 0},
        {Mode::EepromProgrammer, "QRD 20 EEPROM Prog BT4 v0.90\r\n", 2, 1, 6},
        {Mode::EepromProgrammer, "QRD 20 EEPROM Prog v0.90\r\n", 2, 1, 5},
        {Mode::EepromProgrammer, "QRD 30 EEPROM Prog v0.90\r\n", 2, 2, 6},
        {Mode::EepromProgrammer, "Orvelline D1 EEPROM Prog v1\r\n", 2, 3, 6},
    };
    AttachUnit();
    for (const Case& c : cases) {
        // A reset per case keeps the identity of the previous banner from carrying over.
        link.Reset();
        unit.mode = c.mode;
        unit.banner = c.banner;
        status = "unchanged";
        EXPECT_EQ(link.Identify(status), 1) << c.banner;
        EXPECT_EQ(link.Identity().State(), c.state) << c.banner;
        EXPECT_EQ(link.Identity().Model(), c.model) << c.banner;
        EXPECT_EQ(link.Identity().DspBoard(), c.board) << c.banner;
        // A successful identify leaves the status text untouched.
        EXPECT_EQ(status, "unchanged");
    }
}

TEST_F(LinkTest, IdentifyFailsTheGateForAReplyNamingNoModel) {
    unit.banner = "Something Else V1.0\r\n";
    AttachUnit();
    EXPECT_EQ(link.Identify(status), 0);
    // An unknown banner costs three probes before Identify gives up.
    EXPECT_EQ(com1.CountWrites("?\n"), 3);
    EXPECT_EQ(link.Identity().State(), qrd::kStateUnknown);
    EXPECT_EQ(link.Identity().Model(), qrd::kModelUnknown);
}

TEST_F(LinkTest, IdentifyAsksALoaderToStartTheApplicationAndFindsItOnTheNextProbe) {
    unit.mode = Mode::Loader;
    AttachUnit();
    EXPECT_EQ(link.Identify(status), 1);
    // Trace: the first "?\n" finds the loader, "X" starts the application, and a second "?\n"
    // identifies it.
    EXPECT_EQ(com1.CountWrites("X"), 1);
    EXPECT_EQ(com1.CountWrites("?\n"), 2);
    EXPECT_EQ(link.Identity().State(), qrd::kStateApplication);
    EXPECT_EQ(link.Identity().Model(), qrd::kModelQrd20);
}

TEST_F(LinkTest, IdentifyTakesTheUpperCaseLoaderNameAsALoaderWithoutModel) {
    unit.mode = Mode::Loader;
    unit.loaderProbeReply = "ORVELLINE D1 ISP\r\n";
    unit.loaderStartsApplication = false;
    AttachUnit();
    // The loader stays, so Identify fails. Its upper-case name still sets the Orvelline D1 model
    // and board 6, and no second probe follows the single "X".
    EXPECT_EQ(link.Identify(status), 0);
    EXPECT_EQ(link.Identity().State(), qrd::kStateLoader);
    EXPECT_EQ(link.Identity().Model(), qrd::kModelOrvellineD1);
    EXPECT_EQ(link.Identity().DspBoard(), 6);
    EXPECT_EQ(com1.CountWrites("X"), 1);
    EXPECT_EQ(com1.CountWrites("?\n"), 1);
}

TEST_F(LinkTest, IdentifySendsADebugMonitorBackToTheApplication) {
    unit.mode = Mode::DebugMonitor;
    AttachUnit();
    EXPECT_EQ(link.Identify(status), 1);
    EXPECT_EQ(link.Identity().State(), qrd::kStateApplication);
    EXPECT_EQ(com1.CountWrites("dx\n"), 1);
    // The application does not know "@0", so "d0" follows.
    EXPECT_EQ(com1.CountWrites("@0\n"), 4);
    // Each of "@0\n" and "d0\n" is sent four times.
    EXPECT_EQ(com1.CountWrites("d0\n"), 4);
}

TEST_F(LinkTest, IdentifyReportsBaudSwitchFailures) {
    AttachUnit();
    // When the line settings cannot be set, the result is the switch-failed message, and the port
    // stays open.
    com1.failSetLine = true;
    EXPECT_EQ(link.Identify(status), 0);
    EXPECT_EQ(status, qrd::kMsgSwitchFailed);
    EXPECT_TRUE(link.IsOpen());
    com1.failGetLine = true;
    EXPECT_EQ(link.Identify(status), 0);
    // When the settings cannot be read, the result is the generic communication error instead.
    EXPECT_EQ(status, qrd::kMsgCommunicationError);
}

TEST_F(LinkTest, ProbeStateRecognisesEachStateAndLeavesTheRateWhereItAnswered) {
    struct Case {
        Mode mode;
        uint32_t baud;
        std::string probeReply;  // the loader's reply to "?\n"
        int state;
        int baudIndex;
        int model;
    };
    // Rate indexes: 19200 is 0, 38400 is 5, 57600 is 6 and 115200 is 7. Model 4 appears for the
    // debug monitor and for a loader named only "QRD ISP".
    const std::vector<Case> cases = {
        {Mode::Application, 19200, "??", 1, 0, 1},
        {Mode::Application, 57600, "??", 1, 6, 1},
        {Mode::DebugMonitor, 115200, "??", 3, 7, 4},
        {Mode::Loader, 115200, "??", 0, 7, 1},
        {Mode::Loader, 19200, "ORVELLINE D1 ISP\r\n", 0, 0, 3},
        {Mode::Loader, 38400, "??", 0, 5, 4},  // a loader naming no model keeps model 4
    };
    unit.Attach(com1);
    for (const Case& c : cases) {
        link.Reset();
        link.SelectPort("COM1");
        // ProbeState starts from a closed port.
        link.ClosePort();  // the probe opens it itself
        unit.mode = c.mode;
        // All three rates are set to one value, so the unit answers only at c.baud, whatever its
        // mode.
        unit.appBaud = unit.debugBaud = unit.loaderBaud = c.baud;
        unit.loaderProbeReply = c.probeReply;
        // Only the model-4 cases use a loader name without a model.
        unit.loaderName = c.model == 4 ? "QRD ISP\r\n" : "QRD 20 ISP V2.1\r\n";
        EXPECT_EQ(link.ProbeState(0), 1) << c.baud;
        EXPECT_EQ(link.Identity().State(), c.state) << c.baud;
        EXPECT_EQ(link.Identity().BaudIndex(), c.baudIndex) << c.baud;
        EXPECT_EQ(link.Identity().Model(), c.model) << c.baud;
    }
}

// The loader answers the wake line feed too. Behind a USB-serial adapter that answer
// can reach the host after the drain that should have taken it, ahead of the reply.
TEST_F(LinkTest, ALoaderIsRecognisedWhenItsAnswerToTheWakeLineFeedComesLate) {
    unit.mode = Mode::Loader;
    unit.loaderWakeReply = "?";
    unit.Attach(com1);
    for (const uint32_t delayMs : {1u, 15u}) {
        SCOPED_TRACE(delayMs);
        // With a delay of 15 ms, the late "?" can arrive ahead of the probe's reply; one probe
        // must still be enough.
        unit.loaderWakeReplyDelayMs = delayMs;
        unit.loaderStartsApplication = false;
        link.Reset();
        link.SelectPort("COM1");
        EXPECT_EQ(link.ProbeState(0), 1);
        EXPECT_EQ(link.Identity().State(), qrd::kStateLoader);
        EXPECT_EQ(link.Identity().BaudIndex(), 0);
        EXPECT_EQ(com1.CountWrites("?\n"), 1);

        // The search asks it to start the application, and finds that.
        unit.loaderStartsApplication = true;
        link.Reset();
        com1.writes.clear();
        AttachUnit();
        EXPECT_EQ(link.Identify(status), 1);
        EXPECT_EQ(link.Identity().State(), qrd::kStateApplication);
        EXPECT_EQ(com1.CountWrites("X"), 1);
        EXPECT_EQ(com1.CountWrites("?\n"), 2);
        // Identify left the unit in its application, so the next delay starts from a loader again.
        unit.mode = Mode::Loader;
        com1.writes.clear();
    }
}

TEST_F(LinkTest, ProbeStateGivesUpAfterAllRatesAndDoesNotSendXToALoader) {
    unit.mode = Mode::Silent;
    AttachUnit();
    link.SetNonBlockingReads(true);
    // The search starts at index 3. After all eight rates fail, the rate goes back to 3, and
    // non-blocking reads are switched off again.
    EXPECT_EQ(link.ProbeState(3), 0);
    EXPECT_EQ(link.Identity().BaudIndex(), 3);
    EXPECT_FALSE(link.NonBlockingReads());
    // Eight rates with three probes each make 24 probes.
    EXPECT_EQ(com1.CountWrites("?\n"), 24);

    // A loader whose name lacks "ISP" is not taken either.
    unit.mode = Mode::Loader;
    unit.loaderName = "garbled";
    com1.writes.clear();
    EXPECT_EQ(link.ProbeState(0), 0);
    // Three "S" sendings check the name, and none of them brings an "X".
    EXPECT_EQ(com1.CountWrites("S"), 3);
    EXPECT_EQ(com1.CountWrites("X"), 0);

    // One "Invalid Command" among other replies is no debug monitor.
    com1.onWrite = [n = 0](CScriptedLine& line, qrd::Bytes bytes) mutable {
        if (bytes.size() == 2 && bytes[0] == '?')
            line.Reply(n++ % 3 ? "noise!\r\n" : "Invalid Command\r\n");
    };
    EXPECT_EQ(link.ProbeState(0), 0);
    EXPECT_EQ(link.Identity().State(), qrd::kStateUnknown);
}

TEST_F(LinkTest, FindDeviceFindsAnApplicationAt19200OnTheFirstProbe) {
    unit.Attach(com1);
    EXPECT_EQ(link.FindDevice(status), 1);
    EXPECT_EQ(status, "QRD 20 found");
    EXPECT_EQ(link.PortName(), "COM1");
    EXPECT_EQ(link.Identity().BaudIndex(), 0);
    EXPECT_EQ(link.Identity().SavedBaudIndex(), 0);
    EXPECT_EQ(link.Identity().State(), qrd::kStateApplication);
    // One probe at 19200 is enough for the whole search.
    EXPECT_EQ(com1.CountWrites("?\n"), 1);
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(LinkTest, FindDeviceWalksTheRatesToAUnitAnsweringOnlyAt57600) {
    unit.appBaud = 57600;
    unit.banner = "QRD 30 Version 3.02\r\n";
    unit.Attach(com1);
    EXPECT_EQ(link.FindDevice(status), 1);
    // The status names the model that was found.
    EXPECT_EQ(status, "QRD 30 found");
    EXPECT_EQ(link.Identity().BaudIndex(), 6);
    EXPECT_EQ(link.Identity().SavedBaudIndex(), 6);
    EXPECT_EQ(com1.CountWrites("?\n"), 6 * 3 + 1);  // indexes 0 to 5 in vain
}

TEST_F(LinkTest, FindDeviceTakesALoaderWithoutModelAt19200AndKeepsTheEarlierMessage) {
    // COM1 held by another program, COM2 silent, COM3 a loader that stays a loader
    // and names no model.
    com1.busy = true;
    ports.Add("COM2");
    CScriptedLine& com3 = ports.Add("COM3");
    // Any write on COM4 fails the test, which shows the search stops at COM3.
    ports.Add("COM4").onWrite = [](CScriptedLine&, qrd::Bytes) { FAIL() << "searched past"; };
    unit.mode = Mode::Loader;
    unit.loaderStartsApplication = false;
    unit.Attach(com3);

    EXPECT_EQ(link.FindDevice(status), 1);
    // As in the search over pseudo-terminals, a loader without a model is kept, and the status
    // still reports a communication error.
    EXPECT_EQ(status, qrd::kMsgCommunicationError);
    EXPECT_EQ(link.PortName(), "COM3");
    EXPECT_EQ(link.Identity().BaudIndex(), 0);
    EXPECT_EQ(link.Identity().State(), qrd::kStateLoader);
    EXPECT_EQ(link.Identity().Model(), qrd::kModelUnknown);
    // The silent COM2 costs every rate with three probes: 24.
    EXPECT_EQ(ports.Line("COM2").CountWrites("?\n"), 24);
    // Three "X" sendings try in vain to start the application.
    EXPECT_EQ(com3.CountWrites("X"), 3);
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(LinkTest, FindDeviceTakesALoaderAnsweringAt115200At19200) {
    unit.mode = Mode::Loader;
    unit.loaderBaud = 115200;
    unit.loaderStartsApplication = false;
    unit.Attach(com1);
    status = "Searching";
    EXPECT_EQ(link.FindDevice(status), 1);
    // Finding a loader leaves an earlier status as it was.
    EXPECT_EQ(status, "Searching");
    EXPECT_EQ(link.Identity().BaudIndex(), 0);
    EXPECT_EQ(link.Identity().State(), qrd::kStateLoader);
    EXPECT_EQ(com1.CountWrites("X"), 3);
    EXPECT_EQ(com1.CountWrites("?\n"), 8 * 3 + 3);  // every rate, then 19200 once more
}

TEST_F(LinkTest, FindDeviceReportsNothingFoundAfterSixPorts) {
    unit.mode = Mode::Silent;
    unit.Attach(com1);
    const uint32_t t0 = ports.clock.NowMs();
    EXPECT_EQ(link.FindDevice(status), 0);
    EXPECT_EQ(status, qrd::kMsgDeviceNotFound);
    // Six port names are tried, including COM2 to COM6, which have no lines here.
    EXPECT_EQ(ports.openAttempts,
              (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"}));
    EXPECT_EQ(com1.CountWrites("?\n"), 24);
    // A silent port costs 8 rates x 3 probes of at least 500 ms.
    EXPECT_GE(ports.clock.NowMs() - t0, 12000u);
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(LinkTest, FindDeviceWithAKnownStateRetriesTheSamePortName) {
    // Found on COM4, the unit then falls silent: the next search keeps to COM4 for the
    // port numbers left (4 to 6) instead of walking COM1 to COM6 again.
    CScriptedLine& com4 = ports.Add("COM4");
    unit.Attach(com4);
    ASSERT_EQ(link.FindDevice(status), 1);
    ASSERT_EQ(link.PortName(), "COM4");
    unit.mode = Mode::Silent;
    // Clearing the attempt list makes the check below see only the second search.
    ports.openAttempts.clear();
    EXPECT_EQ(link.FindDevice(status), 0);
    // COM4 is tried once for each of the port numbers left, 4 to 6.
    EXPECT_EQ(ports.openAttempts, (std::vector<std::string>{"COM4", "COM4", "COM4"}));
}

}  // namespace
}  // namespace qrdtest
