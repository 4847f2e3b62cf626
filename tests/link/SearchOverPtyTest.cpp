// The search over real pseudo-terminals, with the real serial layer, against the
// simulated unit running as its own program. Real time: a silent rate costs 1.5 s.
#include <gtest/gtest.h>

#include "link/DeviceLink.h"
#include "link/LinkMessages.h"
#include "platform/PortList.h"
#include "testkit/SimProcess.h"

namespace qrdtest {
namespace {

// The simulated unit on COM1 (or later in the list, behind missing ports).
class PtySearchTest : public ::testing::Test {
protected:
    // The simulator is started first. The missing paths are placed ahead of its link path, so with
    // one missing path the unit shows up as COM2.
    void Start(std::vector<std::string> simArgs, int missingPortsBefore = 0) {
        m_sim = std::make_unique<CSimProcess>(std::move(simArgs));
        // ASSERT in a helper only returns from Start; callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test.
        ASSERT_TRUE(m_sim->Running());
        std::vector<std::string> paths;
        for (int i = 0; i < missingPortsBefore; ++i)
            paths.push_back(m_sim->LinkPath() + ".missing" + std::to_string(i));
        paths.push_back(m_sim->LinkPath());
        m_ports = qrd::MakePortProvider(paths, true);
        // The link keeps a reference to *m_ports. m_link is declared after m_ports and so is
        // destroyed first.
        m_link = std::make_unique<qrd::CDeviceLink>(*m_ports);
    }

    std::unique_ptr<CSimProcess> m_sim;
    std::unique_ptr<qrd::IPortProvider> m_ports;
    std::unique_ptr<qrd::CDeviceLink> m_link;
    // Receives the status messages that the link calls write.
    std::string m_status;
};

TEST_F(PtySearchTest, FindsAnApplicationAt19200OnTheFirstProbe) {
    ASSERT_NO_FATAL_FAILURE(Start({"--scenario", "later-gen"}));
    ASSERT_EQ(m_link->FindDevice(m_status), 1);
    EXPECT_EQ(m_status, "QRD 20 found");
    EXPECT_EQ(m_link->PortName(), "COM1");
    EXPECT_EQ(m_link->Identity().BaudIndex(), 0);
    EXPECT_EQ(m_link->Identity().SavedBaudIndex(), 0);
    EXPECT_EQ(m_link->Identity().State(), qrd::kStateApplication);
    // The search leaves the port closed even when it has found the unit.
    EXPECT_FALSE(m_link->IsOpen());
}

TEST_F(PtySearchTest, FindsAUnitAnsweringOnlyAt57600AtIndex6) {
    ASSERT_NO_FATAL_FAILURE(Start({"--scenario", "later-gen", "--app-baud", "57600"}));
    ASSERT_EQ(m_link->FindDevice(m_status), 1);
    EXPECT_EQ(m_status, "QRD 20 found");
    // A unit that answers only at 57600 is found at rate index 6, and that index is also kept as
    // the saved one.
    EXPECT_EQ(m_link->Identity().BaudIndex(), 6);
    EXPECT_EQ(m_link->Identity().SavedBaudIndex(), 6);
}

TEST_F(PtySearchTest, TakesALoaderWithoutModelAt19200BehindAMissingPort) {
    ASSERT_NO_FATAL_FAILURE(Start({"--scenario", "loader"}, 1));
    ASSERT_EQ(m_link->FindDevice(m_status), 1);
    // The loader is taken as found, yet the status reports a communication error because it names
    // no model.
    EXPECT_EQ(m_status, qrd::kMsgCommunicationError);
    EXPECT_EQ(m_link->PortName(), "COM2");
    EXPECT_EQ(m_link->Identity().BaudIndex(), 0);
    EXPECT_EQ(m_link->Identity().State(), qrd::kStateLoader);
    EXPECT_EQ(m_link->Identity().Model(), qrd::kModelUnknown);

    // The loader itself confirms through the state probe with its name.
    EXPECT_EQ(m_link->ProbeState(0), 1);
    EXPECT_EQ(m_link->Identity().State(), qrd::kStateLoader);
    EXPECT_EQ(m_link->Identity().BaudIndex(), 0);
}

TEST_F(PtySearchTest, RecognisesADebugMonitorAsState3) {
    ASSERT_NO_FATAL_FAILURE(Start({"--scenario", "debug"}));
    m_link->SelectPort("COM1");
    ASSERT_EQ(m_link->ProbeState(0), 1);
    EXPECT_EQ(m_link->Identity().State(), qrd::kStateDebugMonitor);
    EXPECT_EQ(m_link->Identity().BaudIndex(), 0);
    // Leaving the monitor puts the unit back in its application.
    ASSERT_EQ(m_link->ExitDebugMode(m_status), 1);
    EXPECT_EQ(m_link->Identity().State(), qrd::kStateApplication);
}

TEST_F(PtySearchTest, APortHeldByAnotherProgramCannotBeOpened) {
    ASSERT_NO_FATAL_FAILURE(Start({"--scenario", "later-gen"}));
    qrd::OpenError error = qrd::OpenError::None;
    // The test opens COM1 itself and keeps holder alive, so the link's own open finds the port in
    // use.
    const auto holder = m_ports->Open("COM1", error);
    ASSERT_NE(holder, nullptr);
    m_link->SelectPort("COM1");
    EXPECT_EQ(m_link->OpenPort(m_status), 0);
    EXPECT_EQ(m_status, qrd::kMsgCommunicationError);
    // The open failure is kept as Busy and reported with the generic communication error.
    EXPECT_EQ(m_link->LastOpenError(), qrd::OpenError::Busy);
    EXPECT_FALSE(m_link->IsOpen());
}

TEST_F(PtySearchTest, EntersTheLoaderAt115200AndLeavesItAgain) {
    ASSERT_NO_FATAL_FAILURE(Start({"--scenario", "later-gen", "--loader-version", "30"}));
    m_link->SelectPort("COM1");
    ASSERT_EQ(m_link->EnterLoaderFast(m_status), 1);
    EXPECT_EQ(m_status, qrd::kMsgLoaderSpeedChanged);
    // The loader's two-digit version "30" is stored as 300.
    EXPECT_EQ(m_link->Identity().LoaderVersion(), 300);
    EXPECT_EQ(m_link->Identity().BaudIndex(), 7);
    // The argument 1 returns to the default rate, index 0, rather than the saved one.
    ASSERT_EQ(m_link->ExitLoader(m_status, 1), 1);
    EXPECT_EQ(m_link->Identity().State(), qrd::kStateApplication);
    EXPECT_EQ(m_link->Identity().BaudIndex(), 0);
}

}  // namespace
}  // namespace qrdtest
