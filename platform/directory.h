// Directory: one directory path and the file-system services on it:
// existence, creation (also with an access list for the current user only),
// removal with all contents, enumeration with wildcards, file deletion and
// replacement, the process's current directory, and the choice of the root
// for the launcher's temporary directory.
//
// Paths are 8-bit ANSI/DBCS texts in the system's internal form: levels are
// separated by "\", and every test whether a path ends with "\" looks at its
// last character by the double-byte rules, so the trail byte 0x5C of a
// double-byte character is not a separator. The class has a Win32 backend
// (platform/win32) and a POSIX one (platform/posix) that give the same answers:
//
// On POSIX
// - "\" and "/" both separate levels; every "\" becomes "/" when a path is
//   handed to the system, and paths read from the system (current directory,
//   program file, TEMP) come back in the internal form with "\". A "\" inside
//   a POSIX file name therefore cannot be named.
// - There are no drive letters: an absolute path begins with "\" (or "/"), and
//   the root "\" plays the part of a drive root. It always exists and is never
//   removable; IsRemovableDrive is 0 for every path.
// - HasFreeSpace needs an absolute path (where Windows needs ":\") and asks
//   statvfs about the file system that holds the directory itself, since
//   POSIX mounts are not roots; blocks available to unprivileged users count.
// - SelectTempRoot: TEMP, then the directory of the running program (for any
//   non-null module), then "\tmp" in place of the Windows directory.
// - Patterns follow the Windows wildcards, byte by byte and case-sensitive:
//   "*" any run, "?" one byte, "*" and "*.*" every entry (also names without
//   a dot). A symbolic link is reported as a file (kind 0), never followed,
//   so Remove(1) deletes the link and not what it points to.
// - "Read-only" means that the owner has no write permission.
//
// Ownership and limits: a Directory owns its path and at most one open
// search, which its destructor closes; it never touches the directory on disk
// when destroyed. Not copyable. One object must not be used from two threads
// at once. Nothing here shows a message; results are flags, entry kinds or
// statuses as documented per operation.
#pragma once

#include <cstdint>

#include "foundation/ref_string.h"
#include "foundation/status.h"

namespace zv {

// Entry kinds of FindFirst and FindNext.
inline constexpr int kEntryFile = 0;
inline constexpr int kEntryDirectory = 1;
inline constexpr int kEntryNoMore = 2;

class Directory {
  public:
    // Empty path, no search.
    Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    // The operations below stand in a fixed slot order (0 to 13).

    // 0. Stores text (null: empty) as the path. A bare drive ("C:") gets its
    // backslash ("C:\"); a path longer than three characters loses one
    // trailing backslash.
    virtual void SetPath(const char* text);

    // 1. Chooses the root for a temporary directory: the TEMP variable's value
    // as it stands, else the directory of module's file (when module is not
    // null), else the Windows directory; each only when HasFreeSpace() is 1.
    // Then appends "\" (unless the root ends with one) and name, when name is
    // neither null nor empty. 1 when a root was found, else 0 with an empty
    // path. A TEMP value that ends with "\" (other than a drive root) is not
    // taken: it fails the existence test. A module file at a drive root gives
    // the drive root ("C:\"), not a bare drive.
    virtual int SelectTempRoot(void* module, const char* name);

    // 2. Creates the last level of the path with default security; 1 when the
    // directory exists afterwards (also when it existed before).
    virtual int Create();

    // 3. 1 when the path names an existing directory. An empty path and one
    // that begins with "." do not exist. On Windows a drive root ("C:\")
    // exists when it is a removable, fixed, remote or RAM drive (not a CD-ROM);
    // any other path exists when a search for it finds a directory, so a path
    // that ends with "\" never exists.
    virtual int Exists();

    // 4. Removes the directory; with recursive set, first every file (also
    // read-only ones) and every subdirectory in it, to any depth, also for a
    // relative path (not one that begins with ".", which never exists). 1 when the
    // directory is gone, also when it did not exist. Without recursive only an
    // empty directory is removed; a non-empty one stays and the result is 0.
    virtual int Remove(int recursive);

    // 5. Deletes a file: name itself when it is a full name (Windows: its
    // second character is a colon; POSIX: it begins with "\" or "/"), else
    // path\name. Clears the read-only attribute first. 0 only when the
    // deletion failed for lack of access (also a sharing violation) or name is
    // null; a missing file counts as removed (1).
    virtual int RemoveFile(const char* name);

    // 6. Reads the process's current directory into the path; 1 on success.
    virtual int GetCurrent();

    // 7. Makes the path the process's current directory; 1 on success.
    virtual int SetCurrent();

    // 8. 1 when the path's drive ("X:" first) is a CD-ROM or removable drive.
    // The drive's root is asked, whatever follows it in the path.
    virtual int IsRemovableDrive();

    // 9. 1 when the directory exists, its path names its drive (":\"; POSIX:
    // absolute) and the drive reports free space (at least one free cluster).
    virtual int HasFreeSpace();

    // 10. Starts a search for path\pattern (closing any earlier one; an empty
    // path searches the root "\") and writes the first entry's full path
    // (path\name, relative when the path is) into buffer.
    // Returns kEntryFile, kEntryDirectory or kEntryNoMore. "." and ".." are
    // never reported, nor is an entry whose full path with its terminator does
    // not fit in the low 16 bits of size: such entries are skipped, so the
    // buffer always holds the entry whose kind is returned. After
    // kEntryNoMore the buffer holds nothing of use.
    virtual int FindFirst(const char* pattern, char* buffer, std::uint32_t size);

    // 11. The next entry of the open search, as FindFirst; kEntryNoMore when
    // no search is open or none is left. The search stays open after the last
    // entry until the next FindFirst, RemoveEmpty or destruction.
    virtual int FindNext(char* buffer, std::uint32_t size);

    // 12. Replaces the file destination by the file source (works on its
    // arguments only, not on the path). A read-only destination is replaced
    // too, and the file that takes its place is made read-only like it.
    // S_OK, or E_FAIL when a name is null, the destination cannot be deleted
    // for lack of access, or the rename fails.
    virtual HResult MoveOver(const char* source, const char* destination);

    // 13. Closes an open search and removes the directory if it is empty;
    // 1 when removed, else 0.
    virtual int RemoveEmpty();

    // After the fixed slots. Closes an open search; the directory on disk is
    // left alone.
    virtual ~Directory();

    // Creates the last level of the path so that only the current user, the
    // Administrators and SYSTEM can use it: on Windows with an access list
    // granting each of them full control, inherited by everything created
    // inside and protected from the parent's entries; on POSIX with mode
    // 0700. Unlike Create(), the result is 1 only when this call created the
    // directory: a directory that existed already (perhaps planted by another
    // user) is never reported as ours. 0 on any failure.
    int CreatePrivate();

    // The stored path.
    const RefString& Path() const { return path_; }

  private:
    void CloseSearch();

    RefString path_;
    std::intptr_t search_;  // the backend's search handle, -1 when none is open
};

}  // namespace zv
