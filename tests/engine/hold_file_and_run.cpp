// hold_file_and_run FILE COMMAND: opens FILE without sharing (as a running
// program holds its own files), runs COMMAND while it is held, and exits with
// COMMAND's exit code (90 when FILE cannot be opened, 91 when COMMAND cannot
// be started).
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    HANDLE held = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 90;
    std::string command = argv[2];
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        CloseHandle(held);
        return 91;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 92;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(held);
    return static_cast<int>(code);
}
