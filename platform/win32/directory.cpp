// Directory on Win32: the directory search (FindFirstFileA and friends),
// drive types and free clusters, directory and file calls, the current
// directory, and the sources of a temporary root (TEMP, the module's file,
// the Windows directory).
#include "platform/directory.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "foundation/dbcs.h"
#include "platform/directory_native.h"
#include "platform/path_text.h"

namespace zv {
namespace native {
namespace {

HANDLE AsHandle(std::intptr_t search) {
    return reinterpret_cast<HANDLE>(search);
}

// When the field holds no zero byte, length is its full size and the terminator lands one past
// that, so entry->name must be one byte longer than cFileName.
void CopyEntry(const WIN32_FIND_DATAA& data, FoundEntry* entry) {
    // Bounded by the field (memchr: the runtime's strnlen is an extra object
    // in every launcher).
    const void* end = std::memchr(data.cFileName, '\0', sizeof data.cFileName);
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - data.cFileName)
                       : sizeof data.cFileName;
    std::memcpy(entry->name, data.cFileName, length);
    entry->name[length] = '\0';
    entry->directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool OpenSearch(const char* text, std::intptr_t* search, FoundEntry* entry) {
    WIN32_FIND_DATAA data;
    // Opening a search already yields its first match, so the caller uses entry before it calls
    // NextInSearch. On failure *search becomes kNoSearch, which NextInSearch and CloseSearch both
    // accept as nothing to do.
    const HANDLE handle = FindFirstFileA(text, &data);
    if (handle == INVALID_HANDLE_VALUE) {
        *search = kNoSearch;
        return false;
    }
    *search = reinterpret_cast<std::intptr_t>(handle);
    CopyEntry(data, entry);
    return true;
}

bool NextInSearch(std::intptr_t search, FoundEntry* entry) {
    WIN32_FIND_DATAA data;
    // The end of the matches and a failed call both give false, with entry left as it was.
    if (search == kNoSearch || !FindNextFileA(AsHandle(search), &data)) return false;
    CopyEntry(data, entry);
    return true;
}

void CloseSearch(std::intptr_t search) {
    // A search handle must be released with FindClose; CloseHandle is not meant for it.
    if (search != kNoSearch) FindClose(AsHandle(search));
}

bool ReadTempVariable(RefString* value) {
    // Without a buffer the call returns the size including the terminator, or 0 for an unset
    // variable. "C:\T" gives 5 here and 4 from the second call, which leaves the terminator out.
    const DWORD needed = GetEnvironmentVariableA("TEMP", nullptr, 0);
    if (needed == 0) return false;
    std::vector<char> text(needed + 1);
    const DWORD length = GetEnvironmentVariableA("TEMP", text.data(), needed + 1);
    // A length above needed means the variable grew between the two calls and was not copied. An
    // empty value gives 0 and counts as unset.
    if (length == 0 || length > needed) return false;
    *value = text.data();
    return true;
}

bool ReadModuleFileName(void* module, RefString* file) {
    char text[MAX_PATH + 1];
    // A null module stands for the program's own executable.
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(module), text, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;  // none, or cut short
    text[length] = '\0';
    *file = text;
    return true;
}

bool ReadSystemDirectory(RefString* directory) {
    char text[MAX_PATH + 1];
    // This is the Windows directory itself, not its system subdirectory. When the buffer is too
    // small the call returns the size it needs, which the test below rejects.
    const UINT length = GetWindowsDirectoryA(text, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    *directory = text;
    return true;
}

}  // namespace native

namespace {

// Separates a file that is still in place from other errors, such as a missing file, after which
// RemoveFile and MoveOver carry on as if the delete had worked.
bool IsAccessFailure(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void ClearReadOnly(const char* file) {
    const DWORD attributes = GetFileAttributesA(file);
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass for read-only, so it is ruled out
    // first. Failures are ignored here; the caller's delete shows the outcome.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesA(file, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
}

}  // namespace

int Directory::Create() {
    // The result is ignored because the call also fails for a directory that is already there;
    // Exists decides, giving 1 for that and 0 when a file has the name.
    CreateDirectoryA(path_.CStr(), nullptr);
    return Exists();
}

int Directory::Exists() {
    const char* p = path_.CStr();
    if (path_.Length() == 0 || p[0] == '.') return 0;
    // A search cannot find a drive root such as "C:\", so roots are answered by drive type
    // instead.
    if (path_.Length() == 3 && IsAsciiLetter(p[0]) && p[1] == ':' && p[2] == '\\') {
        switch (GetDriveTypeA(p)) {
            case DRIVE_REMOVABLE:
            case DRIVE_FIXED:
            case DRIVE_REMOTE:
            case DRIVE_RAMDISK:
                return 1;
            default:
                return 0;  // CD-ROM, unknown, no such drive
        }
    }
    WIN32_FIND_DATAA data;
    const HANDLE handle = FindFirstFileA(p, &data);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    FindClose(handle);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
}

int Directory::RemoveFile(const char* name) {
    if (name == nullptr) return 0;
    // A name such as "C:\a.txt" is used as it stands; "a.txt" is joined to path_. The length test
    // comes first so that name[1] is not read past the end of an empty name.
    const RefString full =
        std::strlen(name) > 1 && name[1] == ':' ? RefString(name) : JoinPath(path_, name);
    ClearReadOnly(full.CStr());
    if (DeleteFileA(full.CStr())) return 1;
    // A file that was not there counts as removed.
    return IsAccessFailure(GetLastError()) ? 0 : 1;
}

int Directory::GetCurrent() {
    char text[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryA(sizeof text, text);
    if (length == 0 || length >= sizeof text) return 0;  // failed, or would not fit
    path_ = text;
    return 1;
}

int Directory::SetCurrent() {
    return SetCurrentDirectoryA(path_.CStr()) ? 1 : 0;
}

int Directory::IsRemovableDrive() {
    const char* p = path_.CStr();
    if (path_.Length() < 2 || p[1] != ':') return 0;
    // GetDriveTypeA answers for a root only; a longer path would read as
    // "no root directory".
    const char root[4] = {p[0], ':', '\\', '\0'};
    const UINT type = GetDriveTypeA(root);
    // CD-ROM drives count as removable here, although Exists answers 0 for their roots.
    return type == DRIVE_CDROM || type == DRIVE_REMOVABLE ? 1 : 0;
}

int Directory::HasFreeSpace() {
    if (Exists() == 0) return 0;
    const char* p = path_.CStr();
    const char* colon = DbcsFindString(p, ":\\");
    if (colon == nullptr) return 0;  // no drive letter, e.g. a network share
    // The 2 takes in the colon and the backslash: in "C:\data" the colon is at index 1, so 3
    // characters are kept, "C:\".
    const RefString root = path_.Head(static_cast<int>(colon - p) + 2);
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpaceA(root.CStr(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                           &totalClusters)) {
        return 0;
    }
    // One free cluster is enough; the other figures are only there because the call fills them.
    return freeClusters != 0 ? 1 : 0;
}

HResult Directory::MoveOver(const char* source, const char* destination) {
    if (source == nullptr || destination == nullptr) return E_FAIL;
    // MoveFileA does not replace an existing file, so the destination is deleted first. A missing
    // destination is no access failure and goes straight to the move.
    if (DeleteFileA(destination) || !IsAccessFailure(GetLastError())) {
        return MoveFileA(source, destination) ? S_OK : E_FAIL;
    }
    // A read-only destination: replace it and keep the replacement read-only.
    ClearReadOnly(destination);
    if (!DeleteFileA(destination) && IsAccessFailure(GetLastError())) return E_FAIL;
    if (!MoveFileA(source, destination)) return E_FAIL;
    // Attributes are read again from the moved file, so it keeps its own and only gains the
    // read-only bit.
    const DWORD attributes = GetFileAttributesA(destination);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesA(destination, attributes | FILE_ATTRIBUTE_READONLY);
    }
    return S_OK;
}

int Directory::RemoveEmpty() {
    // An open search handle can keep the system from removing the directory, so the search is
    // closed first.
    CloseSearch();
    return RemoveDirectoryA(path_.CStr()) ? 1 : 0;
}

}  // namespace zv
