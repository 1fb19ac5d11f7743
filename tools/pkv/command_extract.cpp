// pkv extract and pkv list: a container file through SetupArchive's
// ExtractFile, the whole of it, or only its head for the listing.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "archive/setup_archive.h"
#include "tools/pkv/commands.h"
#include "tools/pkv/extraction_sink.h"
#include "tools/pkv/progress_bar.h"
#include "tools/pkv/tool_support.h"

namespace zv::pkv {
namespace {

// Runs both commands on one SetupArchive::ExtractFile call, watched by a ToolSink. Each command
// scans its arguments, probes the container for its size, starts the run and turns the resulting
// status into a message and an exit code. Extracting passes a target directory; listing passes
// none and has the sink end the run after the head. Each command holds one reference to the
// archive and takes what it needs from it before the matching Release.
constexpr char kExtractHelp[] =
    "Usage: pkv extract FILE DEST\n"
    "\n"
    "Unpacks the container FILE below the directory DEST, which is created when\n"
    "missing. Before anything is written, DEST must have room for every file the\n"
    "container lists. Existing files are never overwritten: the extraction stops\n"
    "with an error at the first file that exists already. A damaged or truncated\n"
    "container is reported as such (files written before the damage stay).\n";

constexpr char kListHelp[] =
    "Usage: pkv list FILE\n"
    "\n"
    "Shows the container's file table (the name and size of every file, in the\n"
    "order they are stored; names carry no directory) and its manifest. Only the\n"
    "head is read; 'pkv verify' checks the whole container.\n";

// Opens path for reading to learn whether it can be read and its size.
bool ProbeContainer(const std::string& path, std::uint64_t* size) {
    // A failed open leaves its reason in errno, which both callers read straight after the return;
    // a call put in between could overwrite it.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    std::error_code error;
    *size = std::filesystem::file_size(path, error);
    // On error file_size returns the largest possible value, which would pass for a huge
    // container. Zero replaces it, and the probe still succeeds because the file could be opened.
    if (error) *size = 0;
    return true;
}

// The path of an archive message in the form the user typed paths in.
std::string ShownPath(std::string path) {
#if !defined(_WIN32)
    // Turns out\bin\a.dll into out/bin/a.dll; on Windows the path is returned as it came.
    for (char& c : path)
        if (c == '\\') c = '/';
#endif
    return path;
}

}  // namespace

int RunExtract(int argc, char** argv) {
    Arguments arguments;
    int exitCode = kExitOk;
    if (!ScanArguments("extract", argc, argv, 2, {}, &arguments, &exitCode)) return exitCode;
    // Help is answered before the words are counted, so asking for it needs neither FILE nor DEST.
    if (arguments.help) {
        std::fputs(kExtractHelp, stdout);
        return kExitOk;
    }
    if (arguments.words.size() != 2) return UsageError("extract", "extract needs FILE and DEST");
    const std::string container = arguments.words[0];
    const std::string destination = arguments.words[1];

    std::uint64_t size = 0;
    // The container is probed before DEST is created, so a mistyped FILE leaves no new directory
    // behind.
    if (!ProbeContainer(container, &size))
        return Fail("cannot open '%s': %s", container.c_str(), ErrorText(errno).c_str());
    std::error_code error;
    std::filesystem::create_directories(destination, error);
    // create_directories also returns false when the directory exists already, so its result says
    // nothing about failure; the error code and the type of what is there now decide.
    if (error || !std::filesystem::is_directory(destination))
        return Fail("cannot create '%s': %s", destination.c_str(),
                    error ? error.message().c_str() : "it is not a directory");
    const std::string target = AbsolutePath(destination);

    auto* archive = new (std::nothrow) SetupArchive;
    if (!archive) return Fail("out of memory");
    archive->AddRef();
    ProgressBar bar("extracting");
    ToolSink sink(archive, size, target, &bar);
    const HResult status =
        archive->ExtractFile(InternalPath(container).c_str(), InternalPath(target).c_str(), &sink);
    // The path and the two counts are taken out before Release, because the archive and its table
    // may go with that reference. A missing table counts as zero files and bytes.
    const std::string failedPath = ShownPath(archive->FailedPath());
    const FileTable* table = archive->GetFileTable();
    const std::uint32_t files = table ? table->EntryCount() : 0;
    const std::uint64_t bytes = table ? table->TotalBytes() : 0;
    archive->Release();

    // Anything other than S_OK, even a status that is no failure, goes on to the error messages.
    if (status == S_OK) {
        bar.Finish();
        if (bar.Enabled())
            std::fprintf(stderr, "pkv: extracted %lu files (%s bytes) into '%s'\n",
                         static_cast<unsigned long>(files), std::to_string(bytes).c_str(),
                         destination.c_str());
        return kExitOk;
    }
    bar.Clear();
    // Tested before the status, because the sink holds the two amounts that the status alone could
    // not convey.
    if (sink.spaceRefused)
        return Fail("not enough free space in '%s': %s bytes needed, %s available",
                    destination.c_str(), std::to_string(sink.needed).c_str(),
                    std::to_string(sink.available).c_str());
    if (status == E_ARCHIVE_WRITE && !failedPath.empty()) {
        std::error_code ignored;
        // symlink_status does not follow links, so a dangling link in the way counts as existing.
        // If the lookup itself fails, exists yields false and the message falls back to the
        // general reason.
        const bool exists =
            std::filesystem::exists(std::filesystem::symlink_status(failedPath, ignored));
        return Fail("cannot extract '%s': cannot create '%s': %s", container.c_str(),
                    failedPath.c_str(), exists ? "it exists already" : "refused or not writable");
    }
    return Fail("cannot extract '%s': %s", container.c_str(), StatusText(status).c_str());
}

int RunList(int argc, char** argv) {
    Arguments arguments;
    int exitCode = kExitOk;
    if (!ScanArguments("list", argc, argv, 2, {}, &arguments, &exitCode)) return exitCode;
    if (arguments.help) {
        std::fputs(kListHelp, stdout);
        return kExitOk;
    }
    if (arguments.words.size() != 1) return UsageError("list", "list needs FILE");
    const std::string container = arguments.words[0];
    std::uint64_t size = 0;
    if (!ProbeContainer(container, &size))
        return Fail("cannot open '%s': %s", container.c_str(), ErrorText(errno).c_str());

    auto* archive = new (std::nothrow) SetupArchive;
    if (!archive) return Fail("out of memory");
    archive->AddRef();
    ToolSink sink(archive, size, std::string(), nullptr);
    sink.stopAfterHead = true;  // nothing is written: the run ends before the payload
    const HResult status = archive->ExtractFile(InternalPath(container).c_str(), nullptr, &sink);
    // Cancellation is the expected end here, since the sink stops the run after the head. Any
    // other status, S_OK included, means that the run did not end there and is reported as a
    // failure.
    if (status != E_CANCELLED) {
        archive->Release();
        return Fail("cannot list '%s': %s", container.c_str(), StatusText(status).c_str());
    }
    archive->PrintListing();
    archive->Release();
    std::printf("# manifest : %lu bytes\n", static_cast<unsigned long>(sink.Manifest().size()));
    // Written by length and without an added line end, so the manifest's bytes come out as stored,
    // even if they contain a zero byte.
    std::fwrite(sink.Manifest().data(), 1, sink.Manifest().size(), stdout);
    return kExitOk;
}

}  // namespace zv::pkv
