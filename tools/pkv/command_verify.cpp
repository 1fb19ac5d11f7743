// pkv verify: the full soundness check of a container.
#include <cerrno>
#include <cstdio>
#include <string>

#include "archive/container_check.h"
#include "tools/pkv/commands.h"
#include "tools/pkv/tool_support.h"

namespace zv::pkv {
namespace {

constexpr char kHelp[] =
    "Usage: pkv verify FILE\n"
    "\n"
    "Decodes the whole container FILE without writing anything and checks it:\n"
    "the head, the file table and the manifest, every compressed stream of the\n"
    "payload, every entry header (checksum, name and directory), and the file\n"
    "table against the files of the entry stream. Prints one verdict line; the\n"
    "exit status is 0 only for a sound container.\n";

}  // namespace

// Opens the container and leaves all decoding to CheckContainer, then maps its status to an
// outcome: a verdict line on standard output for a sound or damaged container, or an error line on
// standard error for any other status.
int RunVerify(int argc, char** argv) {
    Arguments arguments;
    int exitCode = kExitOk;
    // Scanning starts at index 2 because argv[1] is the command word. The empty list means that no
    // option takes a value, so anything but help is refused with kExitUsage.
    if (!ScanArguments("verify", argc, argv, 2, {}, &arguments, &exitCode)) return exitCode;
    if (arguments.help) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    // Help is answered before this count, so "pkv verify --help" works without FILE.
    if (arguments.words.size() != 1) return UsageError("verify", "verify needs FILE");
    const std::string container = arguments.words[0];
    std::FILE* file = std::fopen(container.c_str(), "rb");
    if (!file) return Fail("cannot open '%s': %s", container.c_str(), ErrorText(errno).c_str());
    ContainerReport report;
    const HResult status = CheckContainer(file, &report);
    // Closing here, before the status is looked at, lets one call serve all the returns below.
    std::fclose(file);
    if (status == S_OK) {
        // The two byte sums go through std::to_string because unsigned long has only 32 bits on
        // Windows and would cut a sum of 4 GiB or more.
        std::printf(
            "%s: sound: %lu files (%s bytes), %lu directories; table %lu bytes, "
            "manifest %lu bytes, payload %s bytes\n",
            container.c_str(), static_cast<unsigned long>(report.files),
            std::to_string(report.fileBytes).c_str(),
            static_cast<unsigned long>(report.directories),
            static_cast<unsigned long>(report.tableLength),
            static_cast<unsigned long>(report.manifestLength),
            std::to_string(report.payloadBytes).c_str());
        return kExitOk;
    }
    // Damage is a result of the check and not a failure to run it, so the verdict goes to standard
    // output; the exit status still tells scripts that the container is bad.
    if (status == E_ARCHIVE_INVALID) {
        std::printf("%s: DAMAGED: %s\n", container.c_str(), report.problem.c_str());
        return kExitFailure;
    }
    return Fail("cannot verify '%s': %s", container.c_str(), StatusText(status).c_str());
}

}  // namespace zv::pkv
