#include "app/qt/InstallerDlg.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <algorithm>

#include "app/FrontEndTexts.h"
#include "app/InstallerSession.h"
#include "app/ProcedureText.h"
#include "app/qt/AboutDlg.h"
#include "res/AppIcon.h"
#include "res/Resource.h"
#include "res/StringTable.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace qrd {
namespace {

constexpr int kPassNotCaptured = 5;

}  // namespace

CInstallerDlg::CInstallerDlg(const InstallerOptions& options, QWidget* parent)
    : CInstallerDlg(options, nullptr, SystemClock(), parent) {}

CInstallerDlg::CInstallerDlg(IPortProvider& ports, IClock& clock, const InstallerOptions& options,
                             QWidget* parent)
    : CInstallerDlg(options, &ports, clock, parent) {}

CInstallerDlg::CInstallerDlg(const InstallerOptions& options, IPortProvider* ports, IClock& clock,
                             QWidget* parent)
    : QDialog(parent),
      m_controls(*this, MainDialogTemplate(), LoadAppIcon()),
      m_serialEdit(m_controls.Get<QLineEdit>(IDC_SERIAL_EDIT)),
      m_serialLabel(m_controls.Get<QLabel>(IDC_SERIAL_LABEL)),
      m_procedure(m_controls.Get<QLabel>(IDC_PROCEDURE)),
      m_progress(m_controls.Get<QProgressBar>(IDC_PROGRESS)),
      m_status(m_controls.Get<QLabel>(IDC_STATUS)),
      m_install(m_controls.Get<QPushButton>(IDC_INSTALL_UPGRADE_NOW)),
      m_hIcon(LoadAppIcon()),
      m_view(*this),
      m_session(ports != nullptr
                    ? std::make_unique<CInstallerSession>(*ports, clock, options, m_view, &m_view)
                    : std::make_unique<CInstallerSession>(options, m_view, &m_view)) {
    // Popup with caption, window menu and a frame that does not resize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (DevelopmentPayload()) {
        setWindowTitle(windowTitle() + kDevelopmentCaption);
    }
    // Names let tools and tests find the controls.
    m_serialEdit->setObjectName("serialEdit");
    m_serialLabel->setObjectName("serialLabel");
    m_procedure->setObjectName("procedure");
    m_progress->setObjectName("progress");
    m_status->setObjectName("status");
    m_install->setObjectName("installUpgradeNow");
    // As the template shows it: visible and empty until the first long operation.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    // One line: a longer status is elided, never wrapped into a taller window.
    m_status->setWordWrap(false);
    connect(m_install, &QPushButton::clicked, this, &CInstallerDlg::OnInstallUpgradeNow);
}

CInstallerDlg::~CInstallerDlg() { EndWorker(); }

QString CInstallerDlg::LoadString(int id) const {
    const std::string_view text = LoadResourceString(id);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void CInstallerDlg::showEvent(QShowEvent* event) {
    // Initialised once the window exists, before it is first seen.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CInstallerDlg::OnInitDialog() {
    AddAboutItem();
    setWindowIcon(m_hIcon);

    m_strProcedure = QString::fromStdString(BuildProcedureText());
    QFont bold = m_procedure->font();
    bold.setWeight(QFont::Weight(BoldWeight(bold.weight())));
    m_procedure->setFont(bold);

    UpdateData();
    m_pass = kPassNotCaptured;
    Sequence().m_pass = kPassNotCaptured;
}

void CInstallerDlg::AddAboutItem() {
    const QString text = LoadString(IDS_ABOUTBOX);
    if (text.isEmpty()) return;
#ifdef Q_OS_WIN
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE);
    if (menu != nullptr) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, reinterpret_cast<LPCWSTR>(text.utf16()));
    }
    m_aboutAction = new QAction(text, this);
    connect(m_aboutAction, &QAction::triggered, this, &CInstallerDlg::OnAbout);
#else
    // Here the window manager owns the window menu: the item goes into the
    // dialog's context menu and onto the help key instead.
    m_aboutAction = new QAction(text, this);
    m_aboutAction->setShortcut(QKeySequence::HelpContents);
    m_aboutAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_aboutAction, &QAction::triggered, this, &CInstallerDlg::OnAbout);
    addAction(m_aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
#endif
}

#ifdef Q_OS_WIN
bool CInstallerDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_SYSCOMMAND && m_aboutAction != nullptr &&
        (msg->wParam & 0xFFF0) == IDM_ABOUTBOX) {
        OnAbout();
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}
#endif

void CInstallerDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CInstallerDlg::OnInstallUpgradeNow() {
    if (m_worker != nullptr || m_closing) return;
    // A window that handled no messages for minutes would be marked as hung and
    // invite the user to kill it mid-write, so the sequence runs on a worker.
    m_install->setEnabled(false);
    m_worker.reset(QThread::create([this] { Sequence().OnInstallUpgradeNow(); }));
    connect(m_worker.get(), &QThread::finished, this, &CInstallerDlg::OnSequenceEnded);
    m_worker->start();
}

void CInstallerDlg::OnSequenceEnded() {
    if (m_worker == nullptr) return;
    m_worker->wait();
    m_worker.reset();
    // Only now is the sequence's state ours to read.
    m_pass = Sequence().Pass();
    if (m_waitDepth > 0) {
        m_waitDepth = 0;
        unsetCursor();
    }
    m_install->setEnabled(true);
    ShowPassedOverPorts();
    emit SequenceEnded();
    if (m_closing) QDialog::reject();
}

