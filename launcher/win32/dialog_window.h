// DialogWindow: the base of the launcher's modeless dialogs, made from a
// template in the launcher's module and served by one shared dialog procedure.
//
// Live dialogs form a stack (newest first) through which the shared procedure
// finds the object of a window; a dialog still being created (window not yet
// stored) is the first one with a null window. The virtual operations stand
// in a fixed slot order (Destroy, OnInitDialog, OnCtlColor, OnCommand, OnOK,
// OnCancel, OnSysColorChange); the destructor comes after them.
#pragma once

#include <cstdint>

#include "foundation/status.h"  // <windows.h>, without the GetFreeSpace macro

namespace zv {

class DialogWindow {
  public:
    explicit DialogWindow(std::uint16_t templateId);
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // Slot 0. Destroys the window and leaves the live-dialog stack; safe to
    // call any number of times (only the first call acts). Does nothing for a
    // modal dialog.
    virtual void Destroy();
    // Slot 1. Centres the dialog on its parent or the work area; returns 1.
    virtual INT_PTR OnInitDialog();
    // Slot 2. Renews the brush if the face colour changed, sets the text and
    // background colours; returns the brush.
    virtual INT_PTR OnCtlColor(HDC deviceContext, LPARAM second);
    // Slot 3. IDOK goes to OnOK(1), IDCANCEL to OnCancel(2); returns 0.
    virtual INT_PTR OnCommand(WPARAM first, LPARAM second);
    // Slot 4 and 5. End the dialog (EndDialog when modal, else Destroy).
    virtual void OnOK(INT_PTR result);
    virtual void OnCancel(INT_PTR result);
    // Slot 6. Renews the brush after a change of the system colours and
    // repaints; returns 1.
    virtual INT_PTR OnSysColorChange();
    virtual ~DialogWindow();

    // Creates the window from the template (modeless). The previous live
    // dialog, when its window is alive, becomes the parent instead of parent.
    // Returns the window, or null when the template is missing or creation
    // failed.
    HWND Create(HWND parent);
    HWND Window() const { return window_; }

  private:
    friend INT_PTR CALLBACK SharedDialogProcedure(HWND, UINT, WPARAM, LPARAM);
    void RenewBrush();
    void Unlink();

    DialogWindow* next_ = nullptr;
    HWND window_ = nullptr;
    std::uint16_t templateId_;
    HBRUSH brush_ = nullptr;
    DLGPROC procedure_ = nullptr;
    bool modal_ = false;  // never set by the launcher
    COLORREF faceColor_ = 0;
    bool destroyed_ = false;
};

INT_PTR CALLBACK SharedDialogProcedure(HWND window, UINT message, WPARAM first, LPARAM second);

}  // namespace zv
