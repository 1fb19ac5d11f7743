// A small console program that the end-to-end test scripts run under Wine:
// it starts a launcher with a chosen temporary folder and waits for its exit
// code, drives the launcher's windows (finds the progress dialog, cancels or
// closes it, reads and dismisses message boxes) and makes test files.
//
//   run <temp dir> <exe> [<command tail>]
//       sets TEMP and TMP, starts exe with the tail as its command line, waits,
//       and returns the exe's exit code.
//   cancel <temp dir> <exe> <tail> <caption> click|close [<shot marker> <go file>]
//       starts exe like run, waits for the dialog titled caption and for its
//       progress bar to move, optionally freezes the launcher, writes the
//       marker and waits for the go file (a screenshot is taken meanwhile),
//       then clicks "&Abbrechen" or closes the dialog; returns the exit code.
//   box <title> [dismiss]
//       waits for a message box titled title, prints its text, and with
//       dismiss presses its OK button. Returns 0 when found, 3 when not.
//   watch <temp dir> <exe> <tail> <title> <seconds> <text prefix>
//       starts exe like run and, until it ends, presses OK on every message
//       box titled title, printing its title and writing the text of box n to
//       <text prefix><n>.txt.
//       Returns the exe's exit code; 98 when it did not end within seconds.
//   click <window class> <button id> [<shot marker> <go file>]
//       waits for a visible window of the class, prints its title and the
//       captions of its OK and Cancel buttons, optionally writes the marker
//       and waits for the go file (a screenshot is taken meanwhile), then
//       clicks the button. Returns 0 when found, 3 when not.
//   random <file> <bytes>      writes pseudo-random bytes
//   truncate <in> <out> <bytes>  copies the first bytes of in
//   damage <in> <out> <offset> <count>  copies in, inverting count bytes from offset
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr DWORD kTimeoutMs = 60000;

bool Start(const char* tempDir, const char* exe, const char* tail, PROCESS_INFORMATION* process) {
    SetEnvironmentVariableA("TEMP", tempDir);
    SetEnvironmentVariableA("TMP", tempDir);
    std::string line = std::string("\"") + exe + "\"";
    if (tail != nullptr && *tail != '\0') line += std::string(" ") + tail;
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, process)) {
        std::fprintf(stderr, "cannot start %s (error %lu)\n", exe, GetLastError());
        return false;
    }
    return true;
}

int WaitExit(PROCESS_INFORMATION& process, DWORD timeoutMs = kTimeoutMs) {
    DWORD code = 99;
    if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "launcher did not end in time\n");
        TerminateProcess(process.hProcess, 98);
        WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::printf("exit=%lu\n", code);
    return static_cast<int>(code);
}

