#include "app/qt/InstallerDlg.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "app/FrontEndTexts.h"
#include "app/qt/AboutDlg.h"
#include "res/AppIcon.h"
#include "res/Resource.h"
#include "res/StringTable.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace qrd {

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
      m_presenter(*this, options, ports, clock) {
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
    connect(m_install, &QPushButton::clicked, this, [this] { m_presenter.PressInstall(); });
}

// The worker goes before the widgets it reports to.
CInstallerDlg::~CInstallerDlg() { m_presenter.EndPress(); }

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

    QFont bold = m_procedure->font();
    bold.setWeight(QFont::Weight(BoldWeight(bold.weight())));
    m_procedure->setFont(bold);
    m_presenter.Initialise();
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

void CInstallerDlg::Post(std::function<void()> call) {
    // The dialog is the context: calls still queued when it is destroyed are dropped.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void CInstallerDlg::ShowProcedure(const std::string& text) {
    m_procedure->setText(QString::fromStdString(text));
}

void CInstallerDlg::ShowSerial(const std::string& serial) {
    m_serialEdit->setText(QString::fromStdString(serial));
    FitWrappedTexts();
}

bool CInstallerDlg::ShowStatusLine(const std::string& status, const std::string& timeLeft) {
    const QFontMetrics metrics(m_status->font());
    const QString whole = QString::fromStdString(status);
    const QString left = QString::fromStdString(timeLeft);
    // The time left stays whole; only the status before it is elided.
    const int room = std::max(0, m_status->width() - metrics.horizontalAdvance(left));
    const QString shown = metrics.elidedText(whole, Qt::ElideRight, room);
    m_status->setText(shown + left);
    return shown != whole;
}

void CInstallerDlg::SetStatusTooltip(const std::string& tooltip) {
    m_status->setToolTip(QString::fromStdString(tooltip));
}

void CInstallerDlg::StateShown(const std::string& status) {
    emit StatusShown(QString::fromStdString(status));
}

void CInstallerDlg::SetProgressRange(int low, int high) { m_progress->setRange(low, high); }

void CInstallerDlg::SetProgressPos(int pos) { m_progress->setValue(pos); }

void CInstallerDlg::ShowProgress(bool show) { m_progress->setVisible(show); }

void CInstallerDlg::SetWaitCursor(bool on) {
    if (on) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
}

void CInstallerDlg::EnableInstall(bool enable) { m_install->setEnabled(enable); }

void CInstallerDlg::CloseWindow() { QDialog::reject(); }

void CInstallerDlg::PressEnded(const PressResult& /*result*/) { emit SequenceEnded(); }

void CInstallerDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_presenter.ShowStatusLine();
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
    m_presenter.Close();
}

}  // namespace qrd
