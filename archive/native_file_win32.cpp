// Win32 files for the archive: internal paths are the system's own.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "archive/native_file.h"

namespace zv {
namespace {

EntryKind KindOf(unsigned mode) {
    switch (mode & _S_IFMT) {
        case _S_IFREG:
            return EntryKind::kRegular;
        case _S_IFDIR:
            return EntryKind::kDirectory;
        case _S_IFCHR:
            return EntryKind::kCharacterDevice;
        default:
            return EntryKind::kOther;
    }
}

// Turns an open handle into a stream; closes the handle on failure.
std::FILE* StreamFromHandle(HANDLE handle, int flags, const char* mode) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, mode);
    if (!file) _close(fd);
    return file;
}

}  // namespace

std::FILE* OpenFileForReading(const char* path) {
    return std::fopen(path, "rb");
}

std::FILE* CreateFileForWriting(const char* path) {
    return std::fopen(path, "wb");
}

NewFileWriter::~NewFileWriter() {
    Close();
}

bool NewFileWriter::Create(const char* path) {
    Close();
    HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EACCES;
        return false;
    }
    file_ = reinterpret_cast<std::intptr_t>(handle);
    open_ = true;
    return true;
}

bool NewFileWriter::Write(const void* data, std::size_t count) {
    if (!open_) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const DWORD piece = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(file_), bytes, piece, &written, nullptr) ||
            written == 0)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}

bool NewFileWriter::Close() {
    if (!open_) return true;
    open_ = false;
    return CloseHandle(reinterpret_cast<HANDLE>(file_)) != 0;
}

bool PathExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool DeleteFileAt(const char* path) {
    return DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

std::FILE* CreateScratchFile(std::string* tried) {
    char directory[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof directory, directory);
    if (length == 0 || length >= sizeof directory) {
        if (tried) *tried = "%TEMP%\\zvpack-*.tmp";
        return nullptr;
    }
    // CREATE_NEW makes the creation exclusive; the name only has to be new.
    static LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[MAX_PATH + 32];
        wsprintfA(name, "%szvpack-%lx-%lx-%lx.tmp", directory, GetCurrentProcessId(),
                  GetTickCount(), static_cast<unsigned long>(InterlockedIncrement(&counter)));
        if (tried) *tried = name;
        HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return StreamFromHandle(handle, _O_RDWR | _O_BINARY, "w+b");
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    errno = EACCES;
    return nullptr;
}

bool ReadFileStatus(std::FILE* file, FileStatus* status) {
    struct _stat64 info;
    if (!file || _fstat64(_fileno(file), &info) != 0) return false;
    status->mode = static_cast<std::uint16_t>(info.st_mode);
    status->uid = static_cast<std::int16_t>(info.st_uid);
    status->gid = static_cast<std::int16_t>(info.st_gid);
    status->size = static_cast<std::uint64_t>(info.st_size);
    status->mtime = static_cast<std::int64_t>(info.st_mtime);
    status->kind = KindOf(info.st_mode);
    return true;
}

}  // namespace zv
