// Listing the product files that the reference engine installs: everything
// below the source folder (the launcher's temporary directory), recursively,
// except the engine library itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/status.h"

namespace zv::engine {

struct SourceEntry {
    std::string relative;  // path below the source folder, "\\"-separated
    bool is_directory = false;
    std::uint64_t size = 0;  // files only
    // Directories: every item below it is listed (nothing below it was left
    // out as the engine library or as a link).
    bool complete = true;
};

// Fills `entries` with every directory and file below `root`, each folder's
// names in case-insensitive order, a directory before its contents. The file
// that is `excluded` (compared by file identity, so other spellings of its
// path match too; empty: none) is left out. Reparse points (links) are not
// followed. S_OK, or the failing search's Win32 error as a status.
HResult ListSourceTree(const std::string& root, const std::string& excluded,
                       std::vector<SourceEntry>& entries);

}  // namespace zv::engine
