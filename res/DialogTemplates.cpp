#include "res/DialogTemplates.h"

#include <array>

#include "res/Resource.h"

namespace qrd {
namespace {

using K = ControlKind;

// clang-format off
constexpr std::array kMainControls = {
    //              id                       kind            text                   x    y    cx   cy   visible enabled tabStop border
    ControlTemplate{IDC_PROCEDURE,           K::Static,      "",                    12,  8,   356, 112, true,   true,   false,  false},
    ControlTemplate{IDC_INSTALL_UPGRADE_NOW, K::PushButton,  "Install Upgrade Now", 128, 136, 100, 14,  true,   true,   true,   false},
    ControlTemplate{IDC_PROGRESS,            K::ProgressBar, "Progress1",           20,  152, 328, 14,  true,   true,   false,  true},
    ControlTemplate{IDC_STATUS,              K::Static,      "",                    24,  172, 323, 8,   true,   true,   false,  false},
    ControlTemplate{IDC_SERIAL_EDIT,         K::Edit,        "",                    36,  136, 52,  14,  false,  false,  true,   true},
    ControlTemplate{IDC_SERIAL_LABEL,        K::Static,      "Serial Number",       36,  124, 56,  8,   false,  false,  false,  false},
};

// The notice's wording is our own.
constexpr std::string_view kAboutNotice =
    "Copyright \u00A9 2026 the QRD 20 Installer developers.\nFor use with the QRD 20 only.";

constexpr std::array kAboutControls = {
    //              id             kind              text                             x    y   cx   cy  visible enabled tabStop border
    ControlTemplate{IDR_MAINFRAME, K::Icon,          "",                              8,   12, 20,  20, true,   true,   false,  false},
    ControlTemplate{kIdStatic,     K::Static,        "QRD 20 Installer Version 2.21", 40,  10, 119, 8,  true,   true,   false,  false},
    ControlTemplate{kIdStatic,     K::Static,        kAboutNotice,                    40,  25, 192, 19, true,   true,   false,  false},
    ControlTemplate{kIdOk,         K::DefPushButton, "OK",                            178, 7,  50,  14, true,   true,   true,   false},
};

//                                 id                          caption                   font face        pt  cx   cy   controls
constexpr DialogTemplate kMainDialog{IDD_QRD20_INSTALLER_DIALOG, "QRD 20 Installer v2.21", "MS Sans Serif", 8, 372, 188, kMainControls};
constexpr DialogTemplate kAboutDialog{IDD_ABOUTBOX,              "About QRD 20 Installer", "MS Sans Serif", 8, 235, 55,  kAboutControls};
// clang-format on

}  // namespace

const DialogTemplate& MainDialogTemplate() { return kMainDialog; }
const DialogTemplate& AboutDialogTemplate() { return kAboutDialog; }

const ControlTemplate* FindControl(const DialogTemplate& dialog, int id) {
    for (const ControlTemplate& control : dialog.controls) {
        if (control.id == id) return &control;
    }
    return nullptr;
}

}  // namespace qrd
