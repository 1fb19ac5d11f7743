/*
 * Shows the setup window, made of plain Win32 controls, and pumps its messages on the calling
 * thread. Create passes the object's address to the window, so that the static Procedure can turn
 * a button press or a close into choice_, which ends the loop in AskToInstall. While asking_ is
 * true the buttons and closing count; afterwards the same window only takes ShowProgress updates
 * and ignores both. Destroy cuts the link to the object before the window goes, and Create starts
 * with it, so one object can show several windows in turn.
 */
#include "engine/reference/engine_window.h"

#include <commctrl.h>

namespace zv::engine {
namespace {

// Client area sizes, without frame and caption. The controls span 16 to 404 (16 + 388), which
// leaves a margin of 16 on both sides. The buttons end at 166 (140 + 26) of 178; without them the
// file text is the lowest control and ends at 122 of 132.
constexpr int kClientWidth = 420;
constexpr int kClientHeight = 178;
constexpr int kProgressClientHeight = 132;

// Captions (8-bit, code page 1252).
constexpr const char* kInstallCaption = "&Installieren";
constexpr const char* kCancelCaption = "Abbrechen";
constexpr const char* kDestinationLabel = "Zielordner:";
constexpr const char* kAskText =
    "Klicken Sie auf \"Installieren\", um die Installation zu starten.";
constexpr const char* kWorkingText = "Die Dateien werden installiert...";

bool RegisterWindowClass(HINSTANCE instance, HICON icon, WNDPROC procedure) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    // A class name can be registered only once per module, so a second window has to reuse the
    // class. It then keeps the icon of the first registration.
    if (GetClassInfoExA(instance, kEngineWindowClass, &existing)) return true;
    WNDCLASSEXA cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = procedure;
    cls.hInstance = instance;
    cls.hIcon = icon;
    cls.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // The class takes a system colour index plus one in place of a brush handle.
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = kEngineWindowClass;
    return RegisterClassExA(&cls) != 0;
}

}  // namespace

