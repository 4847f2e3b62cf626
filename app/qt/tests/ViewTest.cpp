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
    EXPECT_EQ(c.progress->value(), c.progress->minimum());
    EXPECT_NE(c.progress->maximum(), 1024);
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

TEST(InstallerDlgView, LongStatusIsElidedOnItsLineWithTheFullTextInTheTooltip) {
    CNoPorts ports;
    qrd::CInstallerDlg dlg(ports);
    dlg.show();
    const DialogControls c(dlg);
    const QSize restingSize = dlg.size();
    const QRect restingStatus = c.status->geometry();
    const QString note = "The settings read from the QRD 20 were saved on this computer as x";

    RunOnWorker([&] { dlg.View().Finish(qrd::kStatusNotFound, ""); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.status->text().isEmpty(); }, 5000));
    const QString shown = c.status->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(QString(qrd::kStatusNotFound).startsWith(shown.chopped(1)));
    EXPECT_LE(c.status->fontMetrics().horizontalAdvance(shown), c.status->width());
    EXPECT_EQ(c.status->toolTip(), qrd::kStatusNotFound);
    EXPECT_EQ(c.status->geometry(), restingStatus);
    EXPECT_EQ(dlg.size(), restingSize);

    // A note keeps its place in the tooltip, ahead of the full status.
    RunOnWorker(
        [&] { dynamic_cast<qrd::ISequenceNotes&>(dlg.View()).OnSettingsBackup("x", true, ""); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status->toolTip().startsWith(note); }, 5000));
    EXPECT_EQ(c.status->toolTip(), note + "\n" + qrd::kStatusNotFound);

    // A status that fits is shown whole, and only the note stays in the tooltip.
    RunOnWorker([&] { dlg.View().Finish(qrd::kStatusComplete, ""); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status->text() == qrd::kStatusComplete; }, 5000));
    EXPECT_EQ(c.status->toolTip(), note);
    EXPECT_EQ(c.status->geometry(), restingStatus);
    EXPECT_EQ(dlg.size(), restingSize);
}

TEST(InstallerDlgView, NotesTheConsolePrintsAreKeptInTheTooltipInTheOrderGiven) {
    CNoPorts ports;
    qrd::CInstallerDlg dlg(ports);
    dlg.show();
    const DialogControls c(dlg);
    auto& notes = dynamic_cast<qrd::ISequenceNotes&>(dlg.View());
    const std::string time = qrd::DescribeUpdateTime(16, qrd::LowLatencyMode::Refused);

    RunOnWorker([&] {
        notes.OnSettingsJournalUnsaved("no space left on device");
        notes.OnUpdateTime(time);
    });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return c.status->toolTip().contains("update takes"); }, 5000));
    EXPECT_EQ(c.status->toolTip().toStdString(),
              "The settings journal could not be saved on this computer (no space left on "
              "device); if this run fails, the next one cannot finish the settings transfer\n" +
                  time);
}

TEST(InstallerDlgView, LongStepsShowTheTimeLeftAfterTheStatusUntilTheEnd) {
    CNoPorts ports;
    qrd::CInstallerDlg dlg(ports);
    dlg.show();
    const DialogControls c(dlg);
    qrd::ISequenceView& view = dlg.View();
    // A slow adapter: the estimate of what is left is minutes long.
    const QString left = QString::fromStdString(
        " - " +
        qrd::DescribeDuration((qrd::EstimateStepMs(qrd::UpdateStep::ProgramEeprom, 16) +
                               qrd::EstimateStepsAfterMs(qrd::UpdateStep::ProgramEeprom, 16) +
                               999) /
                              1000) +
        " left");

    RunOnWorker([&] {
        // Announced with what the search's few replies showed: no adapter.
        view.StartLongStep(qrd::UpdateStep::ProgramEeprom, 0, false);
        view.ShowState(qrd::kStatusEeprom, "");
        view.SetRange(0, 100);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status->text().endsWith(" left"); }, 5000));
    EXPECT_FALSE(c.status->text().endsWith(left)) << c.status->text().toStdString();
    // The first long transfer measured the adapter: the time left is recounted with it.
    RunOnWorker([&] { view.LineMeasured(16); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status->text().endsWith(left); }, 5000))
        << c.status->text().toStdString();
    // The time left stays whole; only the status before it may be elided.
    const QString shown = c.status->text();
    EXPECT_TRUE(shown.endsWith(left)) << shown.toStdString() << " / " << left.toStdString();
    EXPECT_TRUE(
        QString(qrd::kStatusEeprom).startsWith(shown.chopped(left.size()).remove(QChar(0x2026))))
        << shown.toStdString();
    EXPECT_LE(c.status->fontMetrics().horizontalAdvance(shown), c.status->width());

    // Past the last step the next is shorter than what the first showed.
    RunOnWorker([&] {
        view.StartLongStep(qrd::UpdateStep::VerifyFlash, 16, false);
        view.ShowState(qrd::kStatusVerifying, "");
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.status->text().endsWith(left); }, 5000));
    EXPECT_TRUE(c.status->text().endsWith(" left")) << c.status->text().toStdString();

    RunOnWorker([&] { view.Finish(qrd::kStatusComplete, ""); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status->text() == qrd::kStatusComplete; }, 5000));
}

}  // namespace
