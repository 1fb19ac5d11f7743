// Internal seam between the portable Directory logic (platform/directory.cpp)
// and its backends (platform/win32/directory.cpp, platform/posix/directory.cpp):
// the raw directory search and the three sources of a temporary root. Not for
// use outside platform/.
#pragma once

#include <cstdint>

#include "foundation/ref_string.h"

namespace zv::native {

// Buffer for the full paths that Remove(1) walks: MAX_PATH on Windows,
// PATH_MAX on POSIX.
#if defined(_WIN32)
inline constexpr std::uint32_t kWalkBufferSize = 260;
#else
inline constexpr std::uint32_t kWalkBufferSize = 4096;
#endif

inline constexpr std::intptr_t kNoSearch = -1;

// One entry found by a search: its name (no directory) and whether it is a
// directory. "." and ".." are passed on as the system reports them.
struct FoundEntry {
    char name[512];
    bool directory;
};

// Starts a search for text (directory, "\", pattern) and reads its first
// entry. On success stores the open search in *search and returns true; on
// failure *search stays kNoSearch.
bool OpenSearch(const char* text, std::intptr_t* search, FoundEntry* entry);
// Reads the next entry; false when none is left.
bool NextInSearch(std::intptr_t search, FoundEntry* entry);
// Closes an open search (kNoSearch: nothing).
void CloseSearch(std::intptr_t search);

// The value of the TEMP environment variable, in the internal form; false
// when it is not set.
bool ReadTempVariable(RefString* value);
// The full file name of module, in the internal form; false on failure.
bool ReadModuleFileName(void* module, RefString* file);
// The last-resort root: the Windows directory, or "\tmp" on POSIX.
bool ReadSystemDirectory(RefString* directory);

}  // namespace zv::native