void CInstallerDlg::ShowSequenceState(const QString& status, const QString& serial) {
    if (m_closing) return;
    m_strStatus = status;
    m_strSerial = serial;
    UpdateData();
}

void CInstallerDlg::SetWaitCursor(bool on) {
    if (on) {
        if (m_waitDepth++ == 0) setCursor(Qt::WaitCursor);
    } else if (m_waitDepth > 0 && --m_waitDepth == 0) {
        unsetCursor();
    }
}

void CInstallerDlg::SetStatusNote(const QString& note) {
    m_statusNote = note;
    ShowStatusLine();
}

void CInstallerDlg::ShowStatusLine() {
    const QFontMetrics metrics(m_status->font());
    m_shownTimeLeft =
        QString::fromStdString(StatusTimeLeft(m_timeLeft.Describe(SystemClock().NowMs())));
    // The time left stays whole; only the status before it is elided.
    const int room = std::max(0, m_status->width() - metrics.horizontalAdvance(m_shownTimeLeft));
    const QString status = metrics.elidedText(m_strStatus, Qt::ElideRight, room);
    m_status->setText(status + m_shownTimeLeft);
    // The trace records the line as shown, in full.
    const QString shown = m_strStatus + m_shownTimeLeft;
    if (shown != m_tracedStatus && !m_strStatus.isEmpty()) {
        m_tracedStatus = shown;
        if (CTraceFile* trace = m_session->Trace()) trace->OnStatus(shown.toStdString());
    }
    m_status->setToolTip(QString::fromStdString(StatusTooltip(
        m_statusNote.toStdString(), m_strStatus.toStdString(), status != m_strStatus)));
}

void CInstallerDlg::StartLongStep(UpdateStep step, std::optional<uint32_t> periodMs,
                                  bool checkOnly) {
    m_timeLeft.StartStep(step, periodMs, checkOnly, SystemClock().NowMs());
    ShowStatusLine();
}

void CInstallerDlg::LineMeasured(uint32_t latencyMs) {
    m_timeLeft.SetLatency(latencyMs);
    RefreshTimeLeft();
}

void CInstallerDlg::SetProgressRange(int low, int high) {
    m_progress->setRange(low, high);
    m_timeLeft.SetRange(low, high);
    RefreshTimeLeft();
}

void CInstallerDlg::SetProgressPos(int pos) {
    m_progress->setValue(pos);
    m_timeLeft.SetPos(pos);
    RefreshTimeLeft();
}

void CInstallerDlg::RefreshTimeLeft() {
    if (QString::fromStdString(StatusTimeLeft(m_timeLeft.Describe(SystemClock().NowMs()))) !=
        m_shownTimeLeft)
        ShowStatusLine();
}

void CInstallerDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ShowStatusLine();
}

void CInstallerDlg::ShowPassedOverPorts() {
    // "Not found" may only mean "not reachable": the reasons stay at hand on the status line.
    const CRecordingPortProvider* refusals = Sequence().PortRefusals();
    if (refusals == nullptr || m_strStatus != QString::fromUtf8(kStatusNotFound)) return;
    QStringList lines;
    for (const std::string& line : NotFoundNotes(refusals->PassedOverPorts()))
        lines << QString::fromStdString(line);
    SetStatusNote(lines.join('\n'));
}

void CInstallerDlg::UpdateData() {
    m_procedure->setText(m_strProcedure);
    m_serialEdit->setText(m_strSerial);
    FitWrappedTexts();
    ShowStatusLine();
    emit StatusShown(m_strStatus);
}

void CInstallerDlg::FitWrappedTexts() {
    // A procedure longer than its template rectangle (a wide font) makes its static
    // taller and the window with it, so nothing is cut off; the status line keeps
    // its one line (see ShowStatusLine).
    const CDialogUnits& units = m_controls.Units();
    const DialogTemplate& dialog = m_controls.Template();
    const ControlTemplate& procedure = *FindControl(dialog, IDC_PROCEDURE);

    const QRect procedureRect = units.ToPixels(procedure);
    const int procedureExtra =
        std::max(0, m_procedure->heightForWidth(procedureRect.width()) - procedureRect.height());

    for (const ControlTemplate& control : dialog.controls) {
        QWidget* widget = m_controls.Get<QWidget>(control.id);
        if (widget == nullptr) continue;
        QRect rect = units.ToPixels(control);
        if (control.y >= procedure.y + procedure.cy) rect.translate(0, procedureExtra);
        if (control.id == IDC_PROCEDURE) rect.setHeight(rect.height() + procedureExtra);
        widget->setGeometry(rect);
    }
    setFixedSize(units.ClientSize(dialog) + QSize(0, procedureExtra));
}

bool CInstallerDlg::ConfirmCloseWhileRunning() {
    const QMessageBox::StandardButton answer =
        QMessageBox::warning(this, windowTitle(), kCloseWhileRunningQuestion,
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void CInstallerDlg::reject() {
    // Escape and the window's close button both end up here.
    if (m_closing) return;
    if (m_worker == nullptr) {
        QDialog::reject();
        return;
    }
    if (!ConfirmCloseWhileRunning()) return;
    if (m_worker == nullptr) {  // the press ended while the question was open
        QDialog::reject();
        return;
    }
    // The worker owns the link until it ends: stop its port calls and close when it has.
    m_strStatus = kStoppingStatus;
    UpdateData();
    m_closing = true;
    m_session->StopPorts();
}

void CInstallerDlg::EndWorker() {
    if (m_worker == nullptr) return;
    m_session->StopPorts();
    m_worker->wait();
    m_worker.reset();
}

}  // namespace qrd
