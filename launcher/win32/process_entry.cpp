// The process entry of the launcher executables, in place of the MinGW
// runtime's start-up code, which they are linked without (-nostartfiles):
// that code sets up what the launcher never uses (argv and the environment
// copies, thread-local storage callbacks, relocations of data imported
// without declarations, which the link refuses, the x87 precision) and costs
// some 8 KB. What the launcher needs stays: the static constructors (through
// the runtime's __main), WinMain with the command line after the program
// name and the show state, and exit, which runs the functions registered
// with atexit and flushes the C streams. The system C library initialises
// itself when it is loaded.
#include "foundation/status.h"  // first: <windows.h> without the GetFreeSpace macro

#include <cstdlib>

extern "C" void __main();  // the runtime's constructor pass (once)

namespace {

// The command line after the program name and the blanks that follow it, as
// the runtime's start-up code passes it to WinMain (the name may be quoted).
char* ArgumentsAfterProgramName(char* line) {
    bool quoted = false;
    while (static_cast<unsigned char>(*line) > ' ' || (*line != '\0' && quoted)) {
        if (*line == '"') quoted = !quoted;
        ++line;
    }
    while (*line != '\0' && static_cast<unsigned char>(*line) <= ' ') ++line;
    return line;
}

}  // namespace

// The start-up code's atexit, which the functions that need a destructor
// registered at their first call use: the system C library's exit runs them.
extern "C" int __cdecl atexit(void (*function)()) {
    return _onexit(reinterpret_cast<_onexit_t>(function)) != nullptr ? 0 : -1;
}

// The system starts the process here with a stack aligned to 4 bytes only.
extern "C" __attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
    __main();
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    const int show =
        (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
    char* line = GetCommandLineA();
    std::exit(WinMain(GetModuleHandleA(nullptr), nullptr,
                      ArgumentsAfterProgramName(line != nullptr ? line : const_cast<char*>("")),
                      show));
}
