// The archive's seam to the system's files: opening, creating and measuring
// files named by paths in the internal form ("\" between levels), and the
// packer's scratch file. One implementation per platform
// (native_file_posix.cpp, native_file_win32.cpp); on POSIX every "\" becomes
// "/" when a path is handed to the system, as the directory services do.
//
// Every function that returns a std::FILE* hands its ownership to the caller,
// who closes it with std::fclose; null means failure (errno tells why).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "archive/entry_header.h"

namespace zv {

// What the packer records of a file, read from an open file.
struct FileStatus {
    std::uint16_t mode = 0;
    std::int16_t uid = 0;
    std::int16_t gid = 0;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    EntryKind kind = EntryKind::kRegular;
};

// Closes a file stream when its holder goes.
struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens an existing file for binary reading.
std::FILE* OpenFileForReading(const char* path);
// Creates (or truncates) a file for binary writing.
std::FILE* CreateFileForWriting(const char* path);
// Creates a file for binary writing only if nothing at all exists under path
// (no file, directory or link, not even a dangling one); the test and the
// creation are one step, so an existing file is never opened.
std::FILE* CreateNewFile(const char* path);
// True when anything exists under path.
bool PathExists(const char* path);
// Deletes a file; true when it is gone.
bool DeleteFileAt(const char* path);

// Creates an empty file for binary reading and writing in the system's
// temporary directory, with exclusive creation under a name nobody chose in
// advance. The file disappears when it is closed (on POSIX its name is
// removed at once), on every path, so callers never delete it. name (may be
// null) receives the name tried, for a message when the creation fails.
std::FILE* CreateScratchFile(std::string* name);

// Mode, owner, group, size, modification time and kind of an open file.
bool ReadFileStatus(std::FILE* file, FileStatus* status);

}  // namespace zv
