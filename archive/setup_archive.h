// SetupArchive, the component that reads and writes ".pkv" containers: the
// launcher extracts its embedded container with it (ExtractSource), the pkv
// tool and the tests also extract files (ExtractFile) and pack directory trees
// (Pack).
//
// Interfaces: the primary one is DataSink followed by the archive's own slots
// (see archive_base.h), answered as IID_DataSink; the second is Archiver
// (IID_Archiver). InnerQueryInterface answers IID_IUnknown (the inner
// unknown), IID_DataSink and IID_Archiver; anything else E_NOINTERFACE with a
// null result, a null result pointer E_POINTER.
//
// Creation: `new (std::nothrow) SetupArchive` gives an object with count 0;
// take an interface with QueryInterface (which adds the first reference) or
// AddRef it; the Release that reaches 0 deletes it. An object whose count is
// still 0 may be deleted directly.
//
// Outcomes of an extraction (OnFinished, and the result of ExtractFile):
//   S_OK               every entry written and the container complete
//   E_ARCHIVE_INVALID  bad magic, T or M above 16384, a table that does not
//                      read, a container that ends early, a payload the
//                      decoder refuses or leaves unfinished, an entry stream
//                      that ends inside a header or a file, or fewer files or
//                      bytes than the table lists
//   E_ARCHIVE_WRITE    a directory or file could not be created or written,
//                      an output path exists already, or an entry's name or
//                      prefix would leave the destination
//   E_OUTOFMEMORY      the file table or a codec component cannot be made
//   other              what OnSpaceNeeded, OnManifest or OnProgress returned
//                      (E_CANCELLED to cancel)
// Files written before a failure stay; nothing is written outside the
// destination.
//
// Pack's outcomes: S_OK; E_ARCHIVE_WRITE (temporary or output file cannot be
// made or written); E_FAIL (the marker template's scratch file); E_NOT_ALLOWED
// (an item or a file that the container cannot hold: see Pack); a codec
// status. A failed Pack writes no output file; its reasons are printed on
// standard error.
//
// One thread; no operation may start while another runs on the same object.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "archive/archive_base.h"
#include "archive/file_table.h"
#include "archive/native_file.h"
#include "archive/pack_observer.h"
#include "codec/codec_component.h"
#include "components/data_buffer.h"
#include "foundation/component_base.h"

namespace zv {

inline constexpr char kContainerMagic[] = ".pkv";
inline constexpr std::uint32_t kMaxTableLength = 16384;
inline constexpr std::uint32_t kMaxManifestLength = 16384;
inline constexpr std::uint32_t kPayloadChunkSize = 32768;
inline constexpr std::int32_t kWorkBufferSize = 32768;
inline constexpr std::int32_t kDefaultPackBlockSetting = 6;
inline constexpr std::int32_t kMinPackBlockSetting = 1;
inline constexpr std::int32_t kMaxPackBlockSetting = 128;

class SetupArchive final : public Component<ArchiveBase, IID_DataSink> {
  public:
    SetupArchive();
    ~SetupArchive() override;

    HResult InnerQueryInterface(const Guid& iid, void** out) override;

    // DataSink: the chunk state machine of the container head and payload.
    HResult ZV_STDCALL ReadDone(HResult status, DataBuffer* buffer) override;

    HResult ZV_STDCALL GetMagic(const char** text) override;
    // The file table's listing, or "PKV Header is invalid\n" on standard
    // output when no table has been read.
    HResult ZV_STDCALL PrintListing() override;
    // The base's Prepare, then a fresh codec component.
    HResult ZV_STDCALL Prepare(const char* destination, ExtractionSink* sink) override;
    // Parse state 0, drain mode 0, requested size 8, requests of 512 bytes,
    // the sink's source size as the expected total.
    void ZV_STDCALL ResetParse() override;

    // Archiver. Pack refuses, with a message on standard error naming the path
    // and no output file, what extraction would refuse or misread: an item
    // longer than 1023 characters, a name above 99 bytes, a prefix above 154
    // bytes, an absolute, drive or ".." prefix, a file named like the
    // directory marker, a file of 2 GiB or more, a file whose content does not
    // match its size while it is read, a table or manifest above 16384 bytes.
    HResult ZV_STDCALL Pack(const char* outputPath, std::uint16_t itemCount, const RefString* items,
                            DataBuffer* manifest) override;

    // For tools and tests (not interface slots).
    // Told about each file and each piece of content as Pack goes (null: none).
    void SetPackObserver(PackObserver* observer) { packObserver_ = observer; }
    // The block-size setting that Pack's compressed streams get, from
    // kMinPackBlockSetting to kMaxPackBlockSetting (default kDefaultPackBlockSetting):
    // a block holds up to setting x 166,666 bytes. S_OK, or E_NOT_ALLOWED with
    // the setting unchanged for anything outside that range.
    HResult SetPackBlockSetting(std::int32_t setting);
    std::int32_t PackBlockSetting() const { return packBlockSetting_; }
    // The table read by the last extraction or written by the last Pack.
    const FileTable* GetFileTable() const { return fileTable_; }
    // The path that the last E_ARCHIVE_WRITE concerned (empty when none).
    const std::string& FailedPath() const { return failedPath_; }

  private:
    HResult PackContainer(const char* outputPath, std::uint16_t itemCount, const RefString* items,
                          DataBuffer* manifest);
    HResult HandleChunk(HResult status, DataBuffer* buffer);
    HResult ReadHead(const std::uint8_t* data, std::uint32_t size);
    HResult ReadTable(const std::uint8_t* data, std::uint32_t size);
    HResult ReadManifestLength(const std::uint8_t* data, std::uint32_t size);
    HResult ReadManifest(DataBuffer* buffer, std::uint32_t size);
    HResult FeedPayload(const std::uint8_t* data, std::uint32_t size);
    HResult Drain();
    HResult BeginEntry();
    bool IsPreparedLevel(const std::string& prefix, std::size_t length) const;
    HResult WriteContent(std::uint32_t count);
    HResult FinishPayload();
    HResult FinishFile();
    HResult Fail(HResult status);
    HResult FailWrite(const std::string& path);
    void CloseOutputFile();
    bool ProgressStops(HResult status, HResult* answer);

    FileTable* fileTable_ = nullptr;
    CodecComponent* codec_ = nullptr;
    std::uint8_t* workBuffer_ = nullptr;
    DataBuffer* manifest_ = nullptr;
    NewFileWriter outputFile_;
    std::uint32_t drainMode_ = 0;
    std::uint32_t headerOffset_ = 0;
    std::int32_t minimumRequest_ = 512;
    std::int32_t maximumRequest_ = 512;
    std::int32_t contentSize_ = 0;
    std::int32_t written_ = 0;
    std::uint32_t received_ = 0;
    std::uint32_t expectedTotal_ = 0;

    // Beyond the described state: what the completeness checks at the end of
    // the payload compare with the table, and the tools' hooks.
    bool payloadFinished_ = false;
    std::uint32_t filesExtracted_ = 0;
    std::uint64_t bytesExtracted_ = 0;
    std::string currentPath_;
    std::string failedPath_;
    // The prefix of the last entry, whose directory levels all exist.
    std::string preparedPrefix_;
    PackObserver* packObserver_ = nullptr;
    std::int32_t packBlockSetting_ = kDefaultPackBlockSetting;
};

}  // namespace zv
