/*
 * Shows the about box modally from its resource template. Its procedure ends the box with the ID
 * of the button that closed it.
 */
#include "app/win/AboutDlg.h"

#include "res/Resource.h"

namespace qrd {
namespace {

INT_PTR CALLBACK AboutProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            // Escape and the window's close button arrive as IDCANCEL, so they close the box just
            // as OK does.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(window, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

void RunAboutBox(HWND parent) {
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUTBOX), parent, AboutProc,
                    0);
}

}  // namespace qrd
