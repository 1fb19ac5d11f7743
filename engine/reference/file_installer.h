// Writing one product file or folder into the destination. A target file
// that is in use (it cannot be replaced now) is written beside it, under its
// name plus kPendingSuffix, and scheduled to replace it at the next restart
// (MoveFileExA with MOVEFILE_DELAY_UNTIL_REBOOT).
#pragma once

#include <string>

#include "foundation/status.h"

namespace zv::engine {

inline constexpr const char* kPendingSuffix = ".zvnew";

enum class FileOutcome {
    kWritten,  // the target now holds the source's bytes
    kPending,  // written beside the target; it replaces the target at restart
    kKept,     // the target existed and overwrite was off: left as it was
};

// Creates `folder` and every missing folder above it. S_OK when it exists
// afterwards; the Win32 error as a status otherwise (also when a file of
// that name is in the way).
HResult CreateFolderPath(const std::string& folder);

enum class SourceUse {
    kCopy,  // the source stays as it is
    kMove,  // the source may be moved away (the launcher's temporary folder)
};

// Writes `source` to `target`. With SourceUse::kMove a target that does not
// exist yet is moved into place on the same volume (MoveFileExA, no copy
// across volumes) and then takes the permissions that its new folder passes
// on: a moved file keeps the security descriptor of the folder it came from,
// and the launcher's private folder admits only the user, the Administrators
// and SYSTEM. Everything else is copied: existing targets, a move that fails
// (another volume, among others) and SourceUse::kCopy. With overwrite off an
// existing target is kept. A target that is a folder is an error
// (ERROR_ALREADY_EXISTS). The target counts as in use when the copy fails
// with a sharing, lock, mapped section or access-denied error while the
// target exists. S_OK with the outcome, or the Win32 error of the failing
// call as a status (a moved file whose permissions cannot be reset stays in
// place and gives the error of that call).
HResult InstallFile(const std::string& source, const std::string& target, SourceUse use,
                    bool overwrite, FileOutcome& outcome);

// Moves the folder `source` with everything in it to `target` when `target`
// does not exist yet (MoveFileExA, within one volume), then gives it the
// permissions that its new parent passes on; setting them on the folder
// passes them on to everything inside. `moved` false (with S_OK): nothing
// happened, the caller installs the folder item by item; `volume_differs`
// then tells that moves cannot work for this destination at all. A moved
// folder whose permissions cannot be reset stays in place and gives the
// error of that call.
HResult MoveFolder(const std::string& source, const std::string& target, bool& moved,
                   bool& volume_differs);

}  // namespace zv::engine
