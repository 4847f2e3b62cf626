/*
 * Queues each progress and status report as a call on the dialog's event loop, so the code
 * reporting never touches the widgets itself. Every method copies its arguments into a lambda that
 * captures the dialog by reference. Finish also stops the time-left display before the last state
 * is shown.
 */
#include "app/qt/QueuedView.h"

#include <QMetaObject>
#include <QProgressBar>
#include <utility>

#include "app/qt/InstallerDlg.h"

namespace qrd {

template <class Call>
void CQueuedView::Post(Call&& call) {
    // The dialog is the context: calls still queued when it is destroyed are dropped.
    QMetaObject::invokeMethod(&m_dialog, std::forward<Call>(call), Qt::QueuedConnection);
}

void CQueuedView::SetRange(int low, int high) {
    Post([&dlg = m_dialog, low, high] { dlg.SetProgressRange(low, high); });
}

void CQueuedView::SetPos(int pos) {
    Post([&dlg = m_dialog, pos] { dlg.SetProgressPos(pos); });
}

void CQueuedView::Show() {
    Post([&dlg = m_dialog] { dlg.m_progress->show(); });
}

void CQueuedView::Hide() {
    Post([&dlg = m_dialog] { dlg.m_progress->hide(); });
}

void CQueuedView::ShowState(const std::string& status, const std::string& serial) {
    // The QString copies are made here, before queuing, so the lambda no longer depends on the
    // caller's strings.
    Post([&dlg = m_dialog, status = QString::fromStdString(status),
          serial = QString::fromStdString(serial)] { dlg.ShowSequenceState(status, serial); });
}

void CQueuedView::Finish(const std::string& status, const std::string& serial) {
    Post([&dlg = m_dialog, status = QString::fromStdString(status),
          serial = QString::fromStdString(serial)] {
        // Stopped before the final state is drawn so no time left is shown beside it.
        dlg.m_timeLeft.Stop();
        dlg.ShowSequenceState(status, serial);
    });
}

void CQueuedView::WaitCursor(bool on) {
    Post([&dlg = m_dialog, on] { dlg.SetWaitCursor(on); });
}

void CQueuedView::StartLongStep(UpdateStep step, std::optional<uint32_t> periodMs, bool checkOnly) {
    // An empty periodMs is passed on unchanged.
    Post([&dlg = m_dialog, step, periodMs, checkOnly] {
        dlg.StartLongStep(step, periodMs, checkOnly);
    });
}

void CQueuedView::LineMeasured(uint32_t latencyMs) {
    Post([&dlg = m_dialog, latencyMs] { dlg.LineMeasured(latencyMs); });
}

void CQueuedView::OnSettingsBackup(const std::filesystem::path& path, bool saved,
                                   const std::string& error) {
    // The note is composed here: the file's path when saved, otherwise the error text.
    const QString note =
        saved ? QString("The settings read from the QRD 20 were saved on this computer as %1")
                    .arg(QString::fromStdString(path.string()))
              : QString("The settings read from the QRD 20 could not be saved on this computer: %1")
                    .arg(QString::fromStdString(error));
    Post([&dlg = m_dialog, note] { dlg.SetStatusNote(note); });
}

}  // namespace qrd
