// The port layer of the link: opening, configuring, purging, draining, closing.
#include <gtest/gtest.h>

#include "LinkHarness.h"
#include "link/LinkMessages.h"

namespace qrdtest {
namespace {

using qrd::TimeoutSet;

// Reset puts the identity back to a default CUnitIdentity and clears the non-blocking field, but
// leaves the port open and named.
TEST_F(LinkTest, ResetForgetsTheUnitButNotThePort) {
    OpenCom1();
    link.Assume(qrd::CUnitIdentity()
                    .SetLoaderVersion(201)
                    .SetState(qrd::kStateApplication)
                    .SetBaudIndex(6)
                    .SetSavedBaudIndex(6)
                    .SetFastBaudIndex(5)
                    .SetModel(qrd::kModelQrd30)
                    .SetDspBoard(6));
    link.SetNonBlockingReads(true);

    link.Reset();

    // Each field is checked before the whole identity, so a failure names the field Reset left
    // behind.
    EXPECT_EQ(link.Identity().LoaderVersion(), 0);
    EXPECT_EQ(link.Identity().State(), 5);
    EXPECT_EQ(link.Identity().BaudIndex(), 0);
    EXPECT_EQ(link.Identity().SavedBaudIndex(), -1);
    EXPECT_EQ(link.Identity().FastBaudIndex(), 7);
    EXPECT_EQ(link.Identity().Model(), 4);
    EXPECT_FALSE(link.NonBlockingReads());
    EXPECT_EQ(link.Identity().DspBoard(), 0);
    EXPECT_EQ(link.Identity(), qrd::CUnitIdentity());
    // Untouched: the open port and its name.
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(com1.openHandles, 1);
    EXPECT_EQ(link.PortName(), "COM1");
}

TEST_F(LinkTest, OpenPortSetsTheRateOfTheBaudIndexAndTheTimeoutSetOfTheField) {
    // COM1 is reopened each pass without ClosePort: one open handle at every pass shows OpenPort
    // closes the earlier one, and opens ends equal to kBaudCount. Odd indices ask for the
    // non-blocking set.
    for (int index = 0; index < qrd::kBaudCount; ++index) {
        link.Assume(link.Identity().SetBaudIndex(index));
        link.SetNonBlockingReads(index % 2 != 0);
        OpenCom1();
        EXPECT_EQ(com1.baud, qrd::kBaudTable[static_cast<size_t>(index)]) << index;
        EXPECT_EQ(com1.timeouts, index % 2 ? TimeoutSet::NonBlocking : TimeoutSet::Normal);
        EXPECT_EQ(com1.openHandles, 1) << "the previous handle is closed first";
    }
    EXPECT_EQ(com1.opens, qrd::kBaudCount);
}

TEST_F(LinkTest, OpenPortFailuresReportTheMessageAndLeaveThePortClosed) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        qrd::OpenError error;
    };
    const std::vector<Case> cases = {
        {"no such port", [&] { link.SelectPort("COM2"); }, qrd::OpenError::NoSuchPort},
        {"held by another program", [&] { com1.busy = true; }, qrd::OpenError::Busy},
        {"line settings unreadable", [&] { com1.failGetLine = true; }, qrd::OpenError::Other},
        {"line settings unwritable", [&] { com1.failSetLine = true; }, qrd::OpenError::Other},
        {"time-outs unreadable", [&] { com1.failGetTimeouts = true; }, qrd::OpenError::Other},
        {"time-outs unwritable", [&] { com1.failSetTimeouts = true; }, qrd::OpenError::Other},
        {"baud index past the table", [&] { link.Assume(link.Identity().SetBaudIndex(8)); },
         qrd::OpenError::Other},
    };
    // Each case starts from no faults, COM1 and index 0, so only its own arrangement differs;
    // status is preset to show that OpenPort overwrites it.
    for (const Case& c : cases) {
        com1.ClearFaults();
        link.SelectPort("COM1");
        link.Assume(link.Identity().SetBaudIndex(0));
        c.arrange();
        status = "before";
        EXPECT_EQ(link.OpenPort(status), 0) << c.name;
        EXPECT_EQ(status, qrd::kMsgCommunicationError) << c.name;
        EXPECT_FALSE(link.IsOpen()) << c.name;
        EXPECT_EQ(com1.openHandles, 0) << c.name;
        EXPECT_EQ(link.LastOpenError(), c.error) << c.name;
    }
    // A clean open afterwards sets LastOpenError back to None.
    com1.ClearFaults();
    link.Assume(link.Identity().SetBaudIndex(0));
    OpenCom1();
    EXPECT_EQ(link.LastOpenError(), qrd::OpenError::None);
}

