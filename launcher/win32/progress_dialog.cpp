#include "launcher/win32/progress_dialog.h"

#include <commctrl.h>

#include "launcher/launch_rules.h"
#include "launcher/resources/resource_ids.h"
#include "launcher/win32/module_instance.h"

namespace zv {

ProgressDialog::ProgressDialog() : DialogWindow(IDD_PROGRESS) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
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
