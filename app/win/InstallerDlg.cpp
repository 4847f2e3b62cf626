/*
 * Runs the installer's main window as a Win32 modal dialog that a presenter drives. The dialog
 * carries its object pointer from DoModal into DWLP_USER, then routes messages to handlers. Button
 * and close commands go to the presenter, and the presenter calls back to set texts, progress, the
 * cursor and the tooltip. Calls queued in m_calls are applied on this thread when
 * WM_APP_POSTED_CALLS arrives. Each progress change is kept in m_taskbarProgress and pushed to the
 * taskbar button once one exists. After a DPI change, the bold font, the tooltip width and the
 * status line are rebuilt.
 */
#include "app/win/InstallerDlg.h"

#include <commctrl.h>

#include <algorithm>

#include "app/FrontEndTexts.h"
#include "app/win/AboutDlg.h"
#include "app/win/WinText.h"
#include "res/Resource.h"

namespace qrd {
namespace {

// Widest tooltip before its lines wrap, in horizontal dialog units (so it scales with the DPI).
constexpr int kTooltipWidthDlu = 400;
// Posted to itself once the dialog manager has laid the dialog out for a new DPI.
constexpr UINT WM_APP_DPI_SETTLED = WM_APP + 2;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

}  // namespace

// Both icons are loaded at the system's large and small icon sizes. Either may stay null if
// loading fails, and the destructor checks for that.
CInstallerDlg::CInstallerDlg(const InstallerOptions& options) : m_presenter(*this, options) {
    m_hIcon = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXICON),
                                            GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    m_hIconSmall = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                 IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
}

CInstallerDlg::~CInstallerDlg() {
    m_presenter.EndPress();  // the worker goes before the window's resources
    if (m_hIcon != nullptr) DestroyIcon(m_hIcon);
    if (m_hIconSmall != nullptr) DestroyIcon(m_hIconSmall);
}

// Passes this as the init parameter, where DialogProc picks it up. Returns the code given to
// EndDialog, which is IDCANCEL when closed through CloseWindow.
INT_PTR CInstallerDlg::DoModal() {
    return DialogBoxParamW(Instance(), MAKEINTRESOURCEW(IDD_QRD20_INSTALLER_DIALOG), nullptr,
                           &CInstallerDlg::DialogProc, reinterpret_cast<LPARAM>(this));
}

// Messages that come before WM_INITDIALOG find no pointer in DWLP_USER, so they get FALSE and the
// dialog manager's default handling.
INT_PTR CALLBACK CInstallerDlg::DialogProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    CInstallerDlg* dlg = nullptr;
    if (message == WM_INITDIALOG) {
        dlg = reinterpret_cast<CInstallerDlg*>(lParam);
        dlg->m_hWnd = window;
        SetWindowLongPtrW(window, DWLP_USER, lParam);
    } else {
        dlg = reinterpret_cast<CInstallerDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    return dlg != nullptr ? dlg->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CInstallerDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_SYSCOMMAND:
            return OnSysCommand(wParam);
        case WM_PAINT:
            return OnPaint();
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(m_hIcon);
        case WM_SETCURSOR:
            return OnSetCursor();
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_INSTALL_UPGRADE_NOW && HIWORD(wParam) == BN_CLICKED) {
                m_presenter.PressInstall();
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {  // Escape and the window's close button
                m_presenter.Close();
                return TRUE;
            }
            return FALSE;
        // Applies on the dialog's thread the calls that m_calls queued, in the order they were
        // queued.
        case WM_APP_POSTED_CALLS:
            m_calls.ApplyCalls();
            return TRUE;
        // Posting rather than acting here lets our font and width work run after the dialog
        // manager has finished its own rescaling.
        case WM_DPICHANGED:
            // The dialog manager scales the dialog and its own font; ours follow after it.
            PostMessageW(m_hWnd, WM_APP_DPI_SETTLED, 0, 0);
            return FALSE;
        case WM_APP_DPI_SETTLED:
            OnDpiSettled();
            return TRUE;
        case WM_DESTROY:
            OnDestroy();
            return FALSE;
        default:
            // This message ID comes from a call, so it is compared outside the switch. A newly
            // created button is given the progress state shown so far.
            if (message == CTaskbarButton::ButtonCreatedMessage() && m_taskbar)
                m_taskbar->OnButtonCreated(m_taskbarProgress.Shown());
            (void)lParam;
            return FALSE;
    }
}

