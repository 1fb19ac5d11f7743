// Directory on POSIX: the same answers as the Win32 backend, with "\" paths
// translated at the boundary, Windows wildcards matched here, the root "\" in
// the part of a drive root and statvfs for free space.
#include "platform/directory.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/directory_native.h"
#include "platform/path_text.h"
#include "platform/posix/native_path.h"
#include "platform/posix/wildcard.h"

namespace zv {
namespace native {
namespace {

// A search reads the matching names when it starts and classifies each one
// when it is reached, so entries removed meanwhile are simply left out.
struct PosixSearch {
    std::string directory;  // native, ending with "/"
    std::vector<std::string> names;
    std::size_t next = 0;
};

PosixSearch* AsSearch(std::intptr_t search) {
    return reinterpret_cast<PosixSearch*>(search);
}

class DirectoryStream {
  public:
    explicit DirectoryStream(const char* path) : stream_(opendir(path)) {}
    ~DirectoryStream() {
        if (stream_ != nullptr) closedir(stream_);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    DIR* Get() const { return stream_; }

  private:
    DIR* stream_;
};

bool ReadNext(PosixSearch* search, FoundEntry* entry) {
    while (search->next < search->names.size()) {
        const std::string& name = search->names[search->next++];
        struct stat status;
        if (name.size() >= sizeof entry->name) continue;
        if (lstat((search->directory + name).c_str(), &status) != 0) continue;  // gone
        std::memcpy(entry->name, name.c_str(), name.size() + 1);
        entry->directory = S_ISDIR(status.st_mode);  // a link is never followed
        return true;
    }
    return false;
}

}  // namespace

bool OpenSearch(const char* text, std::intptr_t* search, FoundEntry* entry) {
    *search = kNoSearch;
    const std::string native = posix::ToNativePath(text);
    const std::size_t slash = native.rfind('/');
    const std::string pattern = slash == std::string::npos ? native : native.substr(slash + 1);
    if (pattern.empty()) return false;  // "dir\" names no entry, as on Windows
    auto state = std::make_unique<PosixSearch>();
    state->directory = slash == std::string::npos ? "./" : native.substr(0, slash + 1);

    DirectoryStream stream(state->directory.c_str());
    if (stream.Get() == nullptr) return false;
    while (const dirent* item = readdir(stream.Get())) {
        if (posix::MatchesWildcard(pattern.c_str(), item->d_name)) {
            state->names.emplace_back(item->d_name);
        }
    }
    if (!ReadNext(state.get(), entry)) return false;
    *search = reinterpret_cast<std::intptr_t>(state.release());
    return true;
}

bool NextInSearch(std::intptr_t search, FoundEntry* entry) {
    return search != kNoSearch && ReadNext(AsSearch(search), entry);
}

void CloseSearch(std::intptr_t search) {
    if (search != kNoSearch) delete AsSearch(search);
}

bool ReadTempVariable(RefString* value) {
    const char* text = std::getenv("TEMP");
    if (text == nullptr) return false;
    *value = posix::ToInternalPath(text);
    return true;
}

bool ReadModuleFileName(void* /*module*/, RefString* file) {
    // Any module stands for the running program.
    char text[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", text, PATH_MAX);
    if (length <= 0) return false;
    text[length] = '\0';
    *file = posix::ToInternalPath(text);
    return true;
}

bool ReadSystemDirectory(RefString* directory) {
    *directory = "\\tmp";
    return true;
}

}  // namespace native

namespace {

bool IsAccessFailure(int error) {
    // EISDIR: Windows refuses to delete a directory as a file with "access denied".
    return error == EACCES || error == EPERM || error == EBUSY || error == EROFS || error == EISDIR;
}

bool IsRoot(const char* p) {
    if (*p == '\0') return false;
    for (; *p != '\0'; ++p) {
        if (!posix::IsSeparator(*p)) return false;
    }
    return true;
}

}  // namespace

int Directory::Create() {
    mkdir(posix::ToNativePath(path_.CStr()).c_str(), 0777);
    return Exists();
}

int Directory::CreatePrivate() {
    // Only a directory made by this very call is ours.
    if (mkdir(posix::ToNativePath(path_.CStr()).c_str(), 0700) != 0) return 0;
    return Exists();
}

int Directory::Exists() {
    const char* p = path_.CStr();
    if (path_.Length() == 0 || p[0] == '.') return 0;
    if (IsRoot(p)) return 1;
    // As a Windows search does, a trailing separator names no entry.
    if (EndsWithBackslash(p) || p[path_.Length() - 1] == '/') return 0;
    struct stat status;
    if (stat(posix::ToNativePath(p).c_str(), &status) != 0) return 0;
    return S_ISDIR(status.st_mode) ? 1 : 0;
}

int Directory::RemoveFile(const char* name) {
    if (name == nullptr) return 0;
    const RefString full = posix::IsSeparator(name[0]) ? RefString(name) : JoinPath(path_, name);
    // Deleting needs no write permission on the file itself, so a read-only
    // file goes without clearing anything.
    if (unlink(posix::ToNativePath(full.CStr()).c_str()) == 0) return 1;
    return IsAccessFailure(errno) ? 0 : 1;
}

int Directory::GetCurrent() {
    char text[PATH_MAX + 1];
    if (getcwd(text, sizeof text) == nullptr) return 0;
    path_ = posix::ToInternalPath(text);
    return 1;
}

int Directory::SetCurrent() {
    if (path_.Length() == 0) return 0;
    return chdir(posix::ToNativePath(path_.CStr()).c_str()) == 0 ? 1 : 0;
}

int Directory::IsRemovableDrive() {
    return 0;
}

int Directory::HasFreeSpace() {
    if (Exists() == 0) return 0;
    if (!posix::IsSeparator(path_.CStr()[0]))
        return 0;  // a drive is named only by an absolute path
    struct statvfs status;
    if (statvfs(posix::ToNativePath(path_.CStr()).c_str(), &status) != 0) return 0;
    return status.f_bavail != 0 ? 1 : 0;
}

HResult Directory::MoveOver(const char* source, const char* destination) {
    if (source == nullptr || destination == nullptr) return E_FAIL;
    const std::string from = posix::ToNativePath(source);
    const std::string to = posix::ToNativePath(destination);
    struct stat status;
    const bool readOnly = lstat(to.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                          (status.st_mode & S_IWUSR) == 0;
    if (unlink(to.c_str()) != 0 && errno != ENOENT && IsAccessFailure(errno)) return E_FAIL;
    if (rename(from.c_str(), to.c_str()) != 0) return E_FAIL;
    // The replacement is read-only like the file it replaced.
    if (readOnly && stat(to.c_str(), &status) == 0) {
        chmod(to.c_str(),
              status.st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH) & 07777);
    }
    return S_OK;
}

int Directory::RemoveEmpty() {
    CloseSearch();
    if (path_.Length() == 0) return 0;
    return rmdir(posix::ToNativePath(path_.CStr()).c_str()) == 0 ? 1 : 0;
}

}  // namespace zv
