// CAboutDlg for Windows: dialog 100 of the resource script, shown modally.
#pragma once

#include <windows.h>

namespace qrd {

void RunAboutBox(HWND parent);

}  // namespace qrd