// Takes the control handles and gives m_calls the window before anything else. The presenter is
// initialised last, so every control it touches already exists.
BOOL CInstallerDlg::OnInitDialog() {
    m_procedure = GetDlgItem(m_hWnd, IDC_PROCEDURE);
    m_progress = GetDlgItem(m_hWnd, IDC_PROGRESS);
    m_status = GetDlgItem(m_hWnd, IDC_STATUS);
    m_serialEdit = GetDlgItem(m_hWnd, IDC_SERIAL_EDIT);
    m_install = GetDlgItem(m_hWnd, IDC_INSTALL_UPGRADE_NOW);
    m_calls.SetWindow(m_hWnd);

    AddAboutItem();
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIconSmall));
    if (DevelopmentPayload()) {
        wchar_t caption[256] = {};
        // The caption buffer holds 255 characters, so a longer template caption is cut before the
        // marker is appended.
        GetWindowTextW(m_hWnd, caption, int(std::size(caption)));
        SetWindowTextW(m_hWnd, (caption + Widen(kDevelopmentCaption)).c_str());
    }

    CreateBoldProcedureFont();
    CreateStatusTooltip();
    m_taskbar = std::make_unique<CTaskbarButton>(m_hWnd);
    // As the template shows it: visible and empty until the first long operation.
    SendMessageW(m_progress, PBM_SETRANGE32, 0, 100);
    SendMessageW(m_progress, PBM_SETPOS, 0, 0);

    m_presenter.Initialise();
    return TRUE;  // focus to the first tab stop, the button
}

// Adds nothing if the string resource is missing or there is no system menu. OnSysCommand handles
// the item it adds.
void CInstallerDlg::AddAboutItem() {
    wchar_t text[128] = {};
    if (LoadStringW(Instance(), IDS_ABOUTBOX, text, int(std::size(text))) <= 0) return;
    HMENU menu = GetSystemMenu(m_hWnd, FALSE);
    if (menu == nullptr) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, text);
}

// The bold font is derived from the dialog's current font. The old bold font is deleted only after
// the control holds the new one, so the control never points at a deleted font. On any failure the
// previous font stays in place.
void CInstallerDlg::CreateBoldProcedureFont() {
    // The dialog's own font, which the dialog manager makes anew for each DPI.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    if (font == nullptr) return;
    LOGFONTW logFont = {};
    if (GetObjectW(font, sizeof(logFont), &logFont) == 0) return;
    logFont.lfWeight = BoldWeight(int(logFont.lfWeight));
    HFONT bold = CreateFontIndirectW(&logFont);
    if (bold == nullptr) return;
    SendMessageW(m_procedure, WM_SETFONT, reinterpret_cast<WPARAM>(bold), TRUE);
    if (m_boldFont != nullptr) DeleteObject(m_boldFont);
    m_boldFont = bold;
}

void CInstallerDlg::CreateStatusTooltip() {
    m_tooltip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, Instance(), nullptr);
    if (m_tooltip == nullptr) return;
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    // TTF_IDISHWND makes uId the status control's handle, and TTF_SUBCLASS lets the tooltip watch
    // that control's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(m_status);
    tool.lpszText = m_tooltipText.data();
    SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SetTooltipWidth();
}

void CInstallerDlg::SetTooltipWidth() {
    if (m_tooltip == nullptr) return;
    // Lines break at '\n' only within a bounded width.
    RECT width = {0, 0, kTooltipWidthDlu, 0};
    // MapDialogRect turns dialog units into pixels at the dialog's font. A horizontal unit is a
    // quarter of the average character width, so with 8 px characters the 400 units become 800 px.
    MapDialogRect(m_hWnd, &width);
    SendMessageW(m_tooltip, TTM_SETMAXTIPWIDTH, 0, width.right);
}

// Runs once the dialog manager has laid out the dialog for the new DPI. Font first, then width,
// then the status line, which is measured against the control's new size.
void CInstallerDlg::OnDpiSettled() {
    CreateBoldProcedureFont();
    SetTooltipWidth();
    m_presenter.ShowStatusLine();  // elided anew for the status control's new width
}

bool CInstallerDlg::OnSysCommand(WPARAM command) {
    // The low four bits of a system command are used by the system, so they are masked off. Other
    // commands return false and get the default handling.
    if ((command & 0xFFF0) != IDM_ABOUTBOX) return false;
    RunAboutBox(m_hWnd);
    return true;
}

// Returns false unless minimized, which leaves normal painting to the dialog manager. Centring
// example: with a 33 px client and a 32 px icon, x is (33 - 32 + 1) / 2 = 1.
bool CInstallerDlg::OnPaint() {
    if (!IsIconic(m_hWnd)) return false;
    // Minimized: the icon centred on an erased background.
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(m_hWnd, &paint);
    return true;
}

bool CInstallerDlg::OnSetCursor() {
    if (!m_presenter.WaitCursorShown()) return false;
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // DWLP_MSGRESULT TRUE tells Windows the cursor is set, so the default handling does not put
    // the arrow back.
    SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, TRUE);
    return true;
}

