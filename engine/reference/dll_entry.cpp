// The library's entry, in place of the MinGW runtime's DLL start-up code,
// which sete3260.dll is linked without (-nostartfiles): that code brings
// thread-local storage callbacks, the relocation pass for data imported
// without declarations (the link refuses such imports), the runtime's
// section walk and an exit table of its own, some 9 KB that the engine never
// uses. What the engine needs stays: its static constructors run when the
// library is loaded (walked here as the runtime's __main walks them), and the
// destructors and other exit functions they register run, last first, when it
// is unloaded, before the launcher's FreeLibrary returns. The system C library
// initialises itself when it is loaded.
#include "foundation/status.h"  // first: <windows.h> without the GetFreeSpace macro

// The lists the linker builds from the .ctors and .dtors sections: a first
// word of -1, the functions, a null end.
extern "C" void (*__CTOR_LIST__[])();
extern "C" void (*__DTOR_LIST__[])();

namespace {

// The library registers one exit function per static object with a
// destructor (one now); room for many more.
constexpr int kExitSlots = 32;
void (*exitFunctions[kExitSlots])();
int exitCount = 0;

void RunExitFunctions() {
    while (exitCount > 0) exitFunctions[--exitCount]();
}

void RunStaticDestructors() {
    for (int i = 1; __DTOR_LIST__[i] != nullptr; ++i) __DTOR_LIST__[i]();
}

}  // namespace

// atexit inside a DLL means "when the library is unloaded": the system C
// library's own would run the function at process exit, after the code is gone.
extern "C" int __cdecl atexit(void (*function)()) {
    if (exitCount == kExitSlots) return -1;
    exitFunctions[exitCount++] = function;
    return 0;
}

// The system calls this with a stack aligned to 4 bytes only.
extern "C" __attribute__((force_align_arg_pointer)) BOOL WINAPI DllMainCRTStartup(HINSTANCE,
                                                                                  DWORD reason,
                                                                                  LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Last first, like the runtime's constructor pass.
        int count = 0;
        while (__CTOR_LIST__[count + 1] != nullptr) ++count;
        for (int i = count; i >= 1; --i) __CTOR_LIST__[i]();
        atexit(RunStaticDestructors);
    }
    if (reason == DLL_PROCESS_DETACH) RunExitFunctions();
    return TRUE;
}
