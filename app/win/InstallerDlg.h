// CInstallerDlg for Windows: the installer's one window, dialog 102 of the resource
// script, and the native widgets of the dialog presenter, which owns the session and
// runs each press on a worker thread; what the worker reports comes back to the
// window's thread through CPostedCalls.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/DialogPresenter.h"
#include "app/InstallerOptions.h"
#include "app/InstallerSession.h"
#include "app/TaskbarProgress.h"
#include "app/win/PostedCalls.h"
#include "app/win/TaskbarButton.h"

namespace qrd {

class CInstallerDlg : private IDialogWidgets {
public:
    explicit CInstallerDlg(const InstallerOptions& options);
    ~CInstallerDlg() override;
    CInstallerDlg(const CInstallerDlg&) = delete;
    CInstallerDlg& operator=(const CInstallerDlg&) = delete;

    // Shows the dialog until it is closed.
    INT_PTR DoModal();
    const CInstallerSession& Session() const { return m_presenter.Session(); }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    BOOL OnInitDialog();
    void AddAboutItem();
    // The bold procedure text and the tooltip's width, from the dialog's font at its DPI.
    void CreateBoldProcedureFont();
    void CreateStatusTooltip();
    void SetTooltipWidth();
    void OnDpiSettled();
    bool OnSysCommand(WPARAM command);
    bool OnPaint();
    bool OnSetCursor();
    void OnDestroy();
    void ShowTaskbarProgress();

    // IDialogWidgets
    void Post(std::function<void()> call) override { m_calls.Post(std::move(call)); }
    void ShowProcedure(const std::string& text) override;
    void ShowSerial(const std::string& serial) override;
    // The status control elides a status wider than itself; the time left stays whole.
    bool ShowStatusLine(const std::string& status, const std::string& timeLeft) override;
    void SetStatusTooltip(const std::string& tooltip) override;
    void StateShown(const std::string& status) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPos(int pos) override;
    void ShowProgress(bool show) override;
    void SetWaitCursor(bool on) override;
    void EnableInstall(bool enable) override;
    bool ConfirmCloseWhileRunning() override;
    void CloseWindow() override;
    void PressStarted() override;
    void PressEnded(const PressResult& result) override;

    HWND m_hWnd = nullptr;
    HWND m_procedure = nullptr;
    HWND m_progress = nullptr;
    HWND m_status = nullptr;
    HWND m_serialEdit = nullptr;
    HWND m_install = nullptr;
    HWND m_tooltip = nullptr;
    std::wstring m_tooltipText;  // kept alive for the tooltip control
    HICON m_hIcon = nullptr;
    HICON m_hIconSmall = nullptr;
    HFONT m_boldFont = nullptr;
    CTaskbarProgress m_taskbarProgress;
    std::unique_ptr<CTaskbarButton> m_taskbar;  // from WM_INITDIALOG on

    CPostedCalls m_calls;
    CDialogPresenter m_presenter;
};

}  // namespace qrd