bool CInstallerDlg::ConfirmCloseWhileRunning() {
    wchar_t caption[256] = {};
    GetWindowTextW(m_hWnd, caption, int(std::size(caption)));
    // No is the default button, so pressing Enter keeps the window and the running sequence.
    return MessageBoxW(m_hWnd, Widen(kCloseWhileRunningQuestion).c_str(), caption,
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void CInstallerDlg::OnDestroy() {
    // m_calls loses the window first, so it has no window to post to while the rest is torn down.
    m_calls.SetWindow(nullptr);
    m_taskbar.reset();
    if (m_tooltip != nullptr) DestroyWindow(m_tooltip);
    m_tooltip = nullptr;
    if (m_boldFont != nullptr) {
        // The font is detached from the control before it is deleted.
        SendMessageW(m_procedure, WM_SETFONT, 0, FALSE);
        DeleteObject(m_boldFont);
        m_boldFont = nullptr;
    }
}

void CInstallerDlg::CloseWindow() { EndDialog(m_hWnd, IDCANCEL); }

void CInstallerDlg::PressStarted() {
    m_taskbarProgress.StartPress();
    ShowTaskbarProgress();
}

void CInstallerDlg::PressEnded(const PressResult& result) {
    m_taskbarProgress.FinishPress(result.status);
    ShowTaskbarProgress();
}

void CInstallerDlg::ShowProcedure(const std::string& text) {
    SetWindowTextW(m_procedure, Widen(text).c_str());
}

void CInstallerDlg::ShowSerial(const std::string& serial) {
    SetWindowTextW(m_serialEdit, Widen(serial).c_str());
}

// UpdateWindow paints the new status at once instead of waiting until the message queue is idle.
void CInstallerDlg::StateShown(const std::string& /*status*/) { UpdateWindow(m_hWnd); }

// Returns whether the status is wider than the room left beside the time left. Example: a 300 px
// control with an 80 px time left gives 220 px of room. A 260 px status is then cut to the
// characters that fit in 220 minus the ellipsis width, plus the ellipsis. Without a time left the
// text is set whole and only the result reports the overflow. If no DC is available, nothing is
// elided.
bool CInstallerDlg::ShowStatusLine(const std::string& fullStatus, const std::string& timeLeftText) {
    std::wstring status = Widen(fullStatus);
    const std::wstring timeLeft = Widen(timeLeftText);
    // Whether the status must be elided: the text against the control's width. The time
    // left stays whole; only the status before it is shortened.
    bool elided = false;
    if (HDC dc = GetDC(m_status)) {
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(m_status, WM_GETFONT, 0, 0)));
        auto width = [dc](const std::wstring& text) {
            SIZE extent = {};
            GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
            return int(extent.cx);
        };
        RECT client = {};
        GetClientRect(m_status, &client);
        const int room = client.right - client.left - width(timeLeft);
        elided = width(status) > room;
        if (elided && !timeLeft.empty()) {
            const std::wstring ellipsis = L"\u2026";
            int fit = 0;
            SIZE size = {};
            GetTextExtentExPointW(dc, status.c_str(), int(status.size()),
                                  std::max(0, room - width(ellipsis)), &fit, nullptr, &size);
            status = status.substr(0, size_t(std::max(0, fit))) + ellipsis;
        }
        SelectObject(dc, old);
        ReleaseDC(m_status, dc);
    }
    SetWindowTextW(m_status, (status + timeLeft).c_str());
    return elided;
}

// Does nothing without a tooltip. The tool is identified by the same window and control handle
// that CreateStatusTooltip registered.
void CInstallerDlg::SetStatusTooltip(const std::string& tooltip) {
    if (m_tooltip == nullptr) return;
    m_tooltipText = Widen(tooltip);
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(m_status);
    tool.lpszText = m_tooltipText.data();
    SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CInstallerDlg::SetWaitCursor(bool on) {
    // Takes effect at once. OnSetCursor then keeps the wait cursor through mouse moves for as long
    // as the presenter reports it shown.
    SetCursor(LoadCursor(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

void CInstallerDlg::EnableInstall(bool enable) { EnableWindow(m_install, enable ? TRUE : FALSE); }

// Each progress setter updates the bar, records the change in m_taskbarProgress, and then
// refreshes the taskbar.
void CInstallerDlg::SetProgressRange(int low, int high) {
    SendMessageW(m_progress, PBM_SETRANGE32, WPARAM(low), LPARAM(high));
    m_taskbarProgress.SetRange(low, high);
    ShowTaskbarProgress();
}

void CInstallerDlg::SetProgressPos(int pos) {
    SendMessageW(m_progress, PBM_SETPOS, WPARAM(pos), 0);
    m_taskbarProgress.SetPos(pos);
    ShowTaskbarProgress();
}

void CInstallerDlg::ShowProgress(bool show) {
    ShowWindow(m_progress, show ? SW_SHOW : SW_HIDE);
    m_taskbarProgress.ShowBar(show);
    ShowTaskbarProgress();
}

// Does nothing before OnInitDialog creates the button and after OnDestroy resets it. The recorded
// state is still sent once the button exists.
void CInstallerDlg::ShowTaskbarProgress() {
    if (m_taskbar) m_taskbar->Show(m_taskbarProgress.Shown());
}

}  // namespace qrd
