#include "launcher/win32/progress_dialog.h"

#include <cstring>

#include <commctrl.h>

#include "launcher/launch_rules.h"
#include "launcher/resources/resource_ids.h"
#include "launcher/win32/module_instance.h"

namespace zv {

namespace {

// The common controls library is not one of the system's known libraries, so
// a plain import would be looked up in the launcher's own folder first (a
// downloads folder, where anyone may have put a file of that name). It is
// loaded here by its full path in the system directory instead, and stays
// loaded for the progress bar class.
void InitCommonControlsFromSystem() {
    static HMODULE library = [] {
        char path[MAX_PATH + 32] = {};
        const UINT length = GetSystemDirectoryA(path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return HMODULE{};
        std::memcpy(path + length, "\\comctl32.dll", sizeof "\\comctl32.dll");
        return LoadLibraryExA(path, nullptr, 0);  // LoadLibraryA, one import less
    }();
    if (library == nullptr) return;
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    if (auto init = reinterpret_cast<InitFunction>(
            reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")))) {
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
        init(&controls);
    }
}

}  // namespace

ProgressDialog::ProgressDialog() : DialogWindow(IDD_PROGRESS) {
    InitCommonControlsFromSystem();
    Create(nullptr);
}

ProgressDialog::~ProgressDialog() {
    Destroy();
}

INT_PTR ProgressDialog::OnInitDialog() {
    const INT_PTR centred = DialogWindow::OnInitDialog();
    SendDlgItemMessageA(Window(), IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    if (HICON icon = LoadIconA(LauncherModule(), MAKEINTRESOURCEA(IDI_SETUP))) {
        SendMessageA(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    }
    return centred;
}

void ProgressDialog::OnCancel(INT_PTR result) {
    cancelled_ = true;
    DialogWindow::OnCancel(result);
}

int ProgressDialog::SetProgress(std::uint32_t percent) {
    if (cancelled_) return 0;
    SendDlgItemMessageA(Window(), IDC_PROGRESS_BAR, PBM_SETPOS, percent & 0xFFFFu, 0);
    return 1;
}

void ProgressDialog::SetProductName(const char* name) {
    char format[256] = {};
    LoadStringA(LauncherModule(), IDS_PREPARING_PRODUCT, format, sizeof format);
    char caption[256];
    launch::FormatBounded(caption, sizeof caption, format, name);
    SetWindowTextA(Window(), caption);
}

}  // namespace zv
