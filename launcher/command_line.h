// The launcher's command-line test and the two path helpers used for "-cfg".
//
// There is no argument parser: each consumer asks whether one option is
// present and, if it wants one, for the option's value. The only separator is
// the space character; names are compared case-sensitively. Texts are 8-bit
// bytes in the system code page; options and the separators are ASCII, which
// never occurs as the trail byte of a double-byte character, so a byte search
// is exact.
#pragma once

#include <string>
#include <string_view>

namespace zv::command_line {

// 1 when name (including its hyphen) begins a word of line and also ends it;
// only the first word-starting occurrence is examined. When value is given it
// receives the option's value: the rest of the line after the name, cut
// before the first " -", without leading and trailing white space (empty when
// the name ends the line or another option follows at once).
bool HasOption(std::string_view line, std::string_view name, std::string* value);

// True when text contains a colon anywhere or begins with two backslashes.
bool IsAbsolutePath(std::string_view text);

// path made absolute against base: a path beginning with "\" or "/" gets the
// drive of base (when base has a colon second), any other path becomes base,
// a backslash and path. No check whether base already ends in a backslash.
std::string MakeAbsolutePath(std::string_view path, std::string_view base);

}  // namespace zv::command_line
