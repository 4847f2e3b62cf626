// What the taskbar button of the installer's window shows of a press: the dialog's
// progress bar, in green, while a press runs and the bar is shown; red where the press
// failed, until the next press; nothing otherwise. Platform-free: the Windows dialog
// shows it through the shell (app/win/TaskbarButton).
#pragma once

#include <cstdint>
#include <string>

namespace qrd {

enum class TaskbarMode { None, Normal, Error };

struct TaskbarShown {
    TaskbarMode mode = TaskbarMode::None;
    uint64_t done = 0;
    uint64_t total = 0;
    bool operator==(const TaskbarShown&) const = default;
};

class CTaskbarProgress {
public:
    // A press starts: the red of a failed one goes.
    void StartPress();
    // The dialog's progress bar, as it is set.
    void SetRange(int low, int high);
    void SetPos(int pos);
    void ShowBar(bool shown);
    // The press ended with this status line: red when it failed, else nothing.
    void FinishPress(const std::string& finalStatus);

    TaskbarShown Shown() const;

private:
    TaskbarShown BarShown() const;

    bool m_running = false;
    bool m_barShown = true;  // as the dialog's template shows it
    int m_low = 0;
    int m_high = 0;
    int m_pos = 0;
    TaskbarShown m_lastBar;  // the last bar the press showed
    bool m_failed = false;
};

}  // namespace qrd
