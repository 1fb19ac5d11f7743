// ProgressDialog: the launcher's modeless progress dialog (template 800) with
// a progress bar (range 0 to 100) and a Cancel button. It is created visible
// by its constructor and is served only while the launcher pumps messages.
// Cancel, Escape and closing the window all set the cancelled flag and
// destroy the window; the object lives on and answers SetProgress with 0.
#pragma once

#include <cstdint>

#include "launcher/progress_view.h"
#include "launcher/win32/dialog_window.h"

namespace zv {

class ProgressDialog final : public DialogWindow, public ProgressView {
  public:
    // Initialises the common controls and creates the window with no parent.
    ProgressDialog();
    ~ProgressDialog() override;

    // Slot 1 override: centres, sets the range 0..100 and the icon 900.
    INT_PTR OnInitDialog() override;
    // Slot 5 override: sets cancelled, then ends the dialog.
    void OnCancel(INT_PTR result) override;

    // ProgressView.
    int SetProgress(std::uint32_t percent) override;
    void SetProductName(const char* name) override;
    void* WindowHandle() const override { return Window(); }

    bool Cancelled() const { return cancelled_; }

  private:
    bool cancelled_ = false;
};

}  // namespace zv
