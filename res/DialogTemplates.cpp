/*
 * Builds the main dialog and the About box as constexpr tables whose captions, texts and
 * rectangles come from the shared layout macros, and hands them out by reference. Each QRD_RECT_
 * macro expands to four initializers that fill x, y, cx and cy in that order. FindControl looks up
 * a control of either template by its id.
 */
#include "res/DialogTemplates.h"

#include <array>

#include "res/DialogLayout.h"
#include "res/Resource.h"

namespace qrd {
namespace {

using K = ControlKind;

// clang-format off
constexpr std::array kMainControls = {
    //              id                       kind            text                   x, y, cx, cy           visible enabled tabStop border
    ControlTemplate{IDC_PROCEDURE,           K::Static,      "",                    QRD_RECT_PROCEDURE,    true,   true,   false,  false},
    ControlTemplate{IDC_INSTALL_UPGRADE_NOW, K::PushButton,  QRD_TEXT_INSTALL,      QRD_RECT_INSTALL,      true,   true,   true,   false},
    ControlTemplate{IDC_PROGRESS,            K::ProgressBar, QRD_TEXT_PROGRESS,     QRD_RECT_PROGRESS,     true,   true,   false,  true},
    ControlTemplate{IDC_STATUS,              K::Static,      "",                    QRD_RECT_STATUS,       true,   true,   false,  false},
    ControlTemplate{IDC_SERIAL_EDIT,         K::Edit,        "",                    QRD_RECT_SERIAL_EDIT,  false,  false,  true,   true},
    ControlTemplate{IDC_SERIAL_LABEL,        K::Static,      QRD_TEXT_SERIAL_LABEL, QRD_RECT_SERIAL_LABEL, false,  false,  false,  false},
};

// Both statics share kIdStatic, so FindControl(AboutDialogTemplate(), kIdStatic) returns the
// version text, the first of them, and never the notice.
constexpr std::array kAboutControls = {
    //              id             kind              text                    x, y, cx, cy            visible enabled tabStop border
    ControlTemplate{IDR_MAINFRAME, K::Icon,          "",                     QRD_RECT_ABOUT_ICON,    true,   true,   false,  false},
    ControlTemplate{kIdStatic,     K::Static,        QRD_TEXT_ABOUT_VERSION, QRD_RECT_ABOUT_VERSION, true,   true,   false,  false},
    ControlTemplate{kIdStatic,     K::Static,        QRD_TEXT_ABOUT_NOTICE,  QRD_RECT_ABOUT_NOTICE,  true,   true,   false,  false},
    ControlTemplate{kIdOk,         K::DefPushButton, QRD_TEXT_ABOUT_OK,      QRD_RECT_ABOUT_OK,      true,   true,   true,   false},
};

//                                 id                          caption              font face              points                  cx            cy            controls
constexpr DialogTemplate kMainDialog{IDD_QRD20_INSTALLER_DIALOG, QRD_MAIN_CAPTION,  QRD_DIALOG_FONT_FACE, QRD_DIALOG_FONT_POINTS, QRD_MAIN_CX,  QRD_MAIN_CY,  kMainControls};
// The controls span views a namespace-scope array, so it stays valid for as long as the template
// does.
constexpr DialogTemplate kAboutDialog{IDD_ABOUTBOX,              QRD_ABOUT_CAPTION, QRD_DIALOG_FONT_FACE, QRD_DIALOG_FONT_POINTS, QRD_ABOUT_CX, QRD_ABOUT_CY, kAboutControls};
// clang-format on

}  // namespace

// These return references to constants with static storage, so callers may keep them.
const DialogTemplate& MainDialogTemplate() { return kMainDialog; }
const DialogTemplate& AboutDialogTemplate() { return kAboutDialog; }

// A linear scan in template order where the first match wins; an id the template lacks, such as
// IDC_SERIAL_EDIT in the About box, gives null.
const ControlTemplate* FindControl(const DialogTemplate& dialog, int id) {
    for (const ControlTemplate& control : dialog.controls) {
        if (control.id == id) return &control;
    }
    return nullptr;
}

}  // namespace qrd
