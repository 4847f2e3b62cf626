/*
 * Drives the progress bar on the window's taskbar button through ITaskbarList3. Show records what
 * it is asked to show even without a list, so OnButtonCreated can replay it to a button the shell
 * makes anew.
 */
#include "app/win/TaskbarButton.h"

namespace qrd {
namespace {

TBPFLAG StateOf(TaskbarMode mode) {
    switch (mode) {
        case TaskbarMode::Normal:
            return TBPF_NORMAL;
        case TaskbarMode::Error:
            return TBPF_ERROR;
        case TaskbarMode::None:
            break;
    }
    // Mode None, and any value the switch does not name, shows no progress.
    return TBPF_NOPROGRESS;
}

}  // namespace

CTaskbarButton::CTaskbarButton(HWND window) : m_window(window) {
    ITaskbarList3* list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&list))))
        return;
    m_list.reset(list);
    // A failed HrInit leaves no list, and Show then only records the state.
    if (FAILED(m_list->HrInit())) m_list.reset();
}

UINT CTaskbarButton::ButtonCreatedMessage() {
    // The static registers the message once per process.
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

void CTaskbarButton::Show(const TaskbarShown& shown) {
    // Unchanged states cost no shell calls.
    if (shown == m_shown) return;
    m_shown = shown;
    if (!m_list) return;
    // The state first: a value given while the button shows no progress would turn it green.
    m_list->SetProgressState(m_window, StateOf(shown.mode));
    if (shown.mode != TaskbarMode::None)
        m_list->SetProgressValue(m_window, shown.done, shown.total);
}

void CTaskbarButton::OnButtonCreated(const TaskbarShown& shown) {
    // Clearing the record makes Show reach the new button, which shows nothing until told
    // otherwise.
    m_shown = {};
    if (shown.mode == TaskbarMode::None) return;
    Show(shown);
}

}  // namespace qrd
