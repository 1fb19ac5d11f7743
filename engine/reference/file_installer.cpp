#include "engine/reference/file_installer.h"

#include <windows.h>

#include <aclapi.h>

#include "engine/reference/install_paths.h"

namespace zv::engine {
namespace {

bool IsInUseError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_USER_MAPPED_FILE || error == ERROR_ACCESS_DENIED;
}

HResult LastErrorStatus() {
    const DWORD error = GetLastError();
    return error == 0 ? E_FAIL : StatusFromWin32(error);
}

// An empty access list that is not protected: the file keeps no entries of
// its own and only those that its folder passes on apply.
HResult TakeInheritedPermissions(const std::string& path) {
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return LastErrorStatus();
    const DWORD error =
        SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &empty, nullptr);
    // A volume without access lists (FAT) has no permissions to reset.
    if (error == ERROR_SUCCESS || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
        return S_OK;
    return StatusFromWin32(error);
}

bool IsExistsError(DWORD error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

}  // namespace

HResult CreateFolderPath(const std::string& folder) {
    const std::string path = WithoutTrailingSeparator(folder);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? S_OK
                                                       : StatusFromWin32(ERROR_ALREADY_EXISTS);
    const std::string parent = ParentFolder(path);
    if (!parent.empty() && parent != path && !(parent.size() == 2 && parent[1] == ':')) {
        const HResult status = CreateFolderPath(parent);
        if (Failed(status)) return status;
    }
    if (CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
        const DWORD now = GetFileAttributesA(path.c_str());
        if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY)) return S_OK;
        return StatusFromWin32(ERROR_ALREADY_EXISTS);
    }
    return LastErrorStatus();
}

HResult MoveFolder(const std::string& source, const std::string& target, bool& moved,
                   bool& volume_differs) {
    moved = MoveFileExA(source.c_str(), target.c_str(), 0) != FALSE;
    volume_differs = !moved && GetLastError() == ERROR_NOT_SAME_DEVICE;
    return moved ? TakeInheritedPermissions(target) : S_OK;
}

HResult InstallFile(const std::string& source, const std::string& target, SourceUse use,
                    bool overwrite, FileOutcome& outcome) {
    // The common case first: a target that does not exist yet. A move or a
    // copy that refuses an existing target leaves it untouched, and any
    // failure goes the full way below. Asking for the target's attributes
    // first would cost a search of its folder each time under Wine, where
    // looking up a missing name reads the whole folder, and so would the
    // same-file probe of a copy that may replace. A move saves writing the
    // bytes again and the launcher deleting them afterwards.
    bool exists_error = false;
    if (use == SourceUse::kMove) {
        if (MoveFileExA(source.c_str(), target.c_str(), 0)) {
            outcome = FileOutcome::kWritten;
            return TakeInheritedPermissions(target);
        }
        exists_error = IsExistsError(GetLastError());
    }
    if (!exists_error && CopyFileA(source.c_str(), target.c_str(), TRUE)) {
        outcome = FileOutcome::kWritten;
        return S_OK;
    }
    const DWORD attributes = GetFileAttributesA(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return StatusFromWin32(ERROR_ALREADY_EXISTS);
    if (exists && !overwrite) {
        outcome = FileOutcome::kKept;
        return S_OK;
    }
    if (CopyFileA(source.c_str(), target.c_str(), FALSE)) {
        outcome = FileOutcome::kWritten;
        return S_OK;
    }
    const DWORD error = GetLastError();
    if (!exists || !IsInUseError(error)) return error == 0 ? E_FAIL : StatusFromWin32(error);

    // In use: the new bytes go beside the target and replace it at restart.
    const std::string pending = target + kPendingSuffix;
    if (!CopyFileA(source.c_str(), pending.c_str(), FALSE)) return LastErrorStatus();
    if (!MoveFileExA(pending.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT)) {
        const HResult status = LastErrorStatus();
        DeleteFileA(pending.c_str());
        return status;
    }
    outcome = FileOutcome::kPending;
    return S_OK;
}

}  // namespace zv::engine
