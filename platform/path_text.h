// Path text helpers shared by the directory services and their backends:
// the double-byte-aware test for a trailing backslash and joining a name to a
// directory with exactly one backslash between them.
#pragma once

#include "foundation/ref_string.h"

namespace zv {

// True when the last character of text (null: none) is a single-byte "\".
// The trail byte 0x5C of a double-byte character does not count.
bool EndsWithBackslash(const char* text);

// directory, a "\" unless directory ends with one, and name (null: "").
RefString JoinPath(const RefString& directory, const char* name);

}  // namespace zv
