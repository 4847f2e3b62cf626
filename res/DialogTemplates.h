// The two dialog templates: every control with its text and its rectangle in
// dialog units (x: quarters of the average character width, y: eighths of the
// character height), as the dialogs are laid out on every platform.
#pragma once

#include <span>
#include <string_view>

namespace qrd {

enum class ControlKind { Static, PushButton, DefPushButton, ProgressBar, Edit, Icon };

struct ControlTemplate {
    int id;
    ControlKind kind;
    std::string_view text;
    int x, y, cx, cy;
    bool visible;
    bool enabled;
    bool tabStop;
    bool border;
};

struct DialogTemplate {
    int id;
    std::string_view caption;
    std::string_view fontFace;  // the face the layout was drawn with
    int pointSize;
    int cx, cy;  // client area
    std::span<const ControlTemplate> controls;
};

// Template 102, the installer's main dialog.
const DialogTemplate& MainDialogTemplate();
// Template 100, the About box.
const DialogTemplate& AboutDialogTemplate();

// The control of a template with this id; null when there is none.
const ControlTemplate* FindControl(const DialogTemplate& dialog, int id);

// Id of the unnamed statics of a template.
inline constexpr int kIdStatic = -1;
// Id of the About box's OK button.
inline constexpr int kIdOk = 1;

}  // namespace qrd
