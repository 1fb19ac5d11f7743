// The reference engine's one window. With buttons (the default UI) it shows
// the product, the destination and "Installieren" / "Abbrechen" and waits for
// the user's choice; then, and in the progress-only UI from the start, it
// shows a progress bar and the file being written, without buttons. It lives
// on the launcher's thread and serves its messages only inside AskToInstall
// and ShowProgress. The silent UI creates no window at all.
//
// Window class "ZVReferenceEngineWindow"; title "<display name> Setup".
// Controls: the buttons IDOK ("Installieren") and IDCANCEL ("Abbrechen"),
// the progress bar kProgressBarId, the file text kFileTextId.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "engine/reference/system_library.h"

namespace zv::engine {

inline constexpr const char* kEngineWindowClass = "ZVReferenceEngineWindow";
inline constexpr int kProgressBarId = 1001;
inline constexpr int kFileTextId = 1002;

class EngineWindow {
  public:
    EngineWindow() = default;
    EngineWindow(const EngineWindow&) = delete;
    EngineWindow& operator=(const EngineWindow&) = delete;
    ~EngineWindow() { Destroy(); }

    // Creates and shows the window (`ask`: with the two buttons). `icon` may
    // be null. False when no window can be created (no display).
    bool Create(HINSTANCE instance, HICON icon, const std::string& product,
                const std::string& destination, bool ask);
    // Serves messages until a button is pressed or the window is closed. True
    // for "Installieren"; false for "Abbrechen", closing, or a quit request
    // (which is posted again for the caller's loop).
    bool AskToInstall();
    // Switches to (or updates) the progress display and serves the waiting
    // messages. Closing the window is ignored while files are written.
    void ShowProgress(std::uint32_t percent, const std::string& file);
    void Destroy();
    HWND Handle() const { return window_; }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    void AddControl(const char* window_class, const char* text, DWORD style, int id, int x, int y,
                    int width, int height);
    // Serves every waiting message; false once a quit request came.
    bool ServeWaitingMessages();

    enum class Choice { kNone, kInstall, kCancel };
    void Choose(Choice choice);

    SystemLibrary common_controls_;  // the progress bar's class, while the window lives
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    bool asking_ = false;
    bool quit_seen_ = false;
    Choice choice_ = Choice::kNone;
};

}  // namespace zv::engine
