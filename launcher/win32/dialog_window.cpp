/*
 * Runs template-based dialogs that share one dialog procedure. Create pushes the object onto a
 * linked stack before the system makes the window, and SharedDialogProcedure searches that stack
 * to turn a window handle into an object, then calls its virtual handlers. Destroy and the
 * destructor take the object off again. The stack head is a plain global without a lock, so the
 * code relies on one thread using it.
 */
#include "launcher/win32/dialog_window.h"

#include "launcher/win32/module_instance.h"

namespace zv {
namespace {
DialogWindow* g_liveDialogs = nullptr;  // head of the live-dialog stack
}

// The brush matches faceColor_ from the start; RenewBrush compares against that colour later.
DialogWindow::DialogWindow(std::uint16_t templateId) : templateId_(templateId) {
    faceColor_ = GetSysColor(COLOR_BTNFACE);
    brush_ = CreateSolidBrush(faceColor_);
}

DialogWindow::~DialogWindow() {
    Unlink();
    if (brush_ != nullptr) DeleteObject(brush_);
}

HWND DialogWindow::Create(HWND parent) {
    DialogWindow* previous = g_liveDialogs;
    next_ = previous;
    // Must precede the creation call: messages sent during it find this object by its still null
    // window_.
    g_liveDialogs = this;
    if (previous != nullptr && previous->window_ != nullptr && IsWindow(previous->window_)) {
        parent = previous->window_;
    }
    window_ = nullptr;
    procedure_ = SharedDialogProcedure;
    const HINSTANCE module = LauncherModule();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(templateId_), MAKEINTRESOURCEA(5));
    if (found == nullptr) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    if (loaded == nullptr) return nullptr;
    const auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LockResource(loaded));
    if (dialogTemplate == nullptr) return nullptr;
    window_ = CreateDialogIndirectParamA(module, dialogTemplate, parent, SharedDialogProcedure, 0);
    // A failed creation must not leave an entry with a null window on the stack, where it would
    // match any handle.
    if (window_ == nullptr) Destroy();
    return window_;
}

void DialogWindow::Destroy() {
    if (modal_ || destroyed_) return;
    // Set before DestroyWindow, which sends messages synchronously, so a nested Destroy or
    // OnCommand returns at once.
    destroyed_ = true;
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
    procedure_ = nullptr;
    // Unlinked before window_ becomes null, because the procedure's search stops at a null window.
    Unlink();
    window_ = nullptr;
}

// Leaves the stack wherever the dialog stands in it, so no destroyed object
// is ever reached through it.
void DialogWindow::Unlink() {
    // Walks the links rather than the nodes, so the head needs no special case: removing B from A,
    // B, C makes A's next_ point to C. An object not on the stack changes nothing.
    for (DialogWindow** link = &g_liveDialogs; *link != nullptr; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            break;
        }
    }
    next_ = nullptr;
}

INT_PTR DialogWindow::OnInitDialog() {
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT reference = work;
    if (HWND parent = GetParent(window_)) GetWindowRect(parent, &reference);
    RECT own{};
    GetWindowRect(window_, &own);
    const LONG w = own.right - own.left;
    const LONG h = own.bottom - own.top;
    // Example: a 400 wide dialog on a reference from 0 to 1920 gets x = 760.
    LONG x = reference.left + (reference.right - reference.left - w) / 2;
    LONG y = reference.top + (reference.bottom - reference.top - h) / 2;
    // Keep inside the work area; the left and top edges win when it is too small.
    if (x + w > work.right) x = work.right - w;
    if (x < work.left) x = work.left;
    if (y + h > work.bottom) y = work.bottom - h;
    if (y < work.top) y = work.top;
    SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return 1;
}

void DialogWindow::RenewBrush() {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (brush_ != nullptr && face != faceColor_) {
        // The dialog owns the brush, so the old one is freed before its replacement.
        DeleteObject(brush_);
        faceColor_ = face;
        brush_ = CreateSolidBrush(face);
    }
}

INT_PTR DialogWindow::OnCtlColor(HDC deviceContext, LPARAM) {
    RenewBrush();
    SetTextColor(deviceContext, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(deviceContext, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<INT_PTR>(brush_);
}

INT_PTR DialogWindow::OnCommand(WPARAM first, LPARAM) {
    if (destroyed_) return 0;
    // Compares the whole WPARAM, so a control's notification matches only when its code in the
    // high word is 0, as for a button click.
    if (first == IDOK) {
        OnOK(IDOK);
    } else if (first == IDCANCEL) {
        OnCancel(IDCANCEL);
    }
    return 0;
}

void DialogWindow::OnOK(INT_PTR result) {
    if (modal_) {
        EndDialog(window_, result);
    } else {
        Destroy();
    }
}

void DialogWindow::OnCancel(INT_PTR result) {
    if (modal_) {
        EndDialog(window_, result);
    } else {
        Destroy();
    }
}

INT_PTR DialogWindow::OnSysColorChange() {
    const COLORREF before = faceColor_;
    RenewBrush();
    if (faceColor_ != before) {
        InvalidateRect(window_, nullptr, TRUE);
        UpdateWindow(window_);
    }
    return 1;
}

INT_PTR CALLBACK SharedDialogProcedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    DialogWindow* dialog = g_liveDialogs;
    while (dialog != nullptr && dialog->window_ != nullptr && dialog->window_ != window) {
        dialog = dialog->next_;
    }
    if (dialog == nullptr) return 0;
    switch (message) {
        case WM_CLOSE:
            dialog->OnCommand(IDCANCEL, 0);  // closing is the same as Cancel
            return 1;
        case WM_SYSCOLORCHANGE:
            return dialog->OnSysColorChange();
        case WM_INITDIALOG:
            // Stored first, since OnInitDialog measures and moves window_.
            dialog->window_ = window;
            return dialog->OnInitDialog();
        case WM_COMMAND:
            return dialog->OnCommand(first, second);
        case WM_CTLCOLORDLG:
            return dialog->OnCtlColor(reinterpret_cast<HDC>(first), second);
        default:
            return 0;
    }
}

}  // namespace zv
