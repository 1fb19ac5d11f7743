// Helpers of the archive tests: scratch directories, internal paths, tree
// copies and comparisons, a recording ExtractionSink, an in-memory DataSource
// that answers like the launcher's, hand-made entry streams and containers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/interfaces.h"
#include "foundation/ref_string.h"

namespace zv::test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A fresh directory below the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

// The internal form of a path ("\" between levels; on POSIX "/" becomes "\").
std::string Internal(const fs::path& path);

// Makes the current directory dir for the object's life.
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const fs::path& dir);
    ~CurrentDirectory();

  private:
    fs::path saved_;
};

void WriteFile(const fs::path& path, const std::string& content);
std::string ReadFile(const fs::path& path);
Bytes ReadBytes(const fs::path& path);
void WriteBytes(const fs::path& path, const Bytes& bytes);

// Copies the regular files of source below target (at most maxBytes in all,
// taken in path order; 0: no limit); returns the bytes copied.
std::uint64_t CopyTree(const fs::path& source, const fs::path& target, std::uint64_t maxBytes = 0);
// Every difference between two trees (files, their bytes, directories); empty
// when they are equal.
std::vector<std::string> CompareTrees(const fs::path& a, const fs::path& b);
// Every entry below dir, relative, "/" separated, directories with a final "/".
std::vector<std::string> ListTree(const fs::path& dir);

// An ExtractionSink that records every call and answers as configured. It
// answers IID_ExtractionSinkProgress unless withProgress is false.
class RecordingSink final : public ExtractionSink {
  public:
    HResult ZV_STDCALL QueryInterface(const Guid& iid, void** out) override;
    std::uint32_t ZV_STDCALL AddRef() override { return ++references; }
    std::uint32_t ZV_STDCALL Release() override { return --references; }
    HResult ZV_STDCALL OnManifest(std::uint32_t reserved, DataBuffer* manifest) override;
    HResult ZV_STDCALL OnFinished(HResult status) override;
    HResult ZV_STDCALL OnCompleted(HResult status) override;
    HResult ZV_STDCALL OnSpaceNeeded(std::uint32_t totalBytes) override;
    HResult ZV_STDCALL OnProgress(std::uint32_t percent) override;
    HResult ZV_STDCALL GetSourceSize(std::uint32_t* bytes) override;

    // Configuration.
    bool withProgress = true;
    std::uint32_t sourceSize = 0;
    HResult spaceAnswer = S_OK;
    HResult manifestAnswer = S_OK;
    int cancelAtProgressCall = -1;  // this OnProgress call (0-based) answers cancelAnswer
    HResult cancelAnswer = E_CANCELLED;

    // Record.
    std::uint32_t references = 0;
    std::vector<std::string> calls;  // "manifest", "space", "progress", "finished"
    int manifestCalls = 0;
    bool manifestPresent = false;
    std::string manifestText;
    std::uint32_t spaceNeeded = 0;
    std::vector<std::uint32_t> progress;
    std::vector<HResult> finished;
};

// A DataSource over bytes in memory that answers like the launcher's
// ResourceStream: chunks of at most the requested size (or of at most
// chunkLimit bytes when set), and at the end ReadDone(S_END_OF_DATA, null)
// with S_END_OF_DATA returned whatever ReadDone answered.
class MemorySource final : public DataSource {
  public:
    explicit MemorySource(Bytes bytes) : bytes_(std::move(bytes)) {}
    HResult ZV_STDCALL QueryInterface(const Guid& iid, void** out) override;
    std::uint32_t ZV_STDCALL AddRef() override { return ++references; }
    std::uint32_t ZV_STDCALL Release() override { return --references; }
    HResult ZV_STDCALL Init(std::uint32_t flags, DataSink* sink) override;
    HResult ZV_STDCALL Reserved1() override { return E_NOT_ALLOWED; }
    HResult ZV_STDCALL Close() override;
    HResult ZV_STDCALL Read(std::uint32_t count) override;
    HResult ZV_STDCALL Reserved2() override { return E_NOT_ALLOWED; }
    HResult ZV_STDCALL Seek(std::int32_t, std::int32_t) override { return S_OK; }
    HResult ZV_STDCALL Reserved3() override { return E_NOT_ALLOWED; }

    std::uint32_t references = 0;
    std::uint32_t chunkLimit = 0;
    std::vector<std::uint32_t> requests;
    std::vector<HResult> readDoneAnswers;
    int closes = 0;

  private:
    Bytes bytes_;
    std::size_t position_ = 0;
    DataSink* sink_ = nullptr;
};

// One entry of a hand-made entry stream.
struct Entry {
    std::string name;
    std::string prefix;
    std::string content;
};

// The entry stream of entries: a header (built as the packer builds them)
// and the content of each.
Bytes EntryStream(const std::vector<Entry>& entries);
// The 512-byte header of one entry with size as its size field.
Bytes EntryHeaderBytes(const std::string& name, const std::string& prefix, std::uint32_t size);
// A complete compressed stream of plain made by the codec's compressor.
Bytes CompressedStream(const Bytes& plain, int setting = 6);
// A complete compressed stream of plain made only of stored blocks of at most
// blockSize bytes (plain must not hold the escape byte 0xA7), so that its
// length is exactly 3 + blocks * 5 + plain.size() + 1.
Bytes StoredStream(const Bytes& plain, std::size_t blockSize = 511);
// The file table bytes for (name, size) pairs.
Bytes TableBytes(const std::vector<std::pair<std::string, std::uint32_t>>& files);
// A container: magic, T and the table, M and the manifest, then payload.
Bytes Container(const Bytes& table, const std::string& manifest, const Bytes& payload);
// The table that lists the files of entries (markers left out).
Bytes TableFor(const std::vector<Entry>& entries);

// Runs ExtractSource over bytes into destination with sink (which may be
// null); returns ExtractSource's result. requests receives the sizes asked of
// the source.
HResult ExtractBytes(const Bytes& container, const fs::path& destination, RecordingSink* sink,
                     std::vector<std::uint32_t>* requests = nullptr, std::uint32_t chunkLimit = 0);

// Packs items (internal form) relative to the directory base into output;
// the archive's stdout and stderr lines go to *out and *err when given.
HResult PackItems(const fs::path& base, const std::vector<std::string>& items,
                  const fs::path& output, const std::string& manifest = std::string(),
                  std::string* out = nullptr, std::string* err = nullptr);

}  // namespace zv::test
