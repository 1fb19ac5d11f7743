/*
 * Gives the pkv commands their shared error lines, argument scanning, path forms and file reading.
 * Fail and UsageError print through PrintLine and return the exit status, so a command can report
 * and leave in one return statement. ScanArguments sorts the command line into an Arguments
 * object, which the command then queries with Option and Has. ReadManifestFile builds on
 * ReadWholeFile and prints its own error, while ReadWholeFile leaves the reason in errno for its
 * caller.
 */
#include "tools/pkv/tool_support.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "archive/setup_archive.h"
#include "components/data_buffer.h"
#include "tools/pkv/terminal.h"

namespace zv::pkv {
namespace {

void PrintLine(const char* format, va_list arguments) {
    // Standard output is flushed first so that earlier normal lines come before the error when
    // both streams go to the same place.
    std::fflush(stdout);
    std::fputs("pkv: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
}

}  // namespace

int Fail(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PrintLine(format, arguments);
    va_end(arguments);
    return kExitFailure;
}

int UsageError(const char* command, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PrintLine(format, arguments);
    va_end(arguments);
    // A null command means that no valid command word was given, so the hint names the general
    // help.
    if (command)
        std::fprintf(stderr, "Try 'pkv %s --help'.\n", command);
    else
        std::fputs("Try 'pkv --help'.\n", stderr);
    return kExitUsage;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

std::string StatusText(HResult status) {
    switch (status) {
        case S_OK:
            return "success";
        case E_ARCHIVE_INVALID:
            return "the container is damaged or truncated";
        case E_ARCHIVE_WRITE:
            return "a directory or file could not be created or written";
        case E_NO_SPACE:
            return "not enough free disk space";
        case E_CANCELLED:
            return "cancelled";
        case E_OUTOFMEMORY:
            return "out of memory";
        case E_NOT_ALLOWED:
            return "refused";
        default:
            break;
    }
    char text[48];
    // The cast through 32 bits keeps a negative status at eight digits where unsigned long has 64
    // bits.
    std::snprintf(text, sizeof text, "failure status 0x%08lX",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(status)));
    return text;
}

std::string InternalPath(const std::string& path) {
    std::string text = path;
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // When the absolute form cannot be found, the path is returned as given.
    return error ? path : absolute.string();
}

std::string Arguments::Option(const std::string& name) const {
    std::string value;
    // The loop runs on after a match so that the last use wins: "-p 2 -p 4" gives "4".
    for (const auto& [option, given] : options)
        if (option == name) value = given;
    return value;
}

// Tells an option given with an empty value from one not given; Option returns an empty string for
// both.
bool Arguments::Has(const std::string& name) const {
    for (const auto& option : options)
        if (option.first == name) return true;
    return false;
}

bool ScanArguments(const char* command, int argc, char** argv, int first,
                   const std::vector<std::string>& valueOptions, Arguments* arguments,
                   int* exitCode) {
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        std::string word = argv[i];
        // A lone "-" is an ordinary word because it names standard input or output. After "--",
        // words such as "-x" are kept as they are too.
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            arguments->words.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            // Scanning goes on after help, so an unknown option later in the line is still a usage
            // error.
            arguments->help = true;
        } else {
            std::string value;
            std::string name = word;
            std::size_t equals = word.find('=');
            // Only long options are split, and at the first '=': "--manifest=a=b" gives the value
            // "a=b".
            if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
                name = word.substr(0, equals);
                value = word.substr(equals + 1);
            }
            bool takesValue = false;
            for (const std::string& option : valueOptions) takesValue |= option == name;
            if (!takesValue) {
                *exitCode = UsageError(command, "unknown option '%s'", word.c_str());
                return false;
            }
            // Tests for the '=' and not for an empty value, so "--manifest=" sets an empty value
            // and does not swallow the next word.
            if (equals == std::string::npos) {
                if (i + 1 >= argc) {
                    *exitCode = UsageError(command, "option '%s' needs a value", word.c_str());
                    return false;
                }
                // The next word is taken whatever it looks like, even "--help", and the increment
                // keeps it from being scanned again.
                value = argv[++i];
            }
            arguments->options.emplace_back(name, value);
        }
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string* content) {
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file) return false;
    if (file == stdin) SetBinaryMode(stdin);
    char piece[65536];
    std::size_t got;
    content->clear();
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) content->append(piece, got);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    bool ok = !std::ferror(file);
    // fclose may change errno, so the value is saved and put back for the caller's message.
    int error = errno;
    if (file != stdin) std::fclose(file);
    errno = error;
    return ok;
}

int ReadManifestFile(const std::string& path, DataBuffer** manifest) {
    *manifest = nullptr;
    std::string text;
    if (!ReadWholeFile(path, &text))
        return Fail("cannot read '%s': %s", path.c_str(), ErrorText(errno).c_str());
    // The limit is checked before the size is narrowed to 32 bits for the buffer.
    if (text.size() > kMaxManifestLength)
        return Fail("cannot use '%s' as the manifest: it holds %s bytes, more than %lu",
                    path.c_str(), std::to_string(text.size()).c_str(),
                    static_cast<unsigned long>(kMaxManifestLength));
    // An empty file is a success with a null manifest, so callers must test the pointer as well as
    // the status.
    if (text.empty()) return kExitOk;
    *manifest = CreateDataBufferWith(text.data(), static_cast<std::uint32_t>(text.size()));
    return *manifest ? kExitOk : Fail("out of memory");
}

}  // namespace zv::pkv
