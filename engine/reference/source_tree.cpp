/*
 * Walks the source folder depth first and appends an entry for each folder and file it keeps to
 * the caller's vector. List reads one folder completely, sorts the names, then calls itself for
 * each subfolder, handing back through a flag whether anything below was left out. The excluded
 * file is recognised by name first and by file identity second.
 */
#include "engine/reference/source_tree.h"

#include <windows.h>

#include <algorithm>

#include "engine/reference/allocation_reserve.h"
#include "engine/reference/install_paths.h"
#include "engine/reference/win32_handles.h"

namespace zv::engine {
namespace {

struct FileIdentity {
    DWORD volume = 0, high = 0, low = 0;
    bool valid = false;
    // Requires both sides to be valid, so two files that could not be opened do not count as the
    // same.
    bool operator==(const FileIdentity& o) const {
        return valid && o.valid && volume == o.volume && high == o.high && low == o.low;
    }
};

// Asks for no read or write access, only for the file's information, and shares everything, so a
// library that is loaded at the time can still be identified.
FileIdentity IdentityOf(const std::string& path) {
    FileIdentity id;
    FileHandle file(CreateFileA(path.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (file.Valid() && GetFileInformationByHandle(file.Get(), &info)) {
        id.volume = info.dwVolumeSerialNumber;
        id.high = info.nFileIndexHigh;
        id.low = info.nFileIndexLow;
        id.valid = true;
    }
    return id;
}

bool NameBefore(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
    return lstrcmpiA(a.cFileName, b.cFileName) < 0;
}

class TreeLister {
  public:
    TreeLister(const std::string& root, const std::string& excluded,
               std::vector<SourceEntry>& entries)
        : root_(root), entries_(entries) {
        if (!excluded.empty()) {
            // If ParentFolder gives "C:\src" for "C:\src\e.dll", the cut leaves "\e.dll" and the
            // next step drops the separator.
            excluded_name_ = excluded.substr(ParentFolder(excluded).size());
            if (!excluded_name_.empty() && (excluded_name_[0] == '\\' || excluded_name_[0] == '/'))
                excluded_name_.erase(0, 1);
            excluded_id_ = IdentityOf(excluded);
        }
    }

    // Lists the folder `relative`; `complete` turns false when an item below
    // it is left out.
    HResult List(const std::string& relative, bool& complete) {
        const std::string folder = relative.empty() ? root_ : JoinPath(root_, relative);
        WIN32_FIND_DATAA found;
        FindHandle search(FindFirstFileA(JoinPath(folder, "*").c_str(), &found));
        if (!search.Valid()) return StatusFromWin32(GetLastError());
        std::vector<WIN32_FIND_DATAA> names;
        do {
            if (lstrcmpA(found.cFileName, ".") != 0 && lstrcmpA(found.cFileName, "..") != 0)
                names.push_back(found);
        } while (FindNextFileA(search.Get(), &found));
        // Read before Reset closes the search, since closing may change the last error.
        const DWORD end = GetLastError();
        if (end != ERROR_NO_MORE_FILES) return StatusFromWin32(end);
        // Closed before the recursion, so a deep tree does not hold one open search per level.
        search.Reset();
        std::sort(names.begin(), names.end(), NameBefore);

        for (const WIN32_FIND_DATAA& item : names) {
            if (AllocationFailed()) return E_OUTOFMEMORY;
            const std::string path =
                relative.empty() ? item.cFileName : JoinPath(relative, item.cFileName);
            // Tested before the directory bit: a linked folder carries both, and entering it could
            // leave the tree or run in a circle.
            if (item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                complete = false;
                continue;
            }
            if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // An index rather than a reference, because the recursion appends to the same
                // vector and may move its elements.
                const std::size_t index = entries_.size();
                entries_.push_back(SourceEntry{path, true, 0, true});
                bool below_complete = true;
                const HResult status = List(path, below_complete);
                if (Failed(status)) return status;
                entries_[index].complete = below_complete;
                // One file left out in a\b marks b, then a, then the root call as incomplete; a
                // sibling folder a\c has its own flag and stays complete.
                complete = complete && below_complete;
                continue;
            }
            if (IsExcluded(item.cFileName, JoinPath(root_, path))) {
                complete = false;
                continue;
            }
            // A high part of 1 and a low part of 0 give 4294967296 bytes.
            const std::uint64_t size =
                (std::uint64_t{item.nFileSizeHigh} << 32) | item.nFileSizeLow;
            entries_.push_back(SourceEntry{path, false, size, true});
        }
        return S_OK;
    }

  private:
    // The cheap name comparison spares opening every file; a different file that merely shares the
    // name is still listed.
    bool IsExcluded(const char* name, const std::string& full) {
        if (excluded_name_.empty() || lstrcmpiA(name, excluded_name_.c_str()) != 0) return false;
        return IdentityOf(full) == excluded_id_;
    }

    std::string root_;
    std::vector<SourceEntry>& entries_;
    std::string excluded_name_;
    FileIdentity excluded_id_;
};

}  // namespace

HResult ListSourceTree(const std::string& root, const std::string& excluded,
                       std::vector<SourceEntry>& entries) {
    entries.clear();
    TreeLister lister(root, excluded, entries);
    // List needs a flag for the root as well; its value is dropped. After a failure, entries keeps
    // what was listed so far.
    bool complete = true;
    return lister.List("", complete);
}

}  // namespace zv::engine
