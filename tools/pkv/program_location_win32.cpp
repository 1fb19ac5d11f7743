/*
 * Finds the program's folder by cutting the module's path at its last separator.
 */
#include <string>

#include "foundation/status.h"  // <windows.h>
#include "tools/pkv/program_location.h"

namespace zv::pkv {

std::string ProgramFolder() {
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was truncated, so it counts as unknown.
    if (length == 0 || length >= MAX_PATH) return {};
    std::string folder(path, length);
    const std::size_t cut = folder.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : folder.substr(0, cut);
}

}  // namespace zv::pkv
