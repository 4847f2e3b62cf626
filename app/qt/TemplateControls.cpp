/*
 * Turns a dialog template into live Qt widgets. The constructor gives the dialog the template's
 * font, caption and fixed client size, then walks the controls in template order. For each control
 * it converts the rectangle from dialog units to pixels and builds a widget through CreateControl.
 * Each widget is a child of the dialog, so the dialog owns it; the id map only looks widgets up.
 */
#include "app/qt/TemplateControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace qrd {
namespace {

// The switch builds the widget for the control's kind, and the common state (geometry, focus,
// enabled, hidden) is applied once after it.
QWidget* CreateControl(const ControlTemplate& control, QWidget& parent, const QIcon& icon,
                       const QRect& rect) {
    // The explicit size means the template text need not be null-terminated.
    const QString text = QString::fromUtf8(control.text.data(), qsizetype(control.text.size()));
    QWidget* widget = nullptr;
    switch (control.kind) {
        case ControlKind::Static: {
            auto* label = new QLabel(text, &parent);
            // Statics show their text as written and wrap it at word boundaries.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
            widget = label;
            break;
        }
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(text, &parent);
            // Both button kinds share this branch; only DefPushButton becomes the default button.
            button->setDefault(control.kind == ControlKind::DefPushButton);
            widget = button;
            break;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(&parent);
            bar->setTextVisible(false);
            widget = bar;
            break;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(text, &parent);
            edit->setFrame(control.border);
            widget = edit;
            break;
        }
        case ControlKind::Icon: {
            auto* label = new QLabel(&parent);
            // The pixmap is taken at the control's pixel size, so the icon fills its template
            // rectangle.
            label->setPixmap(icon.pixmap(rect.size()));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            widget = label;
            break;
        }
    }
    widget->setGeometry(rect);
    // Controls without a tab stop take no focus at all, neither from Tab nor from a click.
    widget->setFocusPolicy(control.tabStop ? Qt::StrongFocus : Qt::NoFocus);
    widget->setEnabled(control.enabled);
    widget->setHidden(!control.visible);
    return widget;
}

}  // namespace

CTemplateControls::CTemplateControls(QWidget& dialog, const DialogTemplate& dialogTemplate,
                                     const QIcon& icon)
    : m_template(dialogTemplate), m_units(TemplateFont(dialogTemplate)) {
    // m_units was built from the same font in the initializer list, so positions and the client
    // size match the text the dialog draws.
    dialog.setFont(TemplateFont(dialogTemplate));
    dialog.setWindowTitle(
        QString::fromUtf8(dialogTemplate.caption.data(), qsizetype(dialogTemplate.caption.size())));
    dialog.setFixedSize(m_units.ClientSize(dialogTemplate));
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = CreateControl(control, dialog, icon, m_units.ToPixels(control));
        // If two controls share an id, the later one replaces the earlier one in the map.
        if (control.id != kIdStatic) m_controls[control.id] = widget;
    }
}

}  // namespace qrd
