// POSIX files for the archive: internal "\" paths become "/" paths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "archive/native_file.h"

namespace zv {
namespace {

std::string SystemPath(const char* path) {
    std::string text = path ? path : "";
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

EntryKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::kRegular;
    if (S_ISDIR(mode)) return EntryKind::kDirectory;
    if (S_ISCHR(mode)) return EntryKind::kCharacterDevice;
    return EntryKind::kOther;
}

}  // namespace

std::FILE* OpenFileForReading(const char* path) {
    return std::fopen(SystemPath(path).c_str(), "rb");
}

std::FILE* CreateFileForWriting(const char* path) {
    return std::fopen(SystemPath(path).c_str(), "wb");
}

NewFileWriter::~NewFileWriter() {
    Close();
}

bool NewFileWriter::Create(const char* path) {
    Close();
    // O_EXCL also refuses a symbolic link, dangling or not.
    int fd = ::open(SystemPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    file_ = fd;
    open_ = true;
    return true;
}

bool NewFileWriter::Write(const void* data, std::size_t count) {
    if (!open_) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t written = ::write(static_cast<int>(file_), bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool NewFileWriter::Close() {
    if (!open_) return true;
    open_ = false;
    return ::close(static_cast<int>(file_)) == 0;
}

bool PathExists(const char* path) {
    struct stat info;
    return ::lstat(SystemPath(path).c_str(), &info) == 0;
}

bool DeleteFileAt(const char* path) {
    return ::unlink(SystemPath(path).c_str()) == 0 || errno == ENOENT;
}

std::FILE* CreateScratchFile(std::string* tried) {
    const char* directory = std::getenv("TMPDIR");
    if (!directory || !*directory) directory = "/tmp";
    std::string name = std::string(directory) + "/zvpack-XXXXXX";
    if (tried) *tried = name;
    int fd = ::mkstemp(name.data());
    if (fd < 0) return nullptr;
    ::unlink(name.c_str());
    std::FILE* file = ::fdopen(fd, "w+b");
    if (!file) {
        int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

bool ReadFileStatus(std::FILE* file, FileStatus* status) {
    struct stat info;
    if (!file || ::fstat(::fileno(file), &info) != 0) return false;
    status->mode = static_cast<std::uint16_t>(info.st_mode);
    status->uid = static_cast<std::int16_t>(info.st_uid);
    status->gid = static_cast<std::int16_t>(info.st_gid);
    status->size = static_cast<std::uint64_t>(info.st_size);
    status->mtime = static_cast<std::int64_t>(info.st_mtime);
    status->kind = KindOf(info.st_mode);
    return true;
}

}  // namespace zv
