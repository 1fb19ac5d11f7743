#include "archive/tree_walk.h"

#include <cstring>

#include "foundation/dbcs.h"
#include "platform/directory.h"
#include "platform/path_text.h"

namespace zv {
namespace {

// Room for a full path: more than MAX_PATH, so that a deep tree below a long
// current directory is not cut short on systems whose paths may be longer.
constexpr std::uint32_t kPathBufferSize = 1024;

}  // namespace

void SplitItem(const char* item, RefString* parent, RefString* pattern) {
    const char* text = item ? item : "";
    const char* last = DbcsFindLastChar(text, '\\');
    if (!last) {
        *parent = RefString();
        *pattern = RefString(text);
        return;
    }
    RefString whole(text);
    int split = static_cast<int>(last - text);
    *parent = whole.Head(split);
    *pattern = whole.Substring(split + 1, whole.Length() - split - 1);
}

HResult WalkTree(const RefString& directory, const RefString& pattern, TreeWalkVisitor& visitor) {
    Directory search;
    search.SetPath(directory);
    std::size_t cut = 0;
    if (!search.Exists()) {
        Directory current;
        if (!current.GetCurrent()) return E_FAIL;
        RefString base = current.Path();
        // At a root ("C:\", or "\" on POSIX) the separator is already there.
        bool rooted = EndsWithBackslash(base);
        cut = static_cast<std::size_t>(base.Length()) + (rooted ? 0 : 1);
        search.SetPath(directory.IsEmpty() ? base : JoinPath(base, directory));
    }
    char buffer[kPathBufferSize + 1];
    for (int kind = search.FindFirst(pattern, buffer, kPathBufferSize); kind != kEntryNoMore;
         kind = search.FindNext(buffer, kPathBufferSize)) {
        if (std::strlen(buffer) <= cut) continue;
        const char* reported = buffer + cut;
        HResult status = S_OK;
        if (kind == kEntryDirectory) {
            RefString path(reported);
            status = visitor.OnDirectory(path);
            if (!Failed(status)) status = WalkTree(path, "*.*", visitor);
        } else {
            RefString file, name;
            SplitItem(reported, &file, &name);
            status = visitor.OnFile(file, name);
        }
        if (Failed(status)) return status;
    }
    return S_OK;
}

}  // namespace zv
