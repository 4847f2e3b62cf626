#include "app/win/DialogMain.h"

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <cstdio>

#include "app/InstallerOptions.h"
#include "app/win/InstallerDlg.h"

namespace qrd {
namespace {

// COM on the dialog's thread, for the taskbar button, for as long as the dialog is open.
class CComApartment {
public:
    CComApartment() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~CComApartment() {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;

private:
    HRESULT m_result;
};

}  // namespace

int RunDialog(int, char**, const InstallerOptions& options) {
    // Started from Explorer the program gets a console of its own: the dialog needs none.
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) == 1) ShowWindow(GetConsoleWindow(), SW_HIDE);

    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    CComApartment apartment;
    CInstallerDlg dlg(options);
    if (!dlg.Session().TraceError().empty())
        std::fprintf(stderr, "qrd20-installer: no trace: %s\n", dlg.Session().TraceError().c_str());
    dlg.DoModal();
    return 0;
}

}  // namespace qrd
