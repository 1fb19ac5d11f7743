// The process entry of the launcher executables, in place of the MinGW
// runtime's start-up code, which they are linked without (-nostartfiles):
// that code sets up what the launcher never uses (argv and the environment
// copies, thread-local storage callbacks, relocations of data imported
// without declarations, which the link refuses, the x87 precision) and costs
// some 8 KB. What the launcher needs stays: the static constructors (walked
// here as the runtime's __main walks them), WinMain with the command line
// after the program name and the show state, and exit, which runs the
// functions registered with atexit and flushes the C streams. The system C
// library initialises itself when it is loaded.
#include "foundation/status.h"  // first: <windows.h> without the GetFreeSpace macro

#include <cstdlib>

// The lists the linker builds from the .ctors and .dtors sections: a first
// word of -1, the functions, a null end.
extern "C" void (*__CTOR_LIST__[])();
extern "C" void (*__DTOR_LIST__[])();

namespace {

void RunStaticDestructors() {
    for (int i = 1; __DTOR_LIST__[i] != nullptr; ++i) __DTOR_LIST__[i]();
}

// Last first, like the runtime's constructor pass; the destructors of the
// list run at exit (objects with destructors register theirs with atexit
// from their constructors).
void RunStaticConstructors() {
    int count = 0;
    while (__CTOR_LIST__[count + 1] != nullptr) ++count;
    for (int i = count; i >= 1; --i) __CTOR_LIST__[i]();
    std::atexit(RunStaticDestructors);
}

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
    RunStaticConstructors();
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    const int show =
        (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
    char* line = GetCommandLineA();
    std::exit(WinMain(GetModuleHandleA(nullptr), nullptr,
                      ArgumentsAfterProgramName(line != nullptr ? line : const_cast<char*>("")),
                      show));
}
