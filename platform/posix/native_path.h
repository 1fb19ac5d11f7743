// The POSIX boundary of the internal path form: "\" separates levels inside
// the system and becomes "/" when a path is handed to a POSIX call; paths read
// from the system come back with "\". Both separators are accepted on input.
#pragma once

#include <string>

#include "foundation/ref_string.h"

namespace zv::posix {

inline bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// text (null: "") with every "\" turned into "/".
std::string ToNativePath(const char* text);

// text with every "/" turned into "\".
RefString ToInternalPath(const char* text);

}  // namespace zv::posix
