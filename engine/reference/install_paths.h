// Path text rules of the reference engine, on 8-bit system code page text
// (double-byte aware: a trail byte equal to '\\' is not a separator). Both
// "\\" and "/" separate; results use "\\".
#pragma once

#include <string>
#include <string_view>

namespace zv::engine {

// "X:\..." or "X:/..." (a drive letter with its root), or a UNC path
// ("\\\\server\\share..."). "\\dir" (root of the current drive) and "X:dir"
// (current directory of a drive) are not absolute: under the launcher both
// would depend on its temporary directory.
bool IsAbsolutePath(const std::string& path);

// base, one "\\", relative (no doubled separator when base ends in one).
std::string JoinPath(const std::string& base, const std::string& relative);

// The folder part of path (before its last separator), "" without one.
std::string ParentFolder(const std::string& path);

// path without separators at its end, but for a drive root ("C:\\" stays).
std::string WithoutTrailingSeparator(const std::string& path);

// True when `path` equals `folder` or lies below it, comparing ASCII letters
// without regard to case and "/" as "\\". Both must be full paths.
bool IsSameOrInside(const std::string& path, const std::string& folder);

// A name usable as one folder level: not empty, not "." or "..", no
// \\ / : * ? " < > | or control characters, not ending in a space or a dot
// (Windows would drop those), at most 255 bytes.
bool IsPlainFolderName(const std::string& name);

// True when the last level of `folder` is one of the names the launcher
// gives its private temporary directory: "~zvsetup", or that name with its
// last one, two or three characters replaced by a number ("~zvsetu7",
// "~zvset42", "~zvse998"); ASCII letters in any case. The launcher removes
// that folder after the run, so the engine may move files out of it instead
// of copying them; any other source folder is only read.
bool IsLauncherTemporaryFolder(const std::string& folder);

}  // namespace zv::engine
