// WinSetupShell: the Windows application object of the launcher. On top of
// the launch logic of SetupShell it does the registry write test, takes the
// ARCHIVE resource, shows the German message boxes, pumps window messages
// for the progress dialog, checks for another launcher of the same product
// through the hidden watcher window, and answers the path and disk questions.
//
// Construction registers the window class "ZVSetupReentrancyWatcher" and
// creates the hidden watcher window (title: the class name until the product
// name is known). Run returns 1 when the extraction was started, 0 when the
// launch stopped before it (the caller then quits).
#pragma once

#include <memory>

#include "launcher/setup_shell.h"

namespace zv {

inline constexpr const char* kWatcherClassName = "ZVSetupReentrancyWatcher";

class WinSetupShell final : public SetupShell {
  public:
    explicit WinSetupShell(HINSTANCE module);
    ~WinSetupShell() override;

    // Registry write test, the ARCHIVE resource, then SetupShell::Run.
    int Run(const char* commandLine) override;
    // Message box with message 4 as title, MB_ICONERROR, owned by the progress
    // dialog when there is one; nothing with "-s".
    void ShowError(std::uint32_t messageId, const char* argument) override;
    void Quit() override;            // PostQuitMessage(0)
    void ReleaseArchive() override;  // FreeResource once; archive size 0
    // Serves every queued message; a WM_QUIT is posted again for the outer loop.
    void PumpMessages() override;
    // FindWindowA on the watcher class and the name; else takes the name as
    // this launcher's watcher title.
    int IsAlreadyRunning(const char* productName) override;
    int IsAbsolutePath(const char* text) override;
    void MakeAbsolutePath(RefString& path, const char* base) override;
    // Free bytes on the drive of path (its first letter), saturating at
    // 0xFFFFFFFF; 0 for an empty path, a bad drive or a failed query.
    std::uint32_t GetFreeSpace(const char* path) override;
    std::unique_ptr<ProgressView> CreateProgressDialog() override;

    HWND WatcherWindow() const { return watcherWindow_; }

  private:
    bool RegistryIsWritable();
    bool TakeArchiveResource();

    HGLOBAL resource_ = nullptr;
    HWND watcherWindow_ = nullptr;
};

}  // namespace zv