bool EngineWindow::Create(HINSTANCE instance, HICON icon, const std::string& product,
                          const std::string& destination, bool ask) {
    Destroy();
    // The library holds the progress bar's window class, so it must stay loaded as long as the
    // window exists. Without the init function the window is still created.
    common_controls_ = SystemLibrary("comctl32.dll");
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    if (auto init = common_controls_.Function<InitFunction>("InitCommonControlsEx")) {
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
        init(&controls);
    }
    if (!RegisterWindowClass(instance, icon, &EngineWindow::Procedure)) return false;

    // Without WS_SYSMENU the progress-only window has no close button. WS_VISIBLE is left out in
    // both cases, so nothing shows before the controls are in place.
    const DWORD style = ask ? (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)
                            : (WS_OVERLAPPED | WS_CAPTION);
    RECT frame{0, 0, kClientWidth, ask ? kClientHeight : kProgressClientHeight};
    // Grows the client rectangle to the outer size. Left and top become negative, so the size is
    // the difference of the edges and not right and bottom alone.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const std::string title = (product.empty() ? std::string("Setup") : product + " Setup");
    // The last argument reaches Procedure in WM_NCCREATE, while this call is still running and
    // window_ is not yet set.
    window_ = CreateWindowExA(0, kEngineWindowClass, title.c_str(), style,
                              (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                              (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr,
                              nullptr, instance, this);
    if (!window_) return false;
    // Has to be set before the first AddControl, which passes it on to the control. It is a stock
    // object and needs no deleting.
    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    asking_ = ask;
    choice_ = Choice::kNone;

    // SS_NOPREFIX shows an "&" in the product name as it is instead of underlining the next
    // letter.
    AddControl("STATIC", product.c_str(), SS_LEFT | SS_NOPREFIX, -1, 16, 14, 388, 18);
    AddControl("STATIC", kDestinationLabel, SS_LEFT, -1, 16, 40, 388, 16);
    AddControl("STATIC", destination.c_str(), SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, -1, 16, 58,
               388, 16);
    AddControl(PROGRESS_CLASSA, "", 0, kProgressBarId, 16, 84, 388, 16);
    // The bar stays hidden during the question; AskToInstall shows it once the user has agreed.
    if (ask) ShowWindow(GetDlgItem(window_, kProgressBarId), SW_HIDE);
    AddControl("STATIC", ask ? kAskText : kWorkingText, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS,
               kFileTextId, 16, 106, 388, 16);
    if (ask) {
        AddControl("BUTTON", kInstallCaption, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 214, 140, 92,
                   26);
        AddControl("BUTTON", kCancelCaption, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 312, 140, 92,
                   26);
    }
    // Matches the percent values that ShowProgress sends as positions.
    SendDlgItemMessageA(window_, kProgressBarId, PBM_SETRANGE32, 0, 100);
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    if (ask) SetFocus(GetDlgItem(window_, IDOK));
    return true;
}

// For a child window the menu argument carries the control's id, by which GetDlgItem finds it
// later. A control that cannot be created is left out and Create goes on.
void EngineWindow::AddControl(const char* window_class, const char* text, DWORD style, int id,
                              int x, int y, int width, int height) {
    HWND control = CreateWindowExA(
        0, window_class, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window_, GWLP_HINSTANCE)), nullptr);
    if (control && font_) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

// Pumps messages until Procedure has set choice_. It returns false at once when there is no window
// or the question is no longer open.
bool EngineWindow::AskToInstall() {
    if (!window_ || !asking_) return false;
    while (choice_ == Choice::kNone) {
        MSG message;
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // GetMessageA has taken the quit request off the queue, so it is posted again with its
            // exit code for the outer loop.
            if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
            choice_ = Choice::kCancel;
            break;
        }
        // Handles Tab, Enter and Esc as in a dialog; Esc arrives as IDCANCEL. A message it has
        // handled must not be dispatched a second time.
        if (!IsDialogMessageA(window_, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    if (choice_ != Choice::kInstall) return false;
    // From here on the window only reports progress.
    asking_ = false;
    ShowWindow(GetDlgItem(window_, IDOK), SW_HIDE);
    ShowWindow(GetDlgItem(window_, IDCANCEL), SW_HIDE);
    ShowWindow(GetDlgItem(window_, kProgressBarId), SW_SHOW);
    SetDlgItemTextA(window_, kFileTextId, kWorkingText);
    // FALSE returns this window's own copy of the menu, so greying the close item affects no other
    // window.
    HMENU menu = GetSystemMenu(window_, FALSE);
    if (menu) EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    return true;
}

// An empty file name updates the bar and leaves the text as it was. Serving the messages here
// keeps the window painted and movable between two files.
void EngineWindow::ShowProgress(std::uint32_t percent, const std::string& file) {
    if (!window_) return;
    SendDlgItemMessageA(window_, kProgressBarId, PBM_SETPOS, percent, 0);
    if (!file.empty()) SetDlgItemTextA(window_, kFileTextId, file.c_str());
    ServeWaitingMessages();
}

bool EngineWindow::ServeWaitingMessages() {
    MSG message;
    // quit_seen_ ends the loop for good: the quit request posted again below would otherwise be
    // fetched by the next PeekMessageA, over and over, and never reach the launcher.
    while (!quit_seen_ && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Not ours: leave it for the launcher's loop once we are done.
            quit_seen_ = true;
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (!IsDialogMessageA(window_, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return !quit_seen_;
}

void EngineWindow::Choose(Choice choice) {
    choice_ = choice;
    // A click sent from another thread (automation, accessibility tools)
    // arrives inside GetMessageA, which only returns for a posted message.
    PostMessageA(window_, WM_NULL, 0, 0);
}

void EngineWindow::Destroy() {
    if (window_) {
        // DestroyWindow sends further messages to Procedure. With the pointer cleared they get the
        // default handling and no longer touch this object.
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    window_ = nullptr;
    asking_ = false;
    // Comes after DestroyWindow, because the progress bar's code lives in this library.
    common_controls_.Reset();
}

LRESULT CALLBACK EngineWindow::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(l);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Null for messages that come before WM_NCCREATE or after Destroy has cleared it; those go to
    // DefWindowProcA.
    auto* self = reinterpret_cast<EngineWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self) {
        switch (message) {
            case WM_COMMAND:
                // The check of asking_ drops clicks that arrive after the choice has been acted
                // on.
                if (self->asking_ && LOWORD(w) == IDOK) self->Choose(Choice::kInstall);
                if (self->asking_ && LOWORD(w) == IDCANCEL) self->Choose(Choice::kCancel);
                return 0;
            case WM_CLOSE:
                if (self->asking_) self->Choose(Choice::kCancel);
                return 0;  // never destroyed from outside: Destroy does it
            default:
                break;
        }
    }
    return DefWindowProcA(window, message, w, l);
}

}  // namespace zv::engine
