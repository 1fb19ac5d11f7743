// pkv pack: items into a new container through SetupArchive's Pack.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "archive/entry_path.h"
#include "archive/native_file.h"
#include "archive/pack_observer.h"
#include "archive/setup_archive.h"
#include "archive/tree_walk.h"
#include "components/data_buffer.h"
#include "tools/pkv/block_setting.h"
#include "tools/pkv/commands.h"
#include "tools/pkv/progress_bar.h"
#include "tools/pkv/terminal.h"
#include "tools/pkv/tool_support.h"
#include "tools/setup_builder/setup_builder.h"

namespace zv::pkv {
namespace {

// Turns the command line into one SetupArchive::Pack call. The output path and the manifest are
// resolved against the starting directory; then -C may change it, and the items are normalised,
// checked and packed relative to the new one. When the progress bar is shown, the items are first
// walked once to measure them, and an observer then moves the bar as the archive reports packed
// bytes. The bar and the observer must outlive the pack, as they are handed on by pointer.
constexpr char kHelp[] =
    "Usage: pkv pack OUT.pkv ITEM... [-C DIR] [--manifest FILE] [-p N]\n"
    "\n"
    "Packs every ITEM into the new container OUT.pkv. An item is a file or a\n"
    "directory, which is packed with everything below it; its last level may hold\n"
    "the wildcards * and ? (for example 'bin/*.dll'). Items are named relative to\n"
    "the current directory, or to DIR, and keep that relative path in the\n"
    "container, so\n"
    "    pkv pack product.pkv -C build/product .\n"
    "puts everything in build/product at the container's top level. Items must not\n"
    "be absolute or contain '..'.\n"
    "\n"
    "Options:\n"
    "  -C DIR           name the items relative to DIR (OUT.pkv and FILE stay\n"
    "                   relative to the current directory)\n"
    "  --manifest FILE  the manifest text for the launcher and the setup engine\n"
    "                   (at most 16384 bytes; lines end with LF)\n"
    "  -p N             the block-size setting of the compressed payload, 1 to 128\n"
    "                   (default 6): larger blocks compress better and need about\n"
    "                   N MB of memory to unpack (blocks of N x 166,666 bytes, at\n"
    "                   most about 60 MB since no block outgrows its 10 MB stream)\n"
    "\n"
    "The archive's lines ('Processing file ...') go to standard output; on a\n"
    "terminal a progress bar takes their place.\n";

// The largest value of the 16-bit count that Pack takes; 65536 items would be cast to a count of
// 0.
constexpr std::size_t kMaxItems = 65535;

// Sums the sizes of what the items will pack, for the progress bar.
class MeasureVisitor final : public TreeWalkVisitor {
  public:
    HResult OnFile(const RefString& directory, const RefString& name) override {
        // Names directly in the current directory come with an empty directory and get no
        // separator; others are joined as in bin\a.dll.
        std::string path = directory.IsEmpty() ? std::string(name.CStr())
                                               : std::string(directory.CStr()) + "\\" + name.CStr();
        UniqueFile file(OpenFileForReading(path.c_str()));
        FileStatus status;
        // A file that cannot be opened or examined adds nothing, and the walk goes on. The total
        // just scales the bar, and reporting such a file is left to the pack itself.
        if (file && ReadFileStatus(file.get(), &status)) total += status.size;
        return S_OK;
    }
    HResult OnDirectory(const RefString&) override { return S_OK; }

    std::uint64_t total = 0;
};

class BarObserver final : public PackObserver {
  public:
    BarObserver(ProgressBar* bar, std::uint64_t total) : bar_(bar), total_(total) {}
    void OnFileStarted(const char*, std::uint64_t) override { ++files; }
    void OnBytesPacked(std::uint64_t bytes) override {
        // Each call brings the bytes since the last one, not a running total: 4096 and then 1000
        // make 5096. RunPack also prints this sum in its closing line.
        done += bytes;
        bar_->Update(done, total_);
    }

    std::uint64_t done = 0;
    std::uint64_t files = 0;

