// The reference engine's settings file, named by the launcher's "-cfg"
// option: plain 8-bit text, one "key=value" per line.
//
//   destination=<folder>   where to install (relative: to the file's folder);
//                          "-dest" on the command line takes precedence
//   log=<file>             the install log (relative: to the destination);
//                          default "install.log" in the destination
//   overwrite=yes|no       replace existing files (yes, the default) or keep them
//
// Keys are case-insensitive; white space around keys and values is dropped,
// and one pair of double quotes around a value is removed. Empty lines,
// lines starting with "#" or ";" and "[section]" lines are ignored, as are
// unknown keys; a later line wins over an earlier one. A UTF-8 byte order
// mark at the start is skipped. Errors: a line without "=", an empty key, or
// an overwrite value other than yes/no (any case).
#pragma once

#include <string>
#include <string_view>

namespace zv::engine {

struct EngineSettings {
    std::string destination;  // empty: not given
    std::string log;          // empty: the default
    bool overwrite = true;
};

// Parses `text` into `settings` (which keeps values for keys not given).
// False with "line N: reason" in `error` on the first bad line.
bool ParseSettings(std::string_view text, EngineSettings& settings, std::string& error);

}  // namespace zv::engine
