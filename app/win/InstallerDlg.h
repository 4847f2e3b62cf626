// CInstallerDlg for Windows: the installer's one window, dialog 102 of the
// resource script. It owns the session (device link and install sequence);
// "Install Upgrade Now" runs the sequence on a worker thread, and everything the
// sequence shows is queued back to the window's thread (CPostedView).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <thread>

#include "app/InstallerOptions.h"
#include "app/InstallerSession.h"
#include "app/TaskbarProgress.h"
#include "app/TimeLeft.h"
#include "app/win/PostedView.h"
#include "app/win/TaskbarButton.h"

namespace qrd {

class CInstallerDlg {
public:
    explicit CInstallerDlg(const InstallerOptions& options);
    ~CInstallerDlg();
    CInstallerDlg(const CInstallerDlg&) = delete;
    CInstallerDlg& operator=(const CInstallerDlg&) = delete;

    // Shows the dialog until it is closed.
    INT_PTR DoModal();
    const CInstallerSession& Session() const { return *m_session; }

private:
    friend class CPostedView;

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
    void OnInstallUpgradeNow();
    void OnSequenceEnded();
    void OnCancel();
    bool ConfirmCloseWhileRunning();
    void OnDestroy();

    // Members to controls (*show*).
    void UpdateData();
    void ShowSequenceState(const std::string& status, const std::string& serial);
    // The status line and its tooltip, the one place both are set: a status wider
    // than its control is elided by the control and given in full in the tooltip.
    void ShowStatusLine();
    // A note kept at hand in the status line's tooltip.
    void SetStatusNote(const std::string& note);
    void ShowPassedOverPorts();
    void SetWaitCursor(bool on);
    void SetProgressRange(int low, int high);
    void SetProgressPos(int pos);
    void ShowProgress(bool show);
    void ShowTaskbarProgress();
    // The time left after the status while a long step runs, refreshed when its text changes.
    void StartLongStep(UpdateStep step, std::optional<uint32_t> periodMs, bool checkOnly);
    void LineMeasured(uint32_t latencyMs);
    void StopTimeLeft();
    void RefreshTimeLeft();
    bool IsSequenceRunning() const { return m_worker.joinable(); }
    // Stops the worker at its next port call and waits until it has ended.
    void EndWorker();

    HWND m_hWnd = nullptr;
    HWND m_procedure = nullptr;
    HWND m_progress = nullptr;
    HWND m_status = nullptr;
    HWND m_serialEdit = nullptr;
    HWND m_install = nullptr;
    HWND m_tooltip = nullptr;
    std::string m_strStatus;
    std::string m_strProcedure;
    std::string m_strSerial;
    std::string m_statusNote;
    std::wstring m_tooltipText;  // kept alive for the tooltip control
    CTimeLeft m_timeLeft;
    std::string m_shownTimeLeft;  // " - about 6 min left" while a long step runs
    std::string m_tracedStatus;   // the status line last recorded in the trace
    int m_pass = 0;
    HICON m_hIcon = nullptr;
    HICON m_hIconSmall = nullptr;
    HFONT m_boldFont = nullptr;
    CTaskbarProgress m_taskbarProgress;
    std::unique_ptr<CTaskbarButton> m_taskbar;  // from WM_INITDIALOG on
    int m_waitDepth = 0;
    bool m_closing = false;

    CPostedView m_view;
    std::unique_ptr<CInstallerSession> m_session;
    std::thread m_worker;  // joinable while a press runs
};

}  // namespace qrd
