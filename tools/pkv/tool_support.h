// Shared pieces of the pkv commands: one-line error messages ("pkv: ..."),
// argument scanning, paths in the archive's internal form, and readable texts
// for statuses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ref_string.h"  // ZV_PRINTF_FORMAT
#include "foundation/status.h"

namespace zv {
struct DataBuffer;
}

namespace zv::pkv {

// Exit statuses of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Prints "pkv: " and the formatted text as one line on standard error;
// returns kExitFailure.
int Fail(const char* format, ...) ZV_PRINTF_FORMAT(1, 2);
// The same for a wrong command line (adds the hint to --help); returns
// kExitUsage.
int UsageError(const char* command, const char* format, ...) ZV_PRINTF_FORMAT(2, 3);

// The system's text for an errno value.
std::string ErrorText(int error);
// What a status means, for messages.
std::string StatusText(HResult status);

// The internal form of a path given on the command line: "/" becomes "\"
// (on Windows both already separate levels).
std::string InternalPath(const std::string& path);
// The absolute form of path (relative to the current directory).
std::string AbsolutePath(const std::string& path);

// A command line after the command word: options with their values and the
// other words in order. "--" ends the options.
struct Arguments {
    std::vector<std::string> words;
    bool help = false;
    // Options that take a value, as given: {"-C", "DIR"}, ...
    std::vector<std::pair<std::string, std::string>> options;

    // The value of the last use of option, or empty.
    std::string Option(const std::string& name) const;
    bool Has(const std::string& name) const;
};

// Scans argv[first..argc); valueOptions lists the options that take a value.
// On an unknown option or a missing value, prints the usage error and returns
// false with *exitCode set.
bool ScanArguments(const char* command, int argc, char** argv, int first,
                   const std::vector<std::string>& valueOptions, Arguments* arguments,
                   int* exitCode);

// Reads a whole file ("-": standard input); false with errno set on failure.
bool ReadWholeFile(const std::string& path, std::string* content);

// Reads the manifest file given with --manifest into a new buffer holding one
// reference (null for an empty file). Returns kExitOk, or the status of the
// one-line error it printed (unreadable, or longer than a container allows).
int ReadManifestFile(const std::string& path, DataBuffer** manifest);

}  // namespace zv::pkv
