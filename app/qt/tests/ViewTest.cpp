// What the sequence reports from its thread reaches the dialog queued and in order.
#include <gtest/gtest.h>

#include <QTest>
#include <thread>

#include "DialogTestSupport.h"
#include "app/InstallSequence.h"

namespace {

using qrdtest::CNoPorts;
using qrdtest::DialogControls;

// Runs a script of view calls on a thread of its own, as the sequence would.
template <class Script>
void RunOnWorker(Script script) {
    std::thread worker(script);
    worker.join();
}

TEST(InstallerDlgView, ProgressBarFollowsRangePositionShowAndHide) {
    CNoPorts ports;
    qrd::CInstallerDlg dlg(ports);
    dlg.show();
    const DialogControls c(dlg);
    qrd::ISequenceView& view = dlg.View();

    RunOnWorker([&] {
        view.SetRange(0, 1024);
        view.Show();
        view.SetPos(300);
        view.SetPos(512);
    });
    // Nothing is applied on the worker's thread: the calls wait in the dialog's queue.
    EXPECT_FALSE(c.progress->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.progress->value() == 512; }, 5000));
    EXPECT_TRUE(c.progress->isVisible());
    EXPECT_EQ(c.progress->minimum(), 0);
    EXPECT_EQ(c.progress->maximum(), 1024);

    RunOnWorker([&] {
        view.SetRange(16, 3584);
        view.SetPos(16);
        view.Hide();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.progress->isVisible(); }, 5000));
    EXPECT_EQ(c.progress->maximum(), 3584);
    EXPECT_EQ(c.progress->value(), 16);
}

TEST(InstallerDlgView, StatusesArriveInOrderAndWaitCursorNests) {
    CNoPorts ports;
    qrd::CInstallerDlg dlg(ports);
    dlg.show();
    const DialogControls c(dlg);
    qrdtest::CStatusRecorder recorder(dlg);
    qrd::ISequenceView& view = dlg.View();

    RunOnWorker([&] {
        view.ShowState(qrd::kStatusSearching, "");
        view.WaitCursor(true);
        view.ShowState(qrd::kStatusEeprom, "");
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status->text() == qrd::kStatusEeprom; }, 5000));
    EXPECT_EQ(dlg.cursor().shape(), Qt::WaitCursor);

    RunOnWorker([&] {
        view.WaitCursor(false);
        view.ShowState(qrd::kStatusEeDone, "");
        view.Finish(qrd::kStatusComplete, "");
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status->text() == qrd::kStatusComplete; }, 5000));
    EXPECT_EQ(dlg.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(recorder.Statuses(), (QStringList{qrd::kStatusSearching, qrd::kStatusEeprom,
                                                qrd::kStatusEeDone, qrd::kStatusComplete}));
}

TEST(InstallerDlgView, LongStatusWrapsAndTheWindowGrowsToShowAllOfIt) {
    CNoPorts ports;
    qrd::CInstallerDlg dlg(ports);
    dlg.show();
    const DialogControls c(dlg);
    const QSize restingSize = dlg.size();
    const int restingStatusHeight = c.status->height();

    RunOnWorker([&] { dlg.View().Finish(qrd::kStatusNotFound, ""); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status->text() == qrd::kStatusNotFound; }, 5000));
    EXPECT_GE(c.status->height(), c.status->heightForWidth(c.status->width()));
    EXPECT_GT(c.status->height(), restingStatusHeight);
    EXPECT_LE(c.status->geometry().bottom(), dlg.height());
    EXPECT_EQ(dlg.width(), restingSize.width());
    EXPECT_GT(dlg.height(), restingSize.height());

    RunOnWorker([&] { dlg.View().Finish(qrd::kStatusComplete, ""); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status->text() == qrd::kStatusComplete; }, 5000));
    EXPECT_EQ(c.status->height(), restingStatusHeight);
    EXPECT_EQ(dlg.size(), restingSize);
}

}  // namespace
