// Windows-style wildcard matching for directory searches on POSIX: "*" any
// run of bytes, "?" exactly one byte, everything else itself (case-sensitive).
// As on Windows, "*" and "*.*" match every name, also one without a dot.
#pragma once

namespace zv::posix {

bool MatchesWildcard(const char* pattern, const char* name);

}  // namespace zv::posix
