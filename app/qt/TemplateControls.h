// Builds a dialog's controls from its template: one widget per control, with the
// template's text, visibility, enabled state and tab stop, placed in dialog units.
#pragma once

#include <QIcon>
#include <QWidget>
#include <map>

#include "app/qt/DialogUnits.h"
#include "res/DialogTemplates.h"

namespace qrd {

class CTemplateControls {
public:
    // Creates the controls as children of dialog, in template (tab) order, and
    // gives the dialog the template's font and fixed client size.
    CTemplateControls(QWidget& dialog, const DialogTemplate& dialogTemplate, const QIcon& icon);

    // The widget of control id (statics without an id are not kept).
    template <class Widget>
    Widget* Get(int id) const {
        auto it = m_controls.find(id);
        return it == m_controls.end() ? nullptr : qobject_cast<Widget*>(it->second);
    }

    const CDialogUnits& Units() const { return m_units; }
    const DialogTemplate& Template() const { return m_template; }

private:
    const DialogTemplate& m_template;
    CDialogUnits m_units;
    std::map<int, QWidget*> m_controls;  // owned by the dialog
};

}  // namespace qrd