TEST_F(LinkTest, SetReadModeLeavesTheFieldAndOpenPortInstallsTheFieldsSetAgain) {
    OpenCom1();
    // SetReadMode installs a set on the open port without touching NonBlockingReads, and the next
    // OpenPort installs the set of that field.
    link.SetReadMode(true);
    EXPECT_EQ(com1.timeouts, TimeoutSet::NonBlocking);
    EXPECT_FALSE(link.NonBlockingReads());
    ASSERT_EQ(link.OpenPort(status), 1);
    EXPECT_EQ(com1.timeouts, TimeoutSet::Normal);
}

TEST_F(LinkTest, ClosePortIsHarmlessWhenClosedAndTheDestructorCloses) {
    // Two closes on a link never opened; a second link on the same ports then shows its destructor
    // releases the handle.
    link.ClosePort();
    link.ClosePort();
    EXPECT_FALSE(link.IsOpen());
    {
        qrd::CDeviceLink other(ports, ports.clock);
        other.SelectPort("COM1");
        ASSERT_EQ(other.OpenPort(status), 1);
        EXPECT_EQ(com1.openHandles, 1);
    }
    EXPECT_EQ(com1.openHandles, 0);
}

TEST_F(LinkTest, AFailedPurgeReopensThePortOnceAndAPortThatNeverPurgesFailsToOpen) {
    OpenCom1();
    const int opens = com1.opens;
    // One failed purge in ApplyTimeouts costs one reopen, after which the purge succeeds.
    com1.purgeFailures = 1;
    EXPECT_EQ(link.ApplyTimeouts(), 1);
    EXPECT_EQ(com1.opens, opens + 1);
    EXPECT_TRUE(link.IsOpen());

    // Every purge failing ends after one reopen instead of reopening for ever.
    com1.purgeFailures = -1;
    status.clear();
    const int opensBefore = com1.opens;
    EXPECT_EQ(link.OpenPort(status), 0);
    EXPECT_EQ(status, qrd::kMsgCommunicationError);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(com1.openHandles, 0);
    // Two opens: the first and the single reopen, after which OpenPort gives up and reports the
    // error.
    EXPECT_EQ(com1.opens, opensBefore + 2);
}

TEST_F(LinkTest, DrainOfAnEndlessStreamReopensEvery128BytesAndStopsAfter1025) {
    OpenCom1();
    const int opens = com1.opens;
    com1.stream = true;
    // The stream never ends, so the drain stops on its own count: 1025 bytes read, with a reopen
    // after every 128th.
    link.Drain();
    EXPECT_EQ(com1.streamed, 1025u);
    EXPECT_EQ(com1.opens - opens, 8);  // after bytes 128, 256, ..., 1024
    EXPECT_TRUE(link.IsOpen());
}

TEST_F(LinkTest, DrainDiscardsWhatArrivedAndReadsAwayWhatFollows) {
    OpenCom1();
    // "stale bytes" has arrived when the purge runs and is discarded; "late" arrives 3 ms on and
    // has to be read away.
    com1.Reply("stale bytes", 0);
    com1.Reply("late", 3);  // still on its way when the purge runs
    link.Drain();
    EXPECT_EQ(com1.Pending(), 0u);
    EXPECT_EQ(com1.reads, 5);  // four bytes and the read that found nothing
    // A closed port is reopened by the drain's failed purge.
    link.ClosePort();
    link.Drain();
    EXPECT_TRUE(link.IsOpen());
}

TEST_F(LinkTest, TraceNamesTheOperationOfEveryByteSentAndReceived) {
    CTraceLog trace;
    link.SetTrace(&trace);
    AttachUnit();
    ASSERT_EQ(link.Identify(status), 1);
    ASSERT_FALSE(trace.entries.empty());
    std::string sent, received;
    // Identify may split its writes, so the bytes each way are compared joined, in order.
    for (const auto& e : trace.entries) {
        EXPECT_EQ(e.operation, "Identify");
        (e.sent ? sent : received) += e.bytes;
    }
    EXPECT_EQ(sent, "\n?\n");
    EXPECT_EQ(received, unit.banner);

    trace.entries.clear();
    link.SendLine(qrd::AsBytes("Z\n"));
    // SendLine makes two entries; only the second, the line itself, is checked.
    ASSERT_EQ(trace.entries.size(), 2u);
    EXPECT_EQ(trace.entries[1].bytes, "Z\n");
    EXPECT_EQ(trace.entries[1].operation, "SendLine");
}

}  // namespace
}  // namespace qrdtest
