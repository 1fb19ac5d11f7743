/*
 * Lets a launch begin only when the registry accepts writes and the embedded archive can be
 * reached; otherwise an error box is raised and Run returns 0. SetArchive gets a bare pointer into
 * the loaded resource, which ReleaseArchive withdraws again. The watcher window made in the
 * constructor is shared state too: IsAlreadyRunning retitles it with the product name, so that
 * later launchers can find it. Error boxes and message pumping both ask Dialog() first and also
 * work without a dialog.
 */
#include "launcher/win32/win_setup_shell.h"

#include <string>

#include "launcher/command_line.h"
#include "launcher/launch_rules.h"
#include "launcher/win32/progress_dialog.h"
#include "platform/registry_key.h"

namespace zv {
namespace {

constexpr DWORD kRegistryTestAccess = 0x2001F;  // KEY_READ | KEY_WRITE
// Longest formatted error text: long enough that a long path does not cut the
// message, bounded whatever the argument's length.
constexpr std::size_t kErrorTextSize = 1024;

// Default handling is enough: DefWindowProcA stores the title that SetWindowTextA sends, and
// FindWindowA compares against that title.
LRESULT CALLBACK WatcherProcedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    return DefWindowProcA(window, message, first, second);
}

}  // namespace

WinSetupShell::WinSetupShell(HINSTANCE module) : SetupShell(module) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW;
    windowClass.lpfnWndProc = WatcherProcedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kWatcherClassName;
    RegisterClassA(&windowClass);  // a missing watcher only weakens the instance check
    // The style lacks WS_VISIBLE, so the window stays hidden. It has no parent because FindWindowA
    // searches top-level windows only.
    watcherWindow_ = CreateWindowExA(0, kWatcherClassName, kWatcherClassName, 0x00CE0000, 0, 0, 100,
                                     100, nullptr, nullptr, module, nullptr);
}

WinSetupShell::~WinSetupShell() = default;  // the watcher window goes with the process

int WinSetupShell::Run(const char* commandLine) {
    if (!RegistryIsWritable()) {
        ShowError(kMessageRegistryNotWritable, nullptr);
        return 0;
    }
    if (!TakeArchiveResource()) {
        ShowError(kMessageArchiveDamaged, nullptr);
        return 0;
    }
    return SetupShell::Run(commandLine);
}

// Creates "Software\Zelvanor\test" (or "Software\Zelvanor" when it is missing)
// under HKEY_CLASSES_ROOT and deletes again what the test created.
bool WinSetupShell::RegistryIsWritable() {
    RegistryKey key;
    key.SetParent(HKEY_CLASSES_ROOT);
    key.SetAccess(kRegistryTestAccess);
    key.SetPath("Software\\Zelvanor");
    // An existing key may hold real data, so only a "test" subkey is created and deleted.
    // DeleteTree takes a child's name, hence the reopening of the parent. A failed cleanup does
    // not change the answer, since the creation already proved write access.
    if (key.Open() == S_OK) {
        key.Close();
        key.SetPath("Software\\Zelvanor\\test");
        if (key.Create(nullptr, 0) != S_OK) return false;
        key.Close();
        key.SetPath("Software\\Zelvanor");
        if (key.Open() == S_OK) {
            key.DeleteTree("test");
            key.Close();
        }
        return true;
    }
    // The path is still "Software\Zelvanor" here, so this creates the missing key itself, which is
    // then removed through its parent.
    if (key.Create(nullptr, 0) != S_OK) return false;
    key.Close();
    key.SetPath("Software");
    if (key.Open() == S_OK) {
        key.DeleteTree("Zelvanor");
        key.Close();
    }
    return true;
}

bool WinSetupShell::TakeArchiveResource() {
    const HINSTANCE module = static_cast<HINSTANCE>(Module());
    HRSRC found = FindResourceA(module, "ARCHIVE", "Binary");
    if (found == nullptr) return false;
    resource_ = LoadResource(module, found);
    if (resource_ == nullptr) return false;
    const DWORD size = SizeofResource(module, found);
    const void* bytes = LockResource(resource_);
    if (bytes == nullptr) return false;
    SetArchive(static_cast<const std::uint8_t*>(bytes), size);
    return true;
}

void WinSetupShell::ReleaseArchive() {
    if (resource_ != nullptr) {
        FreeResource(resource_);
        resource_ = nullptr;
    }
    // Runs even when no resource was loaded, so no pointer to released bytes stays behind.
    SetArchive(nullptr, 0);
}

void WinSetupShell::ShowError(std::uint32_t messageId, const char* argument) {
    if (HasOption("-s", nullptr)) return;
    const HINSTANCE module = static_cast<HINSTANCE>(Module());
    char title[256] = {};
    char format[256] = {};
    LoadStringA(module, kMessageErrorTitle, title, sizeof title);
    LoadStringA(module, messageId, format, sizeof format);
    char text[kErrorTextSize];
    launch::FormatBounded(text, sizeof text, format, argument);
    HWND owner = Dialog() != nullptr ? static_cast<HWND>(Dialog()->WindowHandle()) : nullptr;
    MessageBoxA(owner, text, title, MB_ICONERROR | MB_OK);
}

void WinSetupShell::Quit() {
    PostQuitMessage(0);
}

void WinSetupShell::PumpMessages() {
    HWND dialog = Dialog() != nullptr ? static_cast<HWND>(Dialog()->WindowHandle()) : nullptr;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(0);  // the outer loop must still see it
            return;
        }
        // IsDialogMessageA has already translated and dispatched what it accepts; going on would
        // deliver the message twice.
        if (dialog != nullptr && IsDialogMessageA(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

int WinSetupShell::IsAlreadyRunning(const char* productName) {
    // The search must come before the renaming, or this launcher would find its own window. For
    // the same reason a second call with the same name returns 1.
    if (FindWindowA(kWatcherClassName, productName) != nullptr) return 1;
    if (watcherWindow_ != nullptr) SetWindowTextA(watcherWindow_, productName);
    return 0;
}

int WinSetupShell::IsAbsolutePath(const char* text) {
    return command_line::IsAbsolutePath(text != nullptr ? text : "") ? 1 : 0;
}

void WinSetupShell::MakeAbsolutePath(RefString& path, const char* base) {
    const std::string absolute =
        command_line::MakeAbsolutePath(path.CStr(), base != nullptr ? base : "");
    path.AssignChars(static_cast<int>(absolute.size()), absolute.data());
}

std::uint32_t WinSetupShell::GetFreeSpace(const char* path) {
    if (path == nullptr || *path == '\0') return 0;
    char drive[4] = {path[0], ':', '\\', '\0'};
    CharUpperA(drive);
    // "d:\setup" gives 'D', 0x44 - 0x40 = 4. A network path starts with a backslash, 0x5C - 0x40 =
    // 28, and is turned away with 0.
    const int number = static_cast<unsigned char>(drive[0]) - 0x40;  // A is 1
    if (number < 1 || number > 26) return 0;
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceA(drive, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
        return 0;
    }
    // The product can exceed 32 bits: 2,000,000 free clusters of 8 sectors of 512 bytes are
    // 8,192,000,000 bytes, reported as 0xFFFFFFFF.
    return launch::FreeBytes(freeClusters, sectorsPerCluster, bytesPerSector);
}

std::unique_ptr<ProgressView> WinSetupShell::CreateProgressDialog() {
    return std::make_unique<ProgressDialog>();
}

}  // namespace zv
