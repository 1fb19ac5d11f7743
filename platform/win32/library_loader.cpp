// Library loading on Win32. A library named by its full path is loaded so
// that its dependencies come from its own folder and the system directory
// only; the program's folder (often a downloads folder where anyone may drop
// a DLL) and the current directory are not searched.
#include "platform/library_loader.h"

#include <windows.h>

#include "platform/dll_access.h"

// Older SDK headers lack the search flags (Windows 8, or Windows 7 with
// KB2533623).
#if !defined(LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR)
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#endif
#if !defined(LOAD_LIBRARY_SEARCH_SYSTEM32)
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace zv {
namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// kernel32 exports SetDefaultDllDirectories exactly where LoadLibraryExA
// understands the LOAD_LIBRARY_SEARCH_* flags.
SetDefaultDllDirectoriesFunction FindSetDefaultDllDirectories() {
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return nullptr;
    const FARPROC proc = GetProcAddress(kernel, "SetDefaultDllDirectories");
    // Through the generic function pointer type, which GCC lets pass unwarned.
    return reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(proc));
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// "X:\..." or "\\server\...": the forms LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR takes.
bool IsFullPath(const char* name) {
    if (IsAsciiLetter(name[0]) && name[1] == ':' && IsSeparator(name[2])) return true;
    return IsSeparator(name[0]) && IsSeparator(name[1]);
}

}  // namespace

int RestrictLibrarySearchToSystem() {
    const SetDefaultDllDirectoriesFunction restrict = FindSetDefaultDllDirectories();
    if (restrict == nullptr) return 0;
    return restrict(LOAD_LIBRARY_SEARCH_SYSTEM32) ? 1 : 0;
}

namespace native {

void* OpenLibrary(const char* fullName) {
    if (IsFullPath(fullName) && FindSetDefaultDllDirectories() != nullptr) {
        const HMODULE module = LoadLibraryExA(
            fullName, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        // Only a system that turns the flags down gets the plain call; any
        // other failure stands, or the old search order would come back.
        if (module != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) return module;
    }
    return LoadLibraryExA(fullName, nullptr, 0);  // LoadLibraryA, one import less
}

void* FindSymbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool CloseLibrary(void* module) {
    return FreeLibrary(static_cast<HMODULE>(module)) != FALSE;
}

}  // namespace native
}  // namespace zv
