// pkv make-setup: a product folder becomes a setup.exe. The folder is packed
// (its contents at the container's top level), the setup engine is packed
// beside it unless the folder already holds one, the container is checked in
// full, and the launcher stub gets it as its ARCHIVE resource. No resource
// compiler is needed, on Linux or on Windows.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "archive/container_check.h"
#include "archive/setup_archive.h"
#include "components/data_buffer.h"
#include "tools/pkv/block_setting.h"
#include "tools/pkv/commands.h"
#include "tools/pkv/program_location.h"
#include "tools/pkv/setup_container.h"
#include "tools/pkv/terminal.h"
#include "tools/pkv/tool_support.h"
#include "tools/setup_builder/setup_builder.h"

namespace zv::pkv {
namespace {

namespace fs = std::filesystem;

// Builds the executable in stages inside a scratch folder. The product is packed into one
// container and, unless it carries the engine itself, the engine into a second; both are split
// into parts and joined. The result is written out, read back and checked before BuildSetupExe
// combines it with the stub. Inputs are settled before the scratch folder is made and SETUP.exe is
// written last, so an earlier failure does not touch the output. Helpers that can fail return
// false with a reason for Fail, and small holder objects undo the scratch folder, the directory
// change and the manifest reference on return.
constexpr char kHelp[] =
    "Usage: pkv make-setup DIR -o SETUP.exe [--manifest FILE] [--engine FILE] [--stub FILE]\n"
    "                      [-p N]\n"
    "\n"
    "Builds a setup.exe that installs the contents of DIR: everything in DIR goes\n"
    "to the top level of the container, together with the setup engine\n"
    "sete3260.dll, and the container becomes the ARCHIVE resource of a copy of the\n"
    "launcher stub. Nothing is appended after the executable image, so SETUP.exe\n"
    "can be signed afterwards.\n"
    "\n"
    "Options:\n"
    "  -o SETUP.exe     the executable to write\n"
    "  --manifest FILE  the manifest (\"PRODUCT <display name>|<short name>\" and\n"
    "                   \"COMPONENT <name>|<version>|<file>\" lines, LF line ends)\n"
    "  --engine FILE    the setup engine to install with (packed as sete3260.dll);\n"
    "                   not needed when DIR holds sete3260.dll itself\n"
    "  --stub FILE      the launcher stub (a setup.exe without an archive)\n"
    "  -p N             the block-size setting of the compressed payload, 1 to 128\n"
    "                   (default: from the product's size, 6 to 16, so that the\n"
    "                   launcher can decode four blocks side by side): larger\n"
    "                   blocks compress better, and the launcher's decoder then\n"
    "                   needs about N MB of memory per block it decodes (blocks\n"
    "                   of N x 166,666 bytes, at most about 60 MB since no block\n"
    "                   outgrows its 10 MB stream; up to 4 blocks side by side,\n"
    "                   one per processor)\n"
    "\n"
    "Without --engine and --stub, they are looked for in $PKV_SETUP_ENGINE and\n"
    "$PKV_SETUP_STUB, then beside the pkv program as sete3260.dll and\n"
    "setup-stub.exe, then in ../share/zvsetup/ from there.\n";

// Has to stay in lower case, because HoldsEngine folds the names it finds and compares them with
// this one as it stands. It is also the name under which a separate engine is packed.
constexpr char kEngineName[] = "sete3260.dll";
constexpr char kStubName[] = "setup-stub.exe";

// A folder of our own in the system's temporary directory, removed with
// everything in it when the holder goes.
class ScratchFolder {
  public:
    // Sets path_ only after creating the folder itself, so the destructor cannot remove a folder
    // that was there before. When it returns false, problem holds the reason.
    bool Create(std::string* problem) {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error) {
            *problem = error.message();
            return false;
        }
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            // The prefix has 10 characters and a 32-bit value at most 8 hex digits, so 19 bytes
            // with the terminator fit into the 32.
            std::snprintf(name, sizeof name, "pkv-setup-%08x", static_cast<unsigned>(random()));
            const fs::path candidate = base / name;
            // create_directory returns false when the name is taken, so an existing folder is not
            // adopted and the next random name is tried. Other failures are retried in the same
            // way until the 100 attempts are used up.
            if (fs::create_directory(candidate, error)) {
                // Replaces the default access with access for the owner alone, before the path is
                // handed out and anything is stored there.
                fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
                path_ = candidate;
                return true;
            }
        }
        *problem = "no scratch folder could be created in " + base.string();
        return false;
    }
    ~ScratchFolder() {
        std::error_code error;
        // The overload with an error code is used because a destructor must not throw when
        // something cannot be removed. An empty path means that Create did not succeed.
        if (!path_.empty()) fs::remove_all(path_, error);
    }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

// Returns the current directory to where it was when the holder goes.
class CurrentDirectoryKeeper {
  public:
    CurrentDirectoryKeeper() : saved_(fs::current_path(error_)) {}
    ~CurrentDirectoryKeeper() {
        // If the starting directory could not be determined, there is nothing to return to and the
        // current directory stays as it is.
        if (!error_) fs::current_path(saved_, error_);
    }