HWND WaitForDialog(const char* title, HANDLE process) {
    for (DWORD waited = 0; waited < kTimeoutMs; waited += 10) {
        if (HWND found = FindWindowA("#32770", title)) return found;
        if (process != nullptr && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return nullptr;
        Sleep(10);
    }
    return nullptr;
}

// A visible top-level window of the class, or null after the timeout.
HWND WaitForVisibleWindow(const char* windowClass) {
    for (DWORD waited = 0; waited < kTimeoutMs; waited += 10) {
        HWND found = FindWindowA(windowClass, nullptr);
        if (found != nullptr && IsWindowVisible(found)) return found;
        Sleep(10);
    }
    return nullptr;
}

bool WaitForFile(const char* path) {
    for (DWORD waited = 0; waited < kTimeoutMs; waited += 20) {
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(20);
    }
    return false;
}

void Touch(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

int Cancel(int argc, char** argv) {
    if (argc < 7) return 64;
    const bool click = std::string(argv[6]) == "click";
    PROCESS_INFORMATION process{};
    if (!Start(argv[2], argv[3], argv[4], &process)) return 97;
    HWND dialog = WaitForDialog(argv[5], process.hProcess);
    if (dialog == nullptr) {
        std::printf("dialog=missing\n");
        WaitExit(process);
        return 96;
    }
    std::printf("dialog=found\n");
    // Wait until the bar has moved: the launcher is extracting and pumping.
    HWND bar = GetDlgItem(dialog, 801);
    for (DWORD waited = 0; waited < kTimeoutMs; waited += 5) {
        DWORD_PTR position = 0;
        if (!SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 1000, &position)) break;
        if (position > 0) {
            std::printf("progress=%lu\n", static_cast<unsigned long>(position));
            break;
        }
        Sleep(5);
    }
    if (argc >= 9) {
        SuspendThread(process.hThread);  // freeze the picture for the screenshot
        Touch(argv[7]);
        WaitForFile(argv[8]);
        ResumeThread(process.hThread);
    }
    if (click) {
        PostMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    } else {
        PostMessageA(dialog, WM_CLOSE, 0, 0);
    }
    std::fflush(stdout);
    return WaitExit(process);
}

int Box(int argc, char** argv) {
    if (argc < 3) return 64;
    HWND box = WaitForDialog(argv[2], nullptr);
    if (box == nullptr) {
        std::printf("box=missing\n");
        return 3;
    }
    char text[2048] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    std::printf("%s\n", text);
    std::fflush(stdout);
    if (argc >= 4 && std::string(argv[3]) == "dismiss") {
        PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    }
    return 0;
}

std::vector<char> ReadAll(const char* path) {
    std::vector<char> bytes;
    if (std::FILE* file = std::fopen(path, "rb")) {
        char chunk[65536];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        std::fclose(file);
    }
    return bytes;
}

int WriteAll(const char* path, const std::vector<char>& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 1;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok ? 0 : 1;
}

int Watch(int argc, char** argv) {
    if (argc < 8) return 64;
    const char* title = argv[5];
    const DWORD limitMs = std::strtoul(argv[6], nullptr, 10) * 1000;
    PROCESS_INFORMATION process{};
    if (!Start(argv[2], argv[3], argv[4], &process)) return 97;
    int boxes = 0;
    for (DWORD waited = 0; waited < limitMs; waited += 10) {
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
        HWND box = FindWindowA("#32770", title);
        if (box == nullptr) continue;
        char text[2048] = {};
        const int length = GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        const std::string file = std::string(argv[7]) + std::to_string(++boxes) + ".txt";
        WriteAll(file.c_str(), std::vector<char>(text, text + length));
        // FindWindowA matches titles regardless of case: print the real one.
        char actual[512] = {};
        GetWindowTextA(box, actual, sizeof actual);
        std::printf("box=%d title=%s\n", boxes, actual);
        PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        // The same box must not be counted twice while it closes.
        for (int i = 0; i < 500 && IsWindow(box); ++i) Sleep(10);
    }
    std::fflush(stdout);
    return WaitExit(process, 0);
}

int Click(int argc, char** argv) {
    if (argc < 4) return 64;
    HWND window = WaitForVisibleWindow(argv[2]);
    if (window == nullptr) {
        std::printf("window=missing\n");
        return 3;
    }
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    std::printf("title=%s\n", text);
    for (const int id : {IDOK, IDCANCEL}) {
        char caption[256] = {};
        GetDlgItemTextA(window, id, caption, sizeof caption);
        std::printf("button%d=%s\n", id, caption);
    }
    std::fflush(stdout);
    if (argc >= 6) {
        Touch(argv[4]);
        WaitForFile(argv[5]);
    }
    PostMessageA(GetDlgItem(window, std::atoi(argv[3])), BM_CLICK, 0, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    const std::string command = argv[1];
    if (command == "run" && argc >= 4) {
        PROCESS_INFORMATION process{};
        if (!Start(argv[2], argv[3], argc >= 5 ? argv[4] : nullptr, &process)) return 97;
        return WaitExit(process);
    }
    if (command == "cancel") return Cancel(argc, argv);
    if (command == "box") return Box(argc, argv);
    if (command == "watch") return Watch(argc, argv);
    if (command == "click") return Click(argc, argv);
    if (command == "random" && argc >= 4) {
        std::vector<char> bytes(std::strtoul(argv[3], nullptr, 10));
        std::uint32_t state = 0x2545F491u;
        for (char& b : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            b = static_cast<char>(state >> 24);
        }
        return WriteAll(argv[2], bytes);
    }
    if (command == "truncate" && argc >= 5) {
        std::vector<char> bytes = ReadAll(argv[2]);
        bytes.resize(std::min<std::size_t>(bytes.size(), std::strtoul(argv[4], nullptr, 10)));
        return WriteAll(argv[3], bytes);
    }
    if (command == "damage" && argc >= 6) {
        std::vector<char> bytes = ReadAll(argv[2]);
        const std::size_t from = std::strtoul(argv[4], nullptr, 10);
        const std::size_t count = std::strtoul(argv[5], nullptr, 10);
        for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) bytes[i] = ~bytes[i];
        return WriteAll(argv[3], bytes);
    }
    return 64;
}
