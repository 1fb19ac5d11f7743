// What the launch logic needs of the progress dialog, so that the logic stays
// free of the window system: the Windows launcher implements it with its
// ProgressDialog, tests with a fake.
#pragma once

#include <cstdint>

namespace zv {

class ProgressView {
  public:
    virtual ~ProgressView() = default;
    // Shows percent (its low 16 bits) unless the user has cancelled. Returns 1
    // while not cancelled, 0 once cancelled (and keeps returning 0).
    virtual int SetProgress(std::uint32_t percent) = 0;
    // Puts the product name into the caption (message 6).
    virtual void SetProductName(const char* name) = 0;
    // The native window handle, to own message boxes; null when there is none.
    virtual void* WindowHandle() const = 0;
};

}  // namespace zv
