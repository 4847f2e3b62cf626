/*
 * Builds the About box from its template and the application icon in a fixed, non-resizing frame;
 * the OK button, when the template has one, accepts the dialog and takes the focus.
 */
#include "app/qt/AboutDlg.h"

#include <QPushButton>

#include "res/AppIcon.h"

namespace qrd {

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent), m_controls(*this, AboutDialogTemplate(), LoadAppIcon()) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (QPushButton* ok = m_controls.Get<QPushButton>(kIdOk)) {
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        ok->setFocus();
    }
}

}  // namespace qrd