  private:
    // Must stay declared before saved_: members are initialised in declaration order, and the
    // constructor passes error_ to the call that fills saved_.
    std::error_code error_;
    fs::path saved_;
};

// Makes unique_ptr give back a counted reference instead of deleting the buffer, which other
// holders may still be using.
struct BufferReleaser {
    void operator()(DataBuffer* buffer) const {
        if (buffer) buffer->Release();
    }
};
using BufferHolder = std::unique_ptr<DataBuffer, BufferReleaser>;

// Packs item (relative to folder) into the container output with the
// block-size setting (1..128). False with the reason on failure.
bool PackFolder(const fs::path& folder, const char* item, const fs::path& output,
                DataBuffer* manifest, int setting, std::string* problem) {
    // Created before the change of directory, so each return below restores the old one.
    // RunMakeSetup depends on that: a relative --engine path is still to be opened after the
    // product has been packed.
    CurrentDirectoryKeeper keeper;
    std::error_code error;
    // The item is looked up relative to the current directory, which keeps the folder's own path
    // out of the container. For the same reason output has to be absolute, or it would land inside
    // the folder being packed.
    fs::current_path(folder, error);
    if (error) {
        *problem = "cannot enter '" + folder.string() + "': " + error.message();
        return false;
    }
    auto* archive = new (std::nothrow) SetupArchive;
    if (!archive) {
        *problem = "out of memory";
        return false;
    }
    archive->AddRef();
    RefString items[1] = {RefString(item)};
    // A refused setting stays in status and skips Pack, so both failures share the Release and the
    // message below.
    HResult status = archive->SetPackBlockSetting(setting);
    if (Succeeded(status)) {
        // The archive's lines are for logs; on a terminal they would bury the result.
        std::unique_ptr<SilencedStandardOutput> quiet;
        // Output is silenced just for a terminal; lines redirected to a file or pipe still arrive
        // there. The holder ends with this block, which brings standard output back before the
        // function returns.
        if (IsTerminal(stdout)) quiet = std::make_unique<SilencedStandardOutput>();
        status = archive->Pack(InternalPath(output.string()).c_str(), 1, items, manifest);
    }
    archive->Release();
    if (Failed(status)) {
        *problem = "cannot pack '" + folder.string() + "': " + StatusText(status);
        return false;
    }
    return true;
}

// The first of the candidates that names an existing file, or empty.
std::string FirstExisting(const std::vector<std::string>& candidates) {
    std::error_code error;
    // The order of the candidates is their priority. With the error code overload, a path that
    // cannot be examined is passed over instead of throwing.
    for (const std::string& candidate : candidates)
        if (!candidate.empty() && fs::is_regular_file(candidate, error)) return candidate;
    return {};
}

std::vector<std::string> InstalledCandidates(const char* environment, const char* name) {
    std::vector<std::string> candidates;
    // The variable holds the path of the file itself, so name is not appended to it. An unset
    // variable adds no candidate, and one that names no file is passed over by FirstExisting.
    if (const char* value = std::getenv(environment)) candidates.emplace_back(value);
    const std::string folder = ProgramFolder();
    if (!folder.empty()) {
        candidates.push_back((fs::path(folder) / name).string());
        // With the program in /opt/pkv/bin, the stub is looked for as /opt/pkv/bin/setup-stub.exe
        // and then as /opt/pkv/bin/../share/zvsetup/setup-stub.exe.
        candidates.push_back((fs::path(folder) / ".." / "share" / "zvsetup" / name).string());
    }
    return candidates;
}

// True when the folder's top level holds the engine (letter case ignored, as
// Windows would).
bool HoldsEngine(const fs::path& folder) {
    std::error_code error;
    // A folder that cannot be opened yields the end iterator, so the loop does not run and the
    // answer is false. Subfolders are not searched.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // SETE3260.DLL becomes sete3260.dll above and matches; a directory of that name does not
        // count as the engine.
        if (name == kEngineName && entry.is_regular_file(error)) return true;
    }
    return false;
}

