// CInstallerDlg: the installer's one window (template 102). It owns the device
// link and the install sequence; "Install Upgrade Now" runs the sequence on a
// worker thread, and everything the sequence shows is queued back to this one.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <memory>

#include "app/InstallSequence.h"
#include "app/InstallerOptions.h"
#include "app/InstallerSession.h"
#include "app/TimeLeft.h"
#include "app/qt/QueuedView.h"
#include "app/qt/TemplateControls.h"
#include "link/DeviceLink.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;

namespace qrd {

class CInstallerDlg : public QDialog {
    Q_OBJECT

public:
    // The ports searched are those the options and the system give.
    explicit CInstallerDlg(const InstallerOptions& options, QWidget* parent = nullptr);
    // The ports are the caller's (simulated units, test ports).
    explicit CInstallerDlg(IPortProvider& ports, IClock& clock = SystemClock(),
                           const InstallerOptions& options = {}, QWidget* parent = nullptr);
    ~CInstallerDlg() override;

    // The install pass marker as the last press left it (5 after initialisation).
    int Pass() const { return m_pass; }
    bool IsSequenceRunning() const { return m_worker != nullptr; }
    // The link and sequence, for set-up before the first press (trace, backups).
    CDeviceLink& Link() { return m_session->Link(); }
    CInstallSequence& Sequence() { return m_session->Sequence(); }
    const CInstallerSession& Session() const { return *m_session; }
    // The view the sequence reports to; callable from any thread.
    ISequenceView& View() { return m_view; }
    // The About item of the window menu; null when string 101 is empty.
    QAction* AboutAction() const { return m_aboutAction; }

signals:
    // The status line has been brought up to date (every *show* and *finish*).
    void StatusShown(const QString& status);
    // A press has ended: the worker is gone and the button is enabled again.
    void SequenceEnded();

protected:
    // String resources (overridable so that a missing string can be tried out).
    virtual QString LoadString(int id) const;
    // Asks whether to close while the unit is being written; true = close.
    virtual bool ConfirmCloseWhileRunning();

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    friend class CQueuedView;

    CInstallerDlg(const InstallerOptions& options, IPortProvider* ports, IClock& clock,
                  QWidget* parent);
    void OnInitDialog();
    void AddAboutItem();
    void OnAbout();
    void OnInstallUpgradeNow();
    void OnSequenceEnded();
    // Members to controls (*show*), then the layout fitted to the texts.
    void UpdateData();
    void FitWrappedTexts();
    void ShowSequenceState(const QString& status, const QString& serial);
    void SetWaitCursor(bool on);
    // The status line and its tooltip, the one place both are set: a status wider
    // than its control is elided and given in full in the tooltip, after any note.
    void ShowStatusLine();
    // A note kept at hand in the status line's tooltip (where the settings went).
    void SetStatusNote(const QString& note);
    // The time left after the status, refreshed when its text changes.
    void StartLongStep(UpdateStep step, std::optional<uint32_t> periodMs, bool checkOnly);
    void LineMeasured(uint32_t latencyMs);
    void SetProgressRange(int low, int high);
    void SetProgressPos(int pos);
    void RefreshTimeLeft();
    // After a press that found no unit: the ports that could not be opened, as the tooltip.
    void ShowPassedOverPorts();
    // Stops the worker at its next port call and waits until it has ended.
    void EndWorker();

    CTemplateControls m_controls;
    QLineEdit* m_serialEdit;
    QLabel* m_serialLabel;
    QLabel* m_procedure;
    QProgressBar* m_progress;
    QLabel* m_status;
    QPushButton* m_install;
    QString m_strStatus;
    QString m_strProcedure;
    QString m_strSerial;
    int m_pass = 0;
    QIcon m_hIcon;
    QAction* m_aboutAction = nullptr;

    QString m_statusNote;
    CTimeLeft m_timeLeft;
    QString m_shownTimeLeft;  // " - about 6 min left" while a long step runs
    QString m_tracedStatus;   // the status line last recorded in the trace
    CQueuedView m_view;
    std::unique_ptr<CInstallerSession> m_session;
    std::unique_ptr<QThread> m_worker;  // set while a press runs
    int m_waitDepth = 0;
    bool m_initialised = false;
    bool m_closing = false;
};

}  // namespace qrd
