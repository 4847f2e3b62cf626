// One press against a simulated unit running older code: the full update as the
// user watches it, plus pictures of the dialog at rest and mid-transfer.
#include <gtest/gtest.h>

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "DialogTestSupport.h"
#include "app/FrontEndTexts.h"
#include "app/InstallSequence.h"
#include "app/PressHistory.h"
#include "app/PressOutcome.h"
#include "app/RecordingPortProvider.h"
#include "tests/app/ThrowingPorts.h"
#include "tests/common/InProcessSim.h"

namespace {

using qrdtest::DialogControls;

// Records the dialog's cursor each time it changes.
class CCursorRecorder : public QObject {
public:
    explicit CCursorRecorder(QWidget& widget) : m_widget(widget) {
        widget.installEventFilter(this);
    }
    QList<Qt::CursorShape> shapes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_widget && event->type() == QEvent::CursorChange)
            shapes.append(m_widget.cursor().shape());
        return false;
    }

private:
    QWidget& m_widget;
};

TEST(InstallerDlgPress, FullUpdateOfASimulatedUnitShowsEveryStepAndEndsEnabled) {
    qrdtest::CInProcessSim sim;  // a QRD 20 running older code
    QTemporaryDir backups;
    // The options reach the link and the sequence through the session, as on the console.
    qrd::InstallerOptions options;
    options.backupFolder = backups.path().toStdString();
    options.traceFile = backups.filePath("trace.txt").toStdString();
    qrd::CInstallerDlg dlg(sim.Ports(), sim.Clock(), options);
    dlg.show();
    const DialogControls c(dlg);
    // At rest the bar is there, empty, as the template draws it.
    EXPECT_TRUE(c.progress->isVisible());
    EXPECT_EQ(c.progress->value(), c.progress->minimum());
    qrdtest::CStatusRecorder statuses(dlg);
    CCursorRecorder cursors(dlg);
    EXPECT_FALSE(qrdtest::SaveShot(dlg, "dialog-rest.png").isEmpty());

    bool buttonEnabledWhileRunning = false;
    QObject::connect(&dlg, &qrd::CInstallerDlg::StatusShown, &dlg, [&] {
        if (dlg.IsSequenceRunning() && c.install->isEnabled()) buttonEnabledWhileRunning = true;
    });
    QString transferShot;
    int barShownCount = 0;
    QObject::connect(c.progress, &QProgressBar::valueChanged, &dlg, [&](int value) {
        if (!c.progress->isVisible()) return;
        ++barShownCount;
        const int middle = (c.progress->minimum() + c.progress->maximum()) / 2;
        if (transferShot.isEmpty() && value >= middle && c.progress->maximum() > 1000)
            transferShot = qrdtest::SaveShot(dlg, "dialog-transfer.png");
    });

    c.install->click();
    EXPECT_TRUE(dlg.IsSequenceRunning());
    EXPECT_FALSE(c.install->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsSequenceRunning(); }, 600000));

    EXPECT_EQ(c.status->text(), qrd::kStatusComplete);
    EXPECT_TRUE(qrdtest::ContainsInOrder(
        statuses.Statuses(),
        {qrd::kStatusSearching, qrd::kStatusRequiresUpdate, qrd::kStatusGetting,
         qrd::kStatusConverting, qrd::kStatusEeLoader, qrd::kStatusSaving, qrd::kStatusEeprom,
         qrd::kStatusEeDone, qrd::kStatusComplete}))
        << statuses.Statuses().join(" | ").toStdString();
    EXPECT_FALSE(buttonEnabledWhileRunning);
    EXPECT_TRUE(c.install->isEnabled());
    EXPECT_EQ(dlg.Pass(), qrd::PassMarker::HardwareChecked);  // the hardware check passed in this press
    // Where the settings read from the unit were kept is at hand on the status line, and
    // how long the update takes, as the console tells it.
    EXPECT_TRUE(c.status->toolTip().contains(backups.path())) << c.status->toolTip().toStdString();
    EXPECT_TRUE(c.status->toolTip().contains("the update takes", Qt::CaseInsensitive))
        << c.status->toolTip().toStdString();
    EXPECT_GT(QFileInfo(backups.filePath("trace.txt")).size(), 0);

    // The wait cursor came up for the long operations and went away after each.
    ASSERT_FALSE(cursors.shapes.isEmpty());
    EXPECT_TRUE(cursors.shapes.contains(Qt::WaitCursor));
    EXPECT_EQ(cursors.shapes.last(), Qt::ArrowCursor);
    EXPECT_EQ(dlg.cursor().shape(), Qt::ArrowCursor);

    EXPECT_GT(barShownCount, 0);
    EXPECT_FALSE(c.progress->isVisible());
    EXPECT_FALSE(transferShot.isEmpty());
    EXPECT_GT(QFileInfo(transferShot).size(), 0);

    // The button starts a fresh worker on the next press, which finds the new code.
    c.install->click();
    EXPECT_FALSE(c.install->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsSequenceRunning(); }, 600000));
    EXPECT_EQ(c.status->text(), qrd::kStatusUpToDate);
    EXPECT_TRUE(c.install->isEnabled());

    // Each press is in the history, with the number the console would have ended with.
    QFile file(backups.filePath(qrd::kHistoryFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const qrd::PressHistory history =
        qrd::ReadPressHistory(std::string_view(text.constData(), size_t(text.size())), "history");
    EXPECT_TRUE(history.warnings.empty());
    ASSERT_EQ(history.records.size(), 2u);
    EXPECT_EQ(history.records[0].route, qrd::kRouteFullUpdate);
    EXPECT_EQ(history.records[0].status, qrd::kStatusComplete);
    EXPECT_EQ(history.records[0].steps.size(), 6u);
    EXPECT_EQ(history.records[0].backups.size(), 1u);
    EXPECT_EQ(history.records[1].route, qrd::kRouteUpToDate);
    for (const qrd::PressRecord& record : history.records)
        EXPECT_EQ(record.outcome, qrd::kExitDone);
}

TEST(InstallerDlgPress, FailedPressRestoresTheCursorAndTheButton) {
    qrdsim::SimOptions options;
    options.faults.eepromStuckPages = {{3, 1000}};  // a content page that never takes a write
    qrdtest::CInProcessSim sim(options);
    qrd::CInstallerDlg dlg(sim.Ports(), sim.Clock());
    QTemporaryDir backups;
    ASSERT_TRUE(dlg.SetUpSequence([&](qrd::CInstallSequence& sequence) {
        sequence.SetBackupFolder(backups.path().toStdString());
    }));
    dlg.show();
    const DialogControls c(dlg);
    CCursorRecorder cursors(dlg);

    c.install->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsSequenceRunning(); }, 600000));

    EXPECT_EQ(c.status->text(), qrd::kStatusEepromFailed);
    ASSERT_TRUE(dlg.Session().History().LastRecord());
    EXPECT_EQ(dlg.Session().History().LastRecord()->outcome, qrd::kExitFailed);
    EXPECT_TRUE(cursors.shapes.contains(Qt::WaitCursor));
    EXPECT_EQ(dlg.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(c.install->isEnabled());
}

