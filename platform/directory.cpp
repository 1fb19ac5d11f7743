// The portable half of Directory: path storage, the temporary-root choice,
// recursive removal and the enumeration rules (full paths, skipped entries).
// The system calls behind them live in the win32/ and posix/ backends.
#include "platform/directory.h"

#include <cstring>
#include <vector>

#include "foundation/dbcs.h"
#include "platform/directory_native.h"
#include "platform/path_text.h"

namespace zv {
namespace {

bool IsDotName(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Writes path\name into buffer when it fits, with its terminator, in the low
// 16 bits of size.
bool WriteEntryPath(const RefString& path, const char* name, char* buffer, std::uint32_t size) {
    const std::size_t limit = size & 0xFFFFu;
    const std::size_t pathLength = static_cast<std::size_t>(path.Length());
    const std::size_t nameLength = std::strlen(name);
    if (buffer == nullptr || pathLength + nameLength + 1 >= limit) return false;
    std::memcpy(buffer, path.CStr(), pathLength);
    std::size_t at = pathLength;
    if (!EndsWithBackslash(path.CStr())) buffer[at++] = '\\';
    std::memcpy(buffer + at, name, nameLength + 1);
    return true;
}

// From entry on, the first entry of the search that is reported: "." and ".."
// and entries whose full path does not fit are stepped over, so the caller
// never gets a stale or cut name.
int DeliverEntry(const RefString& path, std::intptr_t search, native::FoundEntry* entry,
                 char* buffer, std::uint32_t size) {
    for (;;) {
        if (!IsDotName(entry->name) && WriteEntryPath(path, entry->name, buffer, size)) {
            return entry->directory ? kEntryDirectory : kEntryFile;
        }
        if (!native::NextInSearch(search, entry)) return kEntryNoMore;
    }
}

}  // namespace

Directory::Directory() : search_(native::kNoSearch) {}

Directory::~Directory() {
    CloseSearch();
}

void Directory::CloseSearch() {
    native::CloseSearch(search_);
    search_ = native::kNoSearch;
}

void Directory::SetPath(const char* text) {
    path_ = text;
    const char* p = path_.CStr();
    const int length = path_.Length();
    if (length == 2 && p[1] == ':') {
        path_.Append("\\");
    } else if (length > 3 && EndsWithBackslash(p)) {
        const char* last = DbcsPrev(p, p + length);
        path_ = path_.Head(static_cast<int>(last - p));
    }
}

int Directory::SelectTempRoot(void* module, const char* name) {
    bool found = false;

    // TEMP as it stands: a value ending with "\" fails the existence test.
    RefString temp;
    if (native::ReadTempVariable(&temp)) {
        path_ = temp;
        found = HasFreeSpace() == 1;
        if (!found) path_.Clear();
    }

    // The folder of the module's file. SetPath keeps the backslash of a drive
    // root, which a bare "C:" would lose.
    RefString file;
    if (!found && module != nullptr && native::ReadModuleFileName(module, &file)) {
        const int cut = file.FindLast('\\');
        SetPath(cut < 0 ? "" : file.Head(cut).CStr());
        found = HasFreeSpace() == 1;
        if (!found) path_.Clear();
    }

    RefString system;
    if (!found) {
        if (native::ReadSystemDirectory(&system)) {
            SetPath(system.CStr());
            found = HasFreeSpace() == 1;
        }
        if (!found) {
            path_.Clear();
            return 0;
        }
    }

    if (name != nullptr && *name != '\0') path_ = JoinPath(path_, name);
    return 1;
}

int Directory::Remove(int recursive) {
    if (Exists() == 0) return 1;
    if (recursive != 0) {
        // On the heap: a deep tree nests one frame per level.
        std::vector<char> walk(native::kWalkBufferSize);
        char* buffer = walk.data();
        const std::uint32_t size = native::kWalkBufferSize;
        // Entries are removed through names relative to this path, so a
        // relative path works as well as an absolute one.
        const std::size_t nameOffset =
            static_cast<std::size_t>(path_.Length()) + (EndsWithBackslash(path_.CStr()) ? 0 : 1);
        for (int kind = FindFirst("*", buffer, size); kind != kEntryNoMore;
             kind = FindNext(buffer, size)) {
            if (kind == kEntryFile) {
                RemoveFile(buffer + nameOffset);
            } else {
                Directory child;
                child.SetPath(buffer);
                child.Remove(1);
            }
        }
    }
    return RemoveEmpty();
}

int Directory::FindFirst(const char* pattern, char* buffer, std::uint32_t size) {
    const RefString text = JoinPath(path_, pattern != nullptr ? pattern : "");
    CloseSearch();
    native::FoundEntry entry;
    if (!native::OpenSearch(text.CStr(), &search_, &entry)) return kEntryNoMore;
    return DeliverEntry(path_, search_, &entry, buffer, size);
}

int Directory::FindNext(char* buffer, std::uint32_t size) {
    if (search_ == native::kNoSearch) return kEntryNoMore;
    native::FoundEntry entry;
    if (!native::NextInSearch(search_, &entry)) return kEntryNoMore;
    return DeliverEntry(path_, search_, &entry, buffer, size);
}

}  // namespace zv
