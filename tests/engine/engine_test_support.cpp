/*
 * Gives engine tests their disk fixtures, a loaded copy of the engine library and a view of the
 * registry list of renames due at restart. The built library's full path is fixed during static
 * initialization, and LoadedEngine copies from it into a test's folder, loads the copy and asks
 * its factory for an engine. The rename helpers share one reader that turns the registry value
 * into a flat list of alternating sources and targets, which one helper filters and the other
 * writes back without the matching pairs. File helpers report failure through their result, while
 * the cleanup helpers ignore it.
 */
#include "tests/engine/engine_test_support.h"

#include <cstring>

namespace zv::test {
namespace {

constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kPendingValue = "PendingFileRenameOperations";

// The built library's full path, taken before any test changes the current
// directory (ZV_ENGINE_DLL is the build tree's path without a drive).
std::string FullPathNow(const char* path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
    // more is a failure too, and the path is then used as given.
    return length > 0 && length < MAX_PATH ? std::string(full, length) : std::string(path);
}
const std::string kBuiltEngine = FullPathNow(ZV_ENGINE_DLL);

// The multi-string as a list (empty strings kept: a deletion has an empty target).
std::vector<std::string> ReadPendingList() {
    std::vector<std::string> list;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return list;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, kPendingValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_MULTI_SZ && size > 0) {
        // The two spare zero bytes end the last string even if the stored value lacks its
        // terminators.
        std::vector<char> data(size + 2, 0);
        if (RegQueryValueExA(key, kPendingValue, nullptr, &type,
                             reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS) {
            // Pairs: source, target; the list ends with an extra zero.
            const char* p = data.data();
            const char* end = data.data() + size;
            // An empty string ends the list only where a source is due. For a\0\0b\0c\0\0 the list
            // becomes a, "", b, c: the first empty string arrives at size 1 and is kept as a
            // target, the next at size 4 stops the loop.
            while (p < end && !(p[0] == 0 && (list.size() % 2 == 0))) {
                list.emplace_back(p);
                p += list.back().size() + 1;
            }
        }
    }
    RegCloseKey(key);
    return list;
}

}  // namespace

std::string JoinPath(const std::string& a, const std::string& b) {
    return a + "\\" + b;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Empty content needs no write, since CREATE_ALWAYS has already truncated the file. A short
    // write counts as failure.
    const bool ok =
        bytes.empty() ||
        (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size());
    CloseHandle(file);
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char chunk[65536];
    DWORD read = 0;
    bool ok = true;
    // A successful read of zero bytes is the end of the file. A failed read also ends the loop but
    // leaves ok false, with the bytes read so far still in the output.
    while ((ok = ReadFile(file, chunk, sizeof chunk, &read, nullptr)) && read > 0)
        bytes.append(chunk, read);
    CloseHandle(file);
    return ok;
}

bool IsFolder(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Works depth first, because RemoveDirectoryA only removes an empty folder. A path that does not
// exist is harmless.
void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(path, "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string child = JoinPath(path, name);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // DeleteFileA refuses read-only files, so the attribute is cleared first.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search, &found));
        // The search handle must be closed before the folder is removed, as an open one can keep
        // it in place.
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

std::string MakeScratchFolder(const std::string& name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA's result ends in a backslash, so none is added. The process id keeps parallel
    // runs apart.
    std::string folder =
        std::string(temp) + "zveng-" + std::to_string(GetCurrentProcessId()) + "-" + name;
    RemoveTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

LoadedEngine::LoadedEngine(const std::string& folder) : path_(JoinPath(folder, "sete3260.dll")) {
    // A copy that is loaded already (by another LoadedEngine) is in use: keep it.
    if (!CopyFileA(kBuiltEngine.c_str(), path_.c_str(), FALSE) && !IsFile(path_)) return;
    library_ = LoadLibraryA(path_.c_str());
    if (!library_) return;
    factory_ = reinterpret_cast<SetupEngineFactory>(
        reinterpret_cast<void*>(GetProcAddress(library_, kSetupEngineFactoryName)));
    // The factory's result is not looked at: engine_ stays null unless the factory sets it, so
    // Get() tells whether loading worked.
    if (factory_) factory_(&engine_);
}

LoadedEngine::~LoadedEngine() {
    // The engine's code lives in the library, so it must be released before the library is
    // unloaded.
    ReleaseEngine();
    if (library_) FreeLibrary(library_);
}

std::uint32_t LoadedEngine::ReleaseEngine() {
    std::uint32_t count = 0;
    if (engine_) count = engine_->Release();
    // Clearing the pointer keeps the destructor from releasing a second time. A later call returns
    // 0.
    engine_ = nullptr;
    return count;
}

DataBuffer* TextBuffer(const std::string& text, bool with_zero) {
    return CreateDataBufferWith(text.c_str(),
                                static_cast<std::uint32_t>(text.size() + (with_zero ? 1 : 0)));
}

std::vector<std::string> PendingRenamesContaining(const std::string& part) {
    std::vector<std::string> found;
    const std::vector<std::string> list = ReadPendingList();
    // Steps by pairs and skips a last source without a target. A pending deletion shows as a
    // source followed by an arrow and nothing.
    for (std::size_t i = 0; i + 1 < list.size(); i += 2)
        if (list[i].find(part) != std::string::npos)
            found.push_back(list[i] + " -> " + list[i + 1]);
    return found;
}

void ForgetPendingRenames(const std::string& part) {
    const std::vector<std::string> list = ReadPendingList();
    std::string kept;
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
        if (list[i].find(part) != std::string::npos) continue;
        // The zeros are appended as single characters, since a "\0" literal would add nothing.
        kept += list[i] + '\0' + list[i + 1] + '\0';
    }
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    if (kept.empty()) {
        RegDeleteValueA(key, kPendingValue);
    } else {
        // The extra zero closes the multi-string: one deletion of a is stored as a\0\0\0, four
        // bytes.
        kept += '\0';
        RegSetValueExA(key, kPendingValue, 0, REG_MULTI_SZ,
                       reinterpret_cast<const BYTE*>(kept.data()), static_cast<DWORD>(kept.size()));
    }
    RegCloseKey(key);
}

}  // namespace zv::test