TEST(InstallerDlgPress, SomethingThrownMidPressEndsItFailedWithTheNormalCursor) {
    qrdtest::CInProcessSim sim;
    // Past the search and the settings, inside the EEPROM programmer's flash transfer.
    qrdtest::CThrowingPorts ports(sim.Ports(), 20000);
    QTemporaryDir backups;
    qrd::InstallerOptions options;
    options.backupFolder = backups.path().toStdString();
    qrd::CInstallerDlg dlg(ports, sim.Clock(), options);
    dlg.show();
    const DialogControls c(dlg);
    qrdtest::CStatusRecorder statuses(dlg);
    CCursorRecorder cursors(dlg);

    c.install->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsSequenceRunning(); }, 600000));

    ASSERT_TRUE(ports.Thrown());
    ASSERT_FALSE(statuses.Statuses().isEmpty());
    EXPECT_EQ(statuses.Statuses().last(), qrd::kStatusPressFault);
    EXPECT_TRUE(cursors.shapes.contains(Qt::WaitCursor));
    EXPECT_EQ(dlg.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(c.install->isEnabled());
    ASSERT_TRUE(dlg.Session().History().LastRecord());
    EXPECT_EQ(dlg.Session().History().LastRecord()->status, qrd::kStatusPressFault);
    EXPECT_EQ(dlg.Session().History().LastRecord()->outcome, qrd::kExitFailed);
}

// Every port is held by another program.
class CBusyPorts : public qrd::IPortProvider {
public:
    std::unique_ptr<qrd::ISerialPort> Open(const std::string&, qrd::OpenError& error) override {
        error = qrd::OpenError::Busy;
        return nullptr;
    }
};

TEST(InstallerDlgPress, NotFoundKeepsTheReasonsForThePortsPassedOverAsTheTooltip) {
    qrd::CRecordingPortProvider ports(std::make_unique<CBusyPorts>(),
                                      {"/dev/ttyUSB0", "/dev/ttyUSB1"});
    qrd::CInstallerDlg dlg(ports);
    ASSERT_TRUE(dlg.SetUpSequence(
        [&](qrd::CInstallSequence& sequence) { sequence.SetPortRefusals(&ports); }));
    dlg.show();
    const DialogControls c(dlg);

    c.install->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsSequenceRunning(); }, 60000));

    // The warning is longer than its line: the tooltip ends with it in full.
    const QString busy = qrd::DescribeOpenError(qrd::OpenError::Busy);
    EXPECT_EQ(c.status->toolTip(), "COM1 (/dev/ttyUSB0) could not be opened: " + busy + "\n" +
                                       "COM2 (/dev/ttyUSB1) could not be opened: " + busy + "\n" +
                                       qrd::kNotFoundAdvice + "\n" + qrd::kStatusNotFound);
}

}  // namespace
