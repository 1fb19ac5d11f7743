#include "archive/packer.h"

#include <cstring>
#include <string>

#include "archive/entry_path.h"
#include "archive/native_file.h"

namespace zv {
namespace {

constexpr std::uint32_t kPieceSize = 32768;

EntryAttributes AttributesOf(const FileStatus& status) {
    EntryAttributes attributes;
    attributes.mode = status.mode;
    attributes.uid = status.uid;
    attributes.gid = status.gid;
    attributes.size = static_cast<std::uint32_t>(status.size);
    attributes.mtime = status.mtime;
    attributes.kind = status.kind;
    return attributes;
}

std::string JoinEntryPath(const RefString& directory, const RefString& name) {
    if (directory.IsEmpty()) return name.CStr();
    return std::string(directory.CStr()) + "\\" + name.CStr();
}

// Refuses a prefix that the header cannot hold whole or that extraction
// would refuse; path names the entry in the message.
HResult CheckPrefix(const RefString& prefix, const std::string& path) {
    if (prefix.Length() > static_cast<int>(kHeaderPrefixMax)) {
        std::fprintf(stderr, "Can't pack %s: its directory is longer than %d bytes\n", path.c_str(),
                     static_cast<int>(kHeaderPrefixMax));
        return E_NOT_ALLOWED;
    }
    if (IsUnsafeEntryPath(prefix.CStr())) {
        std::fprintf(stderr,
                     "Can't pack %s: its directory is absolute or contains \"..\"; pack it "
                     "relative to a directory above it\n",
                     path.c_str());
        return E_NOT_ALLOWED;
    }
    return S_OK;
}

}  // namespace

Packer::Packer(StreamCodec* codec, FileTable* table, std::uint8_t* workBuffer,
               PackObserver* observer)
    : codec_(codec), table_(table), work_(workBuffer), observer_(observer) {}

HResult Packer::PackItem(const RefString& item) {
    if (item.Length() > kMaxItemLength) {
        std::fprintf(stderr, "Can't pack %s: the item is longer than %d characters\n", item.CStr(),
                     kMaxItemLength);
        return E_NOT_ALLOWED;
    }
    RefString parent, pattern;
    SplitItem(item, &parent, &pattern);
    HResult status = BuildMarkerTemplate(parent);
    if (Failed(status)) return status;
    return WalkTree(parent, pattern, *this);
}

HResult Packer::BuildMarkerTemplate(const RefString& parent) {
    // An empty file of our own in the temporary directory gives the marker's
    // mode, owner and time; the tree being packed is never written to.
    UniqueFile scratch(CreateScratchFile(nullptr));
    FileStatus status;
    if (!scratch || !ReadFileStatus(scratch.get(), &status)) {
        std::fputs("Fatal error: can't create empty file\n", stderr);
        return E_FAIL;
    }
    status.size = 0;
    status.kind = EntryKind::kRegular;
    BuildEntryHeader(markerTemplate_, kDirectoryMarkerName, parent, AttributesOf(status));
    return S_OK;
}

HResult Packer::WriteToCodec(const std::uint8_t* data, std::uint32_t length) {
    std::int32_t written = 0;
    int status = codec_->Write(data, static_cast<std::int32_t>(length), &written);
    if (status < 0) return status;
    return written == static_cast<std::int32_t>(length) ? S_OK : E_OUTOFMEMORY;
}

HResult Packer::OnDirectory(const RefString& path) {
    HResult status = CheckPrefix(path, path.CStr());
    if (Failed(status)) return status;
    std::memset(work_, 0, kEntryHeaderSize);
    std::memcpy(work_, markerTemplate_, 500);
    SetHeaderPrefix(work_, path);
    return WriteToCodec(work_, kEntryHeaderSize);
}

HResult Packer::OnFile(const RefString& directory, const RefString& name) {
    const std::string path = JoinEntryPath(directory, name);
    HResult status = CheckPrefix(directory, path);
    if (Failed(status)) return status;
    if (name.Length() > static_cast<int>(kHeaderNameMax)) {
        std::fprintf(stderr, "Can't pack %s: its name is longer than %d bytes\n", path.c_str(),
                     static_cast<int>(kHeaderNameMax));
        return E_NOT_ALLOWED;
    }
    if (IsDirectoryMarkerName(name) || IsUnsafeEntryPath(name.CStr())) {
        std::fprintf(stderr, "Can't pack %s: extraction would not take a file of that name\n",
                     path.c_str());
        return E_NOT_ALLOWED;
    }

    UniqueFile file(OpenFileForReading(path.c_str()));
    if (!file) {
        std::fprintf(stderr, "Can't open file %s for reading, skipping\n", name.CStr());
        return S_OK;
    }
    std::printf("Processing file %s for compression\n", name.CStr());
    FileStatus info;
    if (!ReadFileStatus(file.get(), &info)) {
        std::fprintf(stderr, "Can't stat %s, skipping\n", name.CStr());
        return S_OK;
    }
    if (info.size > kMaxPackedFileSize) {
        std::fprintf(stderr, "Can't pack %s: files of 2 GiB or more do not fit the container\n",
                     path.c_str());
        return E_NOT_ALLOWED;
    }
    std::memset(work_, 0, kEntryHeaderSize);
    if (info.kind == EntryKind::kOther)
        std::fprintf(stderr, "Warning: file %s has unknown type\n", name.CStr());
    BuildEntryHeader(work_, name, directory, AttributesOf(info));
    const auto size = static_cast<std::uint32_t>(info.size);
    table_->AddEntry(name, size);
    if (observer_) observer_->OnFileStarted(path.c_str(), size);
    status = WriteToCodec(work_, kEntryHeaderSize);
    if (Failed(status)) return status;
    return PackContent(file.get(), path.c_str(), size);
}

HResult Packer::PackContent(std::FILE* file, const char* path, std::uint32_t size) {
    // Exactly the header's size goes into the entry stream: a file that
    // shrinks or grows while it is read would shift every later entry.
    std::uint32_t remaining = size;
    while (remaining > 0) {
        std::uint32_t want = remaining < kPieceSize ? remaining : kPieceSize;
        std::size_t got = std::fread(work_, 1, want, file);
        if (got > 0) {
            HResult status = WriteToCodec(work_, static_cast<std::uint32_t>(got));
            if (Failed(status)) return status;
            if (observer_) observer_->OnBytesPacked(got);
            remaining -= static_cast<std::uint32_t>(got);
        }
        if (got < want) break;
    }
    if (remaining > 0 || std::fgetc(file) != EOF || std::ferror(file)) {
        std::fprintf(stderr,
                     "Can't pack %s: its content did not match its size of %lu bytes "
                     "(it changed while it was read, or could not be read)\n",
                     path, static_cast<unsigned long>(size));
        return E_NOT_ALLOWED;
    }
    return S_OK;
}

}  // namespace zv