bool ReadParts(const fs::path& container, ContainerParts* parts, std::string* problem) {
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(container.string(), bytes, *problem)) return false;
    // A failed split gets the container's path put in front of its reason; a failed read passes
    // its reason on unchanged.
    if (SplitContainer(bytes, parts, problem)) return true;
    std::string named = "'";
    named += container.string();
    named += "': ";
    named += *problem;
    *problem = named;
    return false;
}

// The bytes of the product's files (what cannot be read is left to packing,
// which names it).
std::uintmax_t ProductBytes(const fs::path& product) {
    std::uintmax_t total = 0;
    std::error_code error;
    fs::recursive_directory_iterator walk(product, fs::directory_options::skip_permission_denied,
                                          error);
    // An error ends the walk and the sum so far is returned. That is enough here, as the total
    // merely selects a block-size setting.
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        // Kept apart from error, so one file that cannot be examined does not end the whole walk.
        std::error_code ignored;
        if (walk->is_regular_file(ignored)) {
            const std::uintmax_t size = walk->file_size(ignored);
            // On failure file_size returns the largest value, and adding that would wrap around: a
            // total of 1000 would become 999.
            if (!ignored) total += size;
        }
    }
    return total;
}

}  // namespace

int RunMakeSetup(int argc, char** argv) {
    Arguments arguments;
    int exitCode = kExitOk;
    if (!ScanArguments("make-setup", argc, argv, 2,
                       {"-o", "--manifest", "--engine", "--stub", "-p"}, &arguments, &exitCode))
        return exitCode;
    if (arguments.help) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (arguments.words.size() != 1) return UsageError("make-setup", "make-setup needs one DIR");
    if (!arguments.Has("-o")) return UsageError("make-setup", "make-setup needs -o SETUP.exe");
    // Zero lies outside the accepted 1 to 128 and so marks a missing -p.
    int setting = 0;  // from the product's size, once it is known to be a folder
    if (arguments.Has("-p") && !ParseBlockSetting(arguments.Option("-p"), &setting))
        return UsageError("make-setup", "-p needs a number from 1 to 128, not '%s'",
                          arguments.Option("-p").c_str());

    std::error_code error;
    // Made absolute because it is compared with the output path below.
    const fs::path product = fs::absolute(arguments.words[0], error);
    if (error || !fs::is_directory(product, error))
        return Fail("cannot use '%s': it is not a directory", arguments.words[0].c_str());
    if (setting == 0) setting = SetupBlockSetting(ProductBytes(product));
    const std::string output = arguments.Option("-o");
    const fs::path outputPath = fs::absolute(output, error);
    if (fs::is_directory(outputPath, error))
        return Fail("cannot create '%s': it is a directory", output.c_str());
    const fs::path relative = outputPath.lexically_relative(product);
    // For /work/app, the output /work/app/out/setup.exe gives out/setup.exe and is refused, while
    // /work/setup.exe gives ../setup.exe and is accepted. An empty result means that no relative
    // path exists, as between two Windows drives, so the output cannot lie inside.
    if (!relative.empty() && *relative.begin() != "..")
        return Fail("cannot write '%s' inside '%s': it would be packed into the next setup",
                    output.c_str(), arguments.words[0].c_str());

    // The manifest.
    BufferHolder manifest;
    if (arguments.Has("--manifest")) {
        DataBuffer* buffer = nullptr;
        const int status = ReadManifestFile(arguments.Option("--manifest"), &buffer);
        if (status != kExitOk) return status;
        // Adopted after the status check, so the holder takes over a buffer only from a successful
        // read. Without --manifest it stays null, and the product is packed with no manifest.
        manifest.reset(buffer);
    } else {
        std::fprintf(stderr,
                     "pkv: warning: no --manifest: the launcher shows no product name and the "
                     "engine has no product to install\n");
    }

    // The engine and the stub.
    const bool engineInProduct = HoldsEngine(product);
    // Left empty when the product holds the engine itself; that later selects the path without a
    // second container.
    std::string engine;
    if (arguments.Has("--engine")) {
        engine = arguments.Option("--engine");
        // Packing both would put two engines of the same name at the container's top level.
        if (engineInProduct)
            return Fail("'%s' holds %s already; leave out --engine or remove it from the folder",
                        arguments.words[0].c_str(), kEngineName);
        if (!fs::is_regular_file(engine, error))
            return Fail("cannot use '%s' as the engine: it is not a file", engine.c_str());
    } else if (!engineInProduct) {
        engine = FirstExisting(InstalledCandidates("PKV_SETUP_ENGINE", kEngineName));
        if (engine.empty())
            return Fail(
                "no setup engine: '%s' holds no %s and none is installed beside pkv; "
                "give --engine FILE",
                arguments.words[0].c_str(), kEngineName);
    }
    std::string stubPath = arguments.Has("--stub")
                               ? arguments.Option("--stub")
                               : FirstExisting(InstalledCandidates("PKV_SETUP_STUB", kStubName));
    if (stubPath.empty())
        return Fail("no launcher stub: none is installed beside pkv; give --stub FILE");
    std::vector<std::uint8_t> stub;
    std::string problem;
    // Read before any packing, so an unusable stub is reported before the long work starts. This
    // is also where a wrong --stub path shows up.
    if (!ReadFileBytes(stubPath, stub, problem)) return Fail("%s", problem.c_str());

    // Pack, join, check.
    ScratchFolder scratch;
    // Lives until the function returns, since the containers, the engine's copy and the joined
    // file are all kept in it.
    if (!scratch.Create(&problem)) return Fail("%s", problem.c_str());
    const fs::path productContainer = scratch.Path() / "product.pkv";
    if (!PackFolder(product, "*", productContainer, manifest.get(), setting, &problem))
        return Fail("%s", problem.c_str());
    ContainerParts productParts;
    if (!ReadParts(productContainer, &productParts, &problem)) return Fail("%s", problem.c_str());

    std::vector<std::uint8_t> container;
    // The product's container already carries the engine and is used as it is.
    if (engine.empty()) {
        if (!ReadFileBytes(productContainer.string(), container, problem))
            return Fail("%s", problem.c_str());
    } else {
        const fs::path engineFolder = scratch.Path() / "engine";
        const fs::path engineContainer = scratch.Path() / "engine.pkv";
        fs::create_directory(engineFolder, error);
        // The copy gives the engine its fixed name, so a file given as build/engine-new.dll is
        // still packed as sete3260.dll. Checking this one error is enough: if the folder could not
        // be created, the copy into it fails too.
        fs::copy_file(engine, engineFolder / kEngineName, error);
        if (error) return Fail("cannot copy '%s': %s", engine.c_str(), error.message().c_str());
        ContainerParts engineParts;
        // The chain stops at the first step that fails, which leaves that step's reason in
        // problem. The engine is packed without a manifest; the product's container has it.
        if (!PackFolder(engineFolder, kEngineName, engineContainer, nullptr, setting, &problem) ||
            !ReadParts(engineContainer, &engineParts, &problem) ||
            !JoinContainers(engineParts, productParts, &container, &problem))
            return Fail("cannot build '%s': %s", output.c_str(), problem.c_str());
    }

    const fs::path joinedPath = scratch.Path() / "setup.pkv";
    // CheckContainer reads from an open file, so the joined bytes go to disk first. The executable
    // is later built from the same bytes in memory.
    if (!WriteFileBytes(joinedPath.string(), container, problem))
        return Fail("%s", problem.c_str());
    ContainerReport report;
    {
        std::FILE* file = std::fopen(joinedPath.string().c_str(), "rb");
        if (!file) return Fail("cannot read back '%s'", joinedPath.string().c_str());
        const HResult status = CheckContainer(file, &report);
        // Closed before the result is judged, because Windows does not delete a file that is still
        // open this way and the scratch folder is removed on return.
        std::fclose(file);
        // A check can fail by its status or by a problem noted in the report; the report's text is
        // preferred as the more specific.
        if (Failed(status) || !report.problem.empty())
            return Fail(
                "the container for '%s' is not sound: %s", output.c_str(),
                report.problem.empty() ? StatusText(status).c_str() : report.problem.c_str());
    }

    std::vector<std::uint8_t> image;
    if (!BuildSetupExe(stub, container, image, problem))
        return Fail("cannot build '%s' from '%s': %s", output.c_str(), stubPath.c_str(),
                    problem.c_str());
    if (!WriteFileBytes(outputPath.string(), image, problem)) return Fail("%s", problem.c_str());
    // The counts come from the check of the joined container, so they cover the engine as well as
    // the product. The line goes to stderr and is left out when that is no terminal.
    if (IsTerminal(stderr))
        std::fprintf(stderr, "pkv: built '%s': %lu files, %s bytes, container of %s bytes\n",
                     output.c_str(), static_cast<unsigned long>(report.files),
                     std::to_string(report.fileBytes).c_str(),
                     std::to_string(container.size()).c_str());
    return kExitOk;
}

}  // namespace zv::pkv
