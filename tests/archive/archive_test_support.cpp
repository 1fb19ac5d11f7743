#include "tests/archive/archive_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>

#include "archive/entry_header.h"
#include "archive/setup_archive.h"
#include "codec/codec.h"
#include "components/data_buffer.h"

namespace zv::test {

// The clock value separates test processes and the counter separates directories made within one
// clock tick. The path is made canonical only after the directory exists, as canonical fails on a
// missing path; links in the temporary path are thereby resolved.
ScratchDir::ScratchDir() {
    static std::atomic<int> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() /
            ("zvarch-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
    path_ = fs::canonical(path_);
}

// Owner rights are added back to the top directory first, so that a test that took them away does
// not block the removal. The error_code overloads keep the destructor from throwing.
ScratchDir::~ScratchDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string Internal(const fs::path& path) {
    std::string text = path.string();
#if !defined(_WIN32)
    std::replace(text.begin(), text.end(), '/', '\\');
#endif
    return text;
}

// The old directory is saved in the initializer, before the change; a dir that cannot be entered
// throws and leaves the current directory as it was.
CurrentDirectory::CurrentDirectory(const fs::path& dir) : saved_(fs::current_path()) {
    fs::current_path(dir);
}

CurrentDirectory::~CurrentDirectory() {
    std::error_code ignored;
    fs::current_path(saved_, ignored);
}

// Creates the missing parent directories, which WriteBytes does not. Binary mode keeps line ends
// unchanged, so sizes and byte comparisons hold on Windows too.
void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes ReadBytes(const fs::path& path) {
    std::string text = ReadFile(path);
    return Bytes(text.begin(), text.end());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::uint64_t CopyTree(const fs::path& source, const fs::path& target, std::uint64_t maxBytes) {
    std::vector<fs::path> files;
    // is_regular_file follows links, so links to files need the second test to be left out.
    for (const auto& entry : fs::recursive_directory_iterator(source))
        if (entry.is_regular_file() && !entry.is_symlink()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::uint64_t copied = 0;
    for (const fs::path& file : files) {
        std::uint64_t size = fs::file_size(file);
        // A file that would pass the limit is skipped, but later, smaller ones may still fit: with
        // a limit of 100 and sizes 60, 50 and 30, the first and third are copied and 90 is
        // returned. Sorting beforehand makes this choice the same on every run.
        if (maxBytes && copied + size > maxBytes) continue;
        fs::path to = target / fs::relative(file, source);
        fs::create_directories(to.parent_path());
        fs::copy_file(file, to);
        copied += size;
    }
    return copied;
}

std::vector<std::string> ListTree(const fs::path& dir) {
    std::vector<std::string> names;
    // A missing directory lists as empty, so CompareTrees finds it equal to an existing empty one.
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string name = fs::relative(entry.path(), dir).generic_string();
        if (entry.is_directory()) name += "/";
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> CompareTrees(const fs::path& a, const fs::path& b) {
    std::vector<std::string> differences;
    std::vector<std::string> left = ListTree(a), right = ListTree(b);
    if (left != right) {
        std::vector<std::string> only;
        // Needs both lists sorted, as ListTree returns them. The final "/" is part of the name, so
        // a file on one side and a directory of the same name on the other show up as two
        // differences.
        std::set_symmetric_difference(left.begin(), left.end(), right.begin(), right.end(),
                                      std::back_inserter(only));
        for (const auto& name : only) differences.push_back("only on one side: " + name);
    }
    for (const auto& name : left) {
        if (name.back() == '/' || !fs::exists(b / name)) continue;
        if (ReadFile(a / name) != ReadFile(b / name)) differences.push_back("differs: " + name);
    }
    return differences;
}

// RecordingSink ------------------------------------------------------------

HResult ZV_STDCALL RecordingSink::QueryInterface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    // With withProgress false the progress interface is refused like an unknown one, which lets a
    // test play a sink that lacks it.
    if (IsEqualGuid(iid, IID_IUnknown) || IsEqualGuid(iid, IID_ExtractionSink) ||
        (withProgress && IsEqualGuid(iid, IID_ExtractionSinkProgress))) {
        AddRef();
        *out = static_cast<ExtractionSink*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HResult ZV_STDCALL RecordingSink::OnManifest(std::uint32_t, DataBuffer* manifest) {
    calls.push_back("manifest");
    ++manifestCalls;
    manifestPresent = manifest != nullptr;
    // The text is copied here, so tests can read it after the buffer is gone. A null manifest is
    // still counted as a call but leaves manifestText alone.
    if (manifest)
        manifestText.assign(reinterpret_cast<const char*>(manifest->GetBuffer()),
                            manifest->GetSize());
    return manifestAnswer;
}

HResult ZV_STDCALL RecordingSink::OnFinished(HResult status) {
    calls.push_back("finished");
    finished.push_back(status);
    return S_OK;
}

HResult ZV_STDCALL RecordingSink::OnCompleted(HResult) {
    calls.push_back("completed");
    return S_OK;
}

HResult ZV_STDCALL RecordingSink::OnSpaceNeeded(std::uint32_t totalBytes) {
    calls.push_back("space");
    spaceNeeded = totalBytes;
    return spaceAnswer;
}

HResult ZV_STDCALL RecordingSink::OnProgress(std::uint32_t percent) {
    // A run of progress calls becomes one entry in calls, so tests can compare the order of events
    // without knowing how many reports came; progress keeps each percentage.
    if (calls.empty() || calls.back() != "progress") calls.push_back("progress");
    // The index is taken before the push, so cancelAtProgressCall = 2 cancels on the third report,
    // and the default -1 matches none.
    int call = static_cast<int>(progress.size());
    progress.push_back(percent);
    return call == cancelAtProgressCall ? cancelAnswer : S_OK;
}

HResult ZV_STDCALL RecordingSink::GetSourceSize(std::uint32_t* bytes) {
    *bytes = sourceSize;
    return S_OK;
}

// MemorySource -------------------------------------------------------------

HResult ZV_STDCALL MemorySource::QueryInterface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualGuid(iid, IID_IUnknown) || IsEqualGuid(iid, IID_DataSource)) {
        AddRef();
        *out = static_cast<DataSource*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HResult ZV_STDCALL MemorySource::Init(std::uint32_t flags, DataSink* sink) {
    // Bit 0 of flags is required; without it no sink is stored.
    if (!(flags & 1)) return E_NOT_ALLOWED;
    sink_ = sink;
    if (sink_) {
        // This reference is held until Close. InitDone arrives while Init is still running, so the
        // sink must be ready for it before it calls Init.
        sink_->AddRef();
        sink_->InitDone(S_OK);
    }
    return S_OK;
}

HResult ZV_STDCALL MemorySource::Close() {
    ++closes;
    if (sink_) {
        // CloseDone comes before Release, while the reference still keeps the sink alive. A second
        // Close raises closes but notifies nobody.
        sink_->CloseDone(S_OK);
        sink_->Release();
        sink_ = nullptr;
    }
    return S_OK;
}

HResult ZV_STDCALL MemorySource::Read(std::uint32_t count) {
    requests.push_back(count);
    std::size_t left = bytes_.size() - position_;
    std::size_t n = std::min<std::size_t>(count, left);
    if (chunkLimit) n = std::min<std::size_t>(n, chunkLimit);
    // Reached at the end of the bytes, and also by a request for 0 bytes. With 10 bytes and
    // chunkLimit 4, Read(8) delivers 4, 4 and 2 bytes, and the fourth call lands here.
    if (n == 0) {
        if (sink_) readDoneAnswers.push_back(sink_->ReadDone(S_END_OF_DATA, nullptr));
        return S_END_OF_DATA;
    }
    DataBuffer* chunk =
        CreateDataBufferWith(bytes_.data() + position_, static_cast<std::uint32_t>(n));
    if (!chunk) return E_OUTOFMEMORY;
    // Advanced before ReadDone, so a sink that calls Read from inside the callback gets the
    // following bytes and not the same chunk again.
    position_ += n;
    HResult status = S_OK;
    if (sink_) {
        status = sink_->ReadDone(S_OK, chunk);
        readDoneAnswers.push_back(status);
    }
    // Gives up the source's own reference; a sink that wants the chunk after ReadDone has to hold
    // one itself.
    chunk->Release();
    return status;
}

// Entry streams and containers ------------------------------------------------

Bytes EntryHeaderBytes(const std::string& name, const std::string& prefix, std::uint32_t size) {
    // Mode and time are fixed so that equal arguments give equal headers. The size is a separate
    // argument, so a test can announce a size that differs from the content that follows.
    Bytes header(kEntryHeaderSize);
    EntryAttributes attributes;
    attributes.mode = 0100644;
    attributes.size = size;
    attributes.mtime = 1700000000;
    BuildEntryHeader(header.data(), name.c_str(), prefix.c_str(), attributes);
    return header;
}

// Contents follow their headers without padding to 512 bytes and without closing blocks, unlike
// tar: a 5-byte file takes 512 + 5 = 517 bytes.
Bytes EntryStream(const std::vector<Entry>& entries) {
    Bytes stream;
    for (const Entry& entry : entries) {
        Bytes header = EntryHeaderBytes(entry.name, entry.prefix,
                                        static_cast<std::uint32_t>(entry.content.size()));
        stream.insert(stream.end(), header.begin(), header.end());
        stream.insert(stream.end(), entry.content.begin(), entry.content.end());
    }
    return stream;
}

namespace {

struct MemoryReader {
    const Bytes* bytes;
    std::size_t position = 0;
};

int ReadMemory(unsigned char* buffer, int count, void* context) {
    auto* reader = static_cast<MemoryReader*>(context);
    // At the end n is 0, which is returned as the end of input; the copy is then skipped, because
    // an empty vector may have a null data pointer.
    std::size_t n = std::min<std::size_t>(count, reader->bytes->size() - reader->position);
    if (n) std::memcpy(buffer, reader->bytes->data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

int WriteMemory(const unsigned char* buffer, int count, void* context) {
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), buffer,
                                         buffer + count);
    return count;
}

// Most significant byte first: 0x01020304 is written as 01 02 03 04. shift must be signed, as the
// loop ends when it reaches -8.
void PutBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

Bytes CompressedStream(const Bytes& plain, int setting) {
    MemoryReader reader{&plain};
    Bytes out;
    // GoogleTest allows one stdout capture at a time, so this must not be called while another is
    // active, such as the one in PackItems.
    testing::internal::CaptureStdout();  // the compressor's banner line
    int status = Compress(ReadMemory, &reader, WriteMemory, &out, setting);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    return out;
}

// With 1000 bytes and the default blockSize the blocks hold 511 and 489 bytes, and the stream is 3
// + 2 * 5 + 1000 + 1 = 1014 bytes long. blockSize must be above 0, since the loop advances by it.
// Empty input gives just the 3 opening bytes and the final zero.
Bytes StoredStream(const Bytes& plain, std::size_t blockSize) {
    Bytes out = {0xFE, 0x49, 0x06};
    for (std::size_t at = 0; at < plain.size(); at += blockSize) {
        std::size_t n = std::min(blockSize, plain.size() - at);
        out.push_back(0x01);
        // Block lengths go least significant byte first, the reverse of PutBigEndian: 511 becomes
        // FF 01 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(n >> shift));
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_NE(plain[at + i], 0xA7);
            out.push_back(plain[at + i]);
        }
    }
    out.push_back(0x00);
    return out;
}

Bytes TableBytes(const std::vector<std::pair<std::string, std::uint32_t>>& files) {
    Bytes table;
    PutBigEndian(table, static_cast<std::uint32_t>(files.size()));
    for (const auto& [name, size] : files) {
        // The length is a single byte, so names may have at most 255 characters. One file "a.txt"
        // of 5 bytes gives 4 + 1 + 5 + 4 = 14 table bytes.
        table.push_back(static_cast<std::uint8_t>(name.size()));
        table.insert(table.end(), name.begin(), name.end());
        PutBigEndian(table, size);
    }
    return table;
}

// Only the name goes into the table, not the prefix. Markers are missing from the count as well,
// though EntryStream still writes their headers.
Bytes TableFor(const std::vector<Entry>& entries) {
    std::vector<std::pair<std::string, std::uint32_t>> files;
    for (const Entry& entry : entries)
        if (!IsDirectoryMarkerName(entry.name.c_str()))
            files.emplace_back(entry.name, static_cast<std::uint32_t>(entry.content.size()));
    return TableBytes(files);
}

// The payload has no length field and runs to the end. With a 14-byte table and an empty manifest
// it starts at offset 4 + 4 + 14 + 4 = 26.
Bytes Container(const Bytes& table, const std::string& manifest, const Bytes& payload) {
    Bytes out = {'.', 'p', 'k', 'v'};
    PutBigEndian(out, static_cast<std::uint32_t>(table.size()));
    out.insert(out.end(), table.begin(), table.end());
    PutBigEndian(out, static_cast<std::uint32_t>(manifest.size()));
    out.insert(out.end(), manifest.begin(), manifest.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

HResult ExtractBytes(const Bytes& container, const fs::path& destination, RecordingSink* sink,
                     std::vector<std::uint32_t>* requests, std::uint32_t chunkLimit) {
    MemorySource source(container);
    // The source lives on the stack and its Release only counts down. This one reference is the
    // baseline for the check below, which has to wait until the archiver is released.
    source.AddRef();
    source.chunkLimit = chunkLimit;
    auto* archive = new SetupArchive;
    Archiver* archiver = nullptr;
    archive->QueryInterface(IID_Archiver, reinterpret_cast<void**>(&archiver));
    HResult status = archiver->ExtractSource(&source, Internal(destination).c_str(), sink);
    archiver->Release();
    EXPECT_EQ(source.references, 1u) << "the archive keeps no reference on the source";
    if (requests) *requests = source.requests;
    return status;
}

HResult PackItems(const fs::path& base, const std::vector<std::string>& items,
                  const fs::path& output, const std::string& manifest, std::string* out,
                  std::string* err) {
    std::vector<RefString> list;
    for (const std::string& item : items) list.emplace_back(item.c_str());
    DataBuffer* buffer = nullptr;
    // An empty manifest is passed to Pack as a null buffer, not as a buffer of length 0.
    if (!manifest.empty())
        buffer = CreateDataBufferWith(manifest.data(), static_cast<std::uint32_t>(manifest.size()));
    auto* archive = new SetupArchive;
    archive->AddRef();
    HResult status;
    {
        // Relative items resolve against base, and so does a relative output. The inner block
        // restores the old directory before the archive is released.
        CurrentDirectory here(base);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        status = archive->Pack(Internal(output).c_str(), static_cast<std::uint16_t>(list.size()),
                               list.data(), buffer);
        // Pushes text still held by stdio into the capture before it is read. Both captures are
        // ended even when the caller wants neither text, or the next one could not start.
        std::fflush(stdout);
        std::string printed = testing::internal::GetCapturedStdout();
        std::string errors = testing::internal::GetCapturedStderr();
        if (out) *out = printed;
        if (err) *err = errors;
    }
    archive->Release();
    if (buffer) buffer->Release();
    return status;
}

}  // namespace zv::test
