// Small fakes and helpers shared by the dialog tests.
#pragma once

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <ostream>

#include "app/qt/InstallerDlg.h"
#include "platform/SerialPort.h"

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace qrdtest {

// No port exists: every open fails as a missing port would.
class CNoPorts : public qrd::IPortProvider {
public:
    std::unique_ptr<qrd::ISerialPort> Open(const std::string&, qrd::OpenError& error) override {
        error = qrd::OpenError::NoSuchPort;
        return nullptr;
    }
};

// The dialog's controls, found by name as a user would find them by sight.
struct DialogControls {
    explicit DialogControls(QWidget& dialog)
        : procedure(dialog.findChild<QLabel*>("procedure")),
          status(dialog.findChild<QLabel*>("status")),
          serialEdit(dialog.findChild<QLineEdit*>("serialEdit")),
          serialLabel(dialog.findChild<QLabel*>("serialLabel")),
          progress(dialog.findChild<QProgressBar*>("progress")),
          install(dialog.findChild<QPushButton*>("installUpgradeNow")) {}
    QLabel* procedure;
    QLabel* status;
    QLineEdit* serialEdit;
    QLabel* serialLabel;
    QProgressBar* progress;
    QPushButton* install;
};

// Records every status line the dialog shows, in order.
class CStatusRecorder {
public:
    explicit CStatusRecorder(qrd::CInstallerDlg& dialog) {
        QObject::connect(&dialog, &qrd::CInstallerDlg::StatusShown, &dialog,
                         [this](const QString& status) {
                             if (m_statuses.isEmpty() || m_statuses.last() != status)
                                 m_statuses.append(status);
                         });
    }
    const QStringList& Statuses() const { return m_statuses; }

private:
    QStringList m_statuses;
};

// True when every entry of expected appears in actual, in this order.
bool ContainsInOrder(const QStringList& actual, const QStringList& expected);

// Saves a picture of the widget in the build folder; returns the path written.
QString SaveShot(QWidget& widget, const QString& name);

}  // namespace qrdtest
