// CAboutDlg: the About box (template 100).
#pragma once

#include <QDialog>

#include "app/qt/TemplateControls.h"

namespace qrd {

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

private:
    CTemplateControls m_controls;
};

}  // namespace qrd
