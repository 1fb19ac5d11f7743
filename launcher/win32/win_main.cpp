// The launcher's entry point: creates the application object, starts the
// launch from inside a thread message loop with a WM_USER posted to itself,
// and after the loop cleans up and returns the recorded exit code.
#include "foundation/status.h"  // first: <windows.h> without the GetFreeSpace macro
#include "codec/codec.h"
#include "launcher/win32/module_instance.h"
#include "launcher/win32/win_setup_shell.h"
#include "platform/dll_access.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    // Before anything else is loaded: never take a library from the launcher's
    // own folder (usually a downloads folder), only from the system folders.
    zv::RestrictLibrarySearchToSystem();
    zv::SetLauncherModule(instance);
    // The payload's blocks are decoded side by side, one per processor.
    zv::SetDecompressWorkers(zv::kDecompressWorkersPerProcessor);

    auto* shell = new zv::WinSetupShell(instance);
    shell->AddRef();
    // No window: the message goes to this thread's queue, as with
    // PostThreadMessageA(GetCurrentThreadId(), ...), for one import instead of two.
    PostMessageA(nullptr, WM_USER, 0, 0);

    bool started = false;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_ENDSESSION) break;
        if (message.message == WM_USER && !started) {
            started = true;
            if (shell->Run(commandLine != nullptr ? commandLine : "") == 0) shell->Quit();
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }

    shell->Cleanup();
    const std::uint16_t code = shell->GetExitCode();
    shell->Release();
    return static_cast<int>(code);
}
