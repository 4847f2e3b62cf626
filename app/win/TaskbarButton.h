// The taskbar button of the dialog's window, showing a press's progress
// (CTaskbarProgress) through the shell's ITaskbarList3: a green bar, red on a
// failure. Where the shell offers no such list the button shows nothing.
#pragma once

#include <windows.h>

#include <shobjidl.h>

#include <memory>

#include "app/TaskbarProgress.h"

namespace qrd {

class CTaskbarButton {
public:
    // window: a top-level window of this thread, which has COM initialised.
    explicit CTaskbarButton(HWND window);

    // Shows `shown`, when it differs from what the button shows.
    void Show(const TaskbarShown& shown);
    // The shell made the button (anew, after Explorer restarted): shows `shown` again.
    void OnButtonCreated(const TaskbarShown& shown);

    // The message the shell sends to a window when it has made its button.
    static UINT ButtonCreatedMessage();

private:
    struct ReleaseList {
        void operator()(ITaskbarList3* list) const { list->Release(); }
    };

    HWND m_window;
    std::unique_ptr<ITaskbarList3, ReleaseList> m_list;
    TaskbarShown m_shown;
};

}  // namespace qrd
