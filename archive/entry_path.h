// The rule that keeps extraction inside its destination: which entry names and
// prefixes are refused. Packing applies the same rule, so that it never writes
// a container that extraction would refuse.
#pragma once

#include <string_view>

namespace zv {

// True when text, taken as a path below a destination, could reach outside
// it: it begins with a separator (absolute, also "\\server"), begins with a
// drive ("C:"), or has a ".." level. Both "\" and "/" separate levels, since
// both do on Windows. A level made only of dots and spaces with two or more
// dots counts as "..", because Windows drops trailing dots and spaces.
bool IsUnsafeEntryPath(std::string_view text);

}  // namespace zv
