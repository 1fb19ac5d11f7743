/*
 * Loads a DLL by a full path built from the system folder.
 */
#include "engine/reference/system_library.h"

namespace zv::engine {

SystemLibrary::SystemLibrary(const char* file_name) {
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    // The 1 is the separator; >= leaves room for the final zero byte.
    if (length == 0 || length >= MAX_PATH || length + 1 + lstrlenA(file_name) >= MAX_PATH) return;
    path[length] = '\\';
    lstrcpyA(path + length + 1, file_name);
    module_ = LoadLibraryA(path);
}

void SystemLibrary::Reset() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
}

}  // namespace zv::engine
