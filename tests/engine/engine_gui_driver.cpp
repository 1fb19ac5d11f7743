// Drives sete3260.dll in its default UI, the way a user would:
//   engine_gui_driver ENGINE_DLL SOURCE DEST ACTION [MARKER GO]
// copies the engine into SOURCE (the folder of product files), makes SOURCE
// current, loads the engine and runs Initialize / SetDestination / Execute
// with the sample manifest. A second thread waits for the engine's window,
// writes MARKER and waits for GO when given (time for a screenshot), then
// presses "Installieren" (ACTION install), "Abbrechen" (cancel) or closes the
// window (close); after an install it reads and confirms the closing message
// box. Prints "window=found", "box=<text>" and "execute=0x<status>"; exits 0
// when the run could be driven, 1 when it could not start, 3 (at once) when
// the window or the box did not appear within 30 s.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "components/data_buffer.h"
#include "engine/setup_engine.h"

namespace {

constexpr const char* kWindowClass = "ZVReferenceEngineWindow";
constexpr const char* kTitle = "Beispielprodukt 1.0 Setup";
constexpr const char* kManifest =
    "PRODUCT Beispielprodukt 1.0|Beispiel\nCOMPONENT Kern|1.0.0.0|readme.txt\n";

HWND WaitForWindow(const char* window_class, const char* title) {
    for (int i = 0; i < 3000; ++i) {
        HWND window = FindWindowA(window_class, title);
        if (window && IsWindowVisible(window)) return window;
        Sleep(10);
    }
    return nullptr;
}

bool WaitForFile(const char* path) {
    for (int i = 0; i < 3000; ++i) {
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(10);
    }
    return false;
}

void Operate(std::string action, const char* marker, const char* go, bool* driven) {
    HWND window = WaitForWindow(kWindowClass, nullptr);
    if (!window) {
        std::printf("window=missing\n");
        std::fflush(stdout);
        ExitProcess(3);  // the engine may wait for ever: end the run
    }
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    std::printf("window=found title=%s\n", title);
    if (marker && go) {
        HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        WaitForFile(go);
    }
    if (action == "close") {
        PostMessageA(window, WM_CLOSE, 0, 0);
    } else {
        SendMessageA(GetDlgItem(window, action == "install" ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
    }
    if (action == "install") {
        HWND box = WaitForWindow("#32770", kTitle);
        if (!box) {
            std::printf("box=missing\n");
            std::fflush(stdout);
            ExitProcess(3);
        }
        char text[512] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        std::printf("box=%s\n", text);
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    *driven = true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 7) {
        std::printf("usage: engine_gui_driver ENGINE_DLL SOURCE DEST ACTION [MARKER GO]\n");
        return 1;
    }
    const std::string source = argv[2];
    const std::string engine_path = source + "\\sete3260.dll";
    if (!CopyFileA(argv[1], engine_path.c_str(), FALSE) || !SetCurrentDirectoryA(source.c_str()))
        return 1;
    HMODULE library = LoadLibraryA(engine_path.c_str());
    auto factory = library ? reinterpret_cast<zv::SetupEngineFactory>(reinterpret_cast<void*>(
                                 GetProcAddress(library, zv::kSetupEngineFactoryName)))
                           : nullptr;
    zv::SetupEngine* engine = nullptr;
    if (!factory || (factory(&engine), !engine)) return 1;

    bool driven = false;
    std::thread operator_thread(Operate, std::string(argv[4]), argc == 7 ? argv[5] : nullptr,
                                argc == 7 ? argv[6] : nullptr, &driven);
    zv::DataBuffer* manifest =
        zv::CreateDataBufferWith(kManifest, static_cast<std::uint32_t>(std::strlen(kManifest)));
    zv::HResult result = engine->Initialize(manifest, nullptr, GetModuleHandleA(nullptr));
    if (result == S_OK) {
        engine->SetDestination(argv[3]);
        result = engine->Execute();
    }
    engine->Shutdown();
    operator_thread.join();
    std::printf("execute=0x%08lX\n",
                static_cast<unsigned long>(static_cast<std::uint32_t>(result)));
    engine->Release();
    manifest->Release();
    FreeLibrary(library);
    return driven ? 0 : 1;
}
