// The archive's seam to the system's files: opening, creating and measuring
// files named by paths in the internal form ("\" between levels), and the
// packer's scratch file. One implementation per platform
// (native_file_posix.cpp, native_file_win32.cpp); on POSIX every "\" becomes
// "/" when a path is handed to the system, as the directory services do.
//
// Every function that returns a std::FILE* hands its ownership to the caller,
// who closes it with std::fclose; null means failure (errno tells why).
// Extraction writes its files through NewFileWriter.
#pragma once

#include <cstddef>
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

// A file that extraction writes, straight through the system's file calls:
// one call per piece written, no buffer of its own in between. Create makes
// the file only if nothing at all exists under path (no file, directory or
// link, not even a dangling one); the test and the creation are one step, so
// an existing file is never opened. The writer owns the open file; its
// destructor closes it (Close also says whether that went well). Not
// copyable.
class NewFileWriter {
  public:
    NewFileWriter() = default;
    ~NewFileWriter();
    NewFileWriter(const NewFileWriter&) = delete;
    NewFileWriter& operator=(const NewFileWriter&) = delete;

    // Closes a file still open, then creates path; false when it exists or
    // cannot be made (errno tells why), with nothing open.
    bool Create(const char* path);
    bool IsOpen() const { return open_; }
    // Writes all count bytes at the end of the file; false when they could
    // not all be written (or nothing is open).
    bool Write(const void* data, std::size_t count);
    // Closes the file; false when the system reports a failure. Nothing open:
    // true.
    bool Close();

  private:
    // The system's handle (Windows) or descriptor (POSIX) of the open file.
    std::intptr_t file_ = 0;
    bool open_ = false;
};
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
