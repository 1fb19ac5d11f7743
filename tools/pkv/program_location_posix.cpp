/*
 * Finds the program's folder by resolving the /proc/self/exe link, and returns an empty string if
 * that fails.
 */
#include <filesystem>
#include <system_error>

#include "tools/pkv/program_location.h"

namespace zv::pkv {

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path().string();
}

}  // namespace zv::pkv
