// CInstallerDlg: the installer's one window (template 102), the Qt widgets of the
// dialog presenter, which owns the session and runs each press on a worker thread.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <functional>

#include "app/DialogPresenter.h"
#include "app/InstallSequence.h"
#include "app/InstallerOptions.h"
#include "app/InstallerSession.h"
#include "app/qt/TemplateControls.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qrd {

class CInstallerDlg : public QDialog, private IDialogWidgets {
    Q_OBJECT

public:
    // The ports searched are those the options and the system give.
    explicit CInstallerDlg(const InstallerOptions& options, QWidget* parent = nullptr);
    // The ports are the caller's (simulated units, test ports).
    explicit CInstallerDlg(IPortProvider& ports, IClock& clock = SystemClock(),
                           const InstallerOptions& options = {}, QWidget* parent = nullptr);
    ~CInstallerDlg() override;

    // The install pass marker as the last press left it (5 after initialisation).
    qrd::PassMarker Pass() const { return m_presenter.Pass(); }
    bool IsSequenceRunning() const { return m_presenter.IsPressRunning(); }
    // Set-up of the sequence before a press (backups, port refusals); false while one runs.
    bool SetUpSequence(const std::function<void(CInstallSequence&)>& setUp) {
        return m_presenter.SetUpSequence(setUp);
    }
    const CInstallerSession& Session() const { return m_presenter.Session(); }
    // The view the sequence reports to; callable from any thread.
    ISequenceView& View() { return m_presenter; }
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
    bool ConfirmCloseWhileRunning() override;

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    CInstallerDlg(const InstallerOptions& options, IPortProvider* ports, IClock& clock,
                  QWidget* parent);
    void OnInitDialog();
    void AddAboutItem();
    void OnAbout();
    // The procedure's static grows with a text longer than its template rectangle.
    void FitWrappedTexts();

    // IDialogWidgets
    void Post(std::function<void()> call) override;
    void ShowProcedure(const std::string& text) override;
    void ShowSerial(const std::string& serial) override;
    bool ShowStatusLine(const std::string& status, const std::string& timeLeft) override;
    void SetStatusTooltip(const std::string& tooltip) override;
    void StateShown(const std::string& status) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPos(int pos) override;
    void ShowProgress(bool show) override;
    void SetWaitCursor(bool on) override;
    void EnableInstall(bool enable) override;
    void CloseWindow() override;
    void PressStarted() override {}
    void PressEnded(const PressResult& result) override;

    CTemplateControls m_controls;
    QLineEdit* m_serialEdit;
    QLabel* m_serialLabel;
    QLabel* m_procedure;
    QProgressBar* m_progress;
    QLabel* m_status;
    QPushButton* m_install;
    QIcon m_hIcon;
    QAction* m_aboutAction = nullptr;
    bool m_initialised = false;
    CDialogPresenter m_presenter;
};

}  // namespace qrd