  private:
    ProgressBar* bar_;
    std::uint64_t total_;
};

// An item as the walk wants it: internal form, no leading ".\", no trailing
// "\", and "." (the directory itself) as everything in it.
std::string NormaliseItem(const std::string& word) {
    const std::string text = InternalPath(word);
    std::size_t first = 0, end = text.size();
    while (text.compare(first, 2, ".\\") == 0) first += 2;
    while (end > first + 1 && text[end - 1] == '\\') --end;
    std::string item = text.substr(first, end - first);
    // Both the empty rest of ./ and a plain dot mean the current directory and become the wildcard
    // for all its contents.
    if (item.empty() || item == ".") return "*";
    return item;
}

// Why the output file could not be made: tries it (and removes the try).
std::string OutputProblem(const std::string& path) {
    std::error_code error;
    // An existing file is not probed, because opening it with "wb" would empty it.
    if (std::filesystem::exists(path, error)) return "it could not be written";
    std::FILE* probe = std::fopen(path.c_str(), "wb");
    if (!probe) return ErrorText(errno);
    std::fclose(probe);
    // Removes the empty file that the successful probe has just created.
    std::filesystem::remove(path, error);
    return "it could not be written";
}

}  // namespace

int RunPack(int argc, char** argv) {
    Arguments arguments;
    int exitCode = kExitOk;
    if (!ScanArguments("pack", argc, argv, 2, {"-C", "--manifest", "-p"}, &arguments, &exitCode))
        return exitCode;
    if (arguments.help) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    int setting = kDefaultPackBlockSetting;
    if (arguments.Has("-p") && !ParseBlockSetting(arguments.Option("-p"), &setting))
        return UsageError("pack", "-p needs a number from 1 to 128, not '%s'",
                          arguments.Option("-p").c_str());
    if (arguments.words.size() < 2)
        return UsageError("pack", "pack needs OUT.pkv and at least one ITEM");
    const std::string output = arguments.words[0];
    // Resolved before -C changes the current directory, so OUT.pkv stays relative to where the
    // command was started.
    const std::string outputPath = AbsolutePath(output);

    DataBuffer* manifest = nullptr;
    if (arguments.Has("--manifest")) {
        // Also read before the change of directory, for the same reason.
        const int status = ReadManifestFile(arguments.Option("--manifest"), &manifest);
        if (status != kExitOk) return status;
    }
    // Gives back the manifest's reference on each return from here on, including the early ones
    // for bad items; without --manifest the pointer is null.
    struct ManifestHolder {
        DataBuffer* buffer;
        ~ManifestHolder() {
            if (buffer) buffer->Release();
        }
    } manifestHolder{manifest};

    std::error_code error;
    if (std::filesystem::is_directory(outputPath, error))
        return Fail("cannot create '%s': it is a directory", output.c_str());
    if (arguments.Has("-C")) {
        const std::string directory = arguments.Option("-C");
        // Changes the directory for the whole process, so relative paths used below are taken from
        // DIR.
        std::filesystem::current_path(directory, error);
        if (error) return Fail("cannot enter '%s': %s", directory.c_str(), error.message().c_str());
    }

    std::vector<RefString> items;
    for (std::size_t i = 1; i < arguments.words.size(); ++i) {
        const std::string item = NormaliseItem(arguments.words[i]);
        // Checks the normalised form, which is the one that gets packed, while the message quotes
        // the word as it was typed.
        if (IsUnsafeEntryPath(item))
            return Fail("cannot pack '%s': items must be relative and free of '..' (use -C DIR)",
                        arguments.words[i].c_str());
        items.emplace_back(item.c_str());
    }
    if (items.size() > kMaxItems)
        return Fail("cannot pack more than %lu items", static_cast<unsigned long>(kMaxItems));

    ProgressBar bar("packing");
    std::uint64_t total = 0;
    // Without a bar the total is not needed, which saves a complete extra walk through the items.
    if (bar.Enabled()) {
        MeasureVisitor measure;
        for (const RefString& item : items) {
            RefString parent, pattern;
            SplitItem(item, &parent, &pattern);
            // The result is not looked at: a walk that fails merely leaves the total too small,
            // and Pack reports the real problem.
            WalkTree(parent, pattern, measure);
        }
        total = measure.total;
    }
    BarObserver observer(&bar, total);

    auto* archive = new (std::nothrow) SetupArchive;
    if (!archive) return Fail("out of memory");
    archive->AddRef();
    // The archive gets a pointer to a local object, which is still alive at the Release below.
    archive->SetPackObserver(&observer);
    archive->SetPackBlockSetting(setting);  // checked above
    HResult status;
    {
        // On a terminal the bar stands in for the archive's lines.
        std::unique_ptr<SilencedStandardOutput> quiet;
        // Both conditions count: with stdout redirected, the archive's lines still go to the file
        // while the bar is drawn. The enclosing block ends the silence before anything is
        // reported.
        if (bar.Enabled() && IsTerminal(stdout)) quiet = std::make_unique<SilencedStandardOutput>();
        status = archive->Pack(InternalPath(outputPath).c_str(),
                               static_cast<std::uint16_t>(items.size()), items.data(), manifest);
    }
    // Read before Release, because the table belongs to the archive.
    const FileTable* table = archive->GetFileTable();
    const std::uint32_t files = table ? table->EntryCount() : 0;
    archive->Release();

    if (Failed(status)) {
        bar.Clear();
        // This status gives no cause, so OutputProblem looks for one. It needs the absolute path,
        // as the current directory may have changed since.
        if (status == E_ARCHIVE_WRITE)
            return Fail("cannot create '%s': %s", output.c_str(),
                        OutputProblem(outputPath).c_str());
        return Fail("cannot pack '%s': %s", output.c_str(), StatusText(status).c_str());
    }
    bar.Finish();
    // The summary goes to stderr, apart from the archive's lines on standard output. The byte
    // count goes through to_string because unsigned long has just 32 bits on Windows.
    if (bar.Enabled())
        std::fprintf(stderr, "pkv: packed %lu files (%s bytes) into '%s'\n",
                     static_cast<unsigned long>(files), std::to_string(observer.done).c_str(),
                     output.c_str());
    return kExitOk;
}

}  // namespace zv::pkv
