// SetupArchive: construction, interface lookup, listing, and the extraction
// side: the chunk state machine over the container head and payload, and the
// drain step that turns the decoded entry stream into directories and files.
#include "archive/setup_archive.h"

#include <cstring>
#include <new>

#include "archive/entry_header.h"
#include "archive/entry_path.h"
#include "archive/native_file.h"
#include "foundation/dbcs.h"
#include "platform/directory.h"

namespace zv {
namespace {

constexpr std::uint32_t kHeadSize = 8;    // magic and T
constexpr std::uint32_t kLengthSize = 4;  // M
constexpr std::int32_t kHeaderRequest = 512;

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace

SetupArchive::SetupArchive() : workBuffer_(new (std::nothrow) std::uint8_t[kWorkBufferSize]) {}

SetupArchive::~SetupArchive() {
    CloseOutputFile();
    if (fileTable_) fileTable_->Release();
    delete[] workBuffer_;
    if (manifest_) manifest_->Release();
    if (codec_) codec_->Release();
}

HResult SetupArchive::InnerQueryInterface(const Guid& iid, void** out) {
    return AnswerQuery(iid, out,
                       {{&IID_DataSink, static_cast<DataSink*>(this)},
                        {&IID_Archiver, static_cast<Archiver*>(this)}});
}

HResult ZV_STDCALL SetupArchive::GetMagic(const char** text) {
    if (!text) return E_POINTER;
    *text = kContainerMagic;
    return S_OK;
}

HResult ZV_STDCALL SetupArchive::PrintListing() {
    if (!fileTable_) {
        std::fputs("PKV Header is invalid\n", stdout);
        return S_OK;
    }
    fileTable_->Print();
    return S_OK;
}

HResult ZV_STDCALL SetupArchive::Prepare(const char* destination, ExtractionSink* sink) {
    ArchiveBase::Prepare(destination, sink);
    if (codec_) codec_->Release();
    codec_ = new (std::nothrow) CodecComponent;
    if (codec_) codec_->AddRef();
    return S_OK;
}

void ZV_STDCALL SetupArchive::ResetParse() {
    CloseOutputFile();
    parseState_ = kParseHead;
    drainMode_ = 0;
    requestedSize_ = static_cast<std::uint32_t>(std::strlen(kContainerMagic)) + 4;
    minimumRequest_ = maximumRequest_ = kHeaderRequest;
    payloadFinished_ = false;
    filesExtracted_ = 0;
    bytesExtracted_ = 0;
    failedPath_.clear();
    preparedPrefix_.clear();
    expectedTotal_ = 0;
    if (sink_) {
        ExtractionSink* progress = nullptr;
        if (sink_->QueryInterface(IID_ExtractionSinkProgress,
                                  reinterpret_cast<void**>(&progress)) == S_OK &&
            progress) {
            std::uint32_t total = 0;
            if (progress->GetSourceSize(&total) == S_OK) expectedTotal_ = total;
            progress->Release();
        }
    }
}

void SetupArchive::CloseOutputFile() {
    outputFile_.Close();
}

HResult SetupArchive::Fail(HResult status) {
    CloseOutputFile();
    parseState_ = kParseFailed;
    return status;
}

HResult SetupArchive::FailWrite(const std::string& path) {
    failedPath_ = path;
    return Fail(E_ARCHIVE_WRITE);
}

HResult ZV_STDCALL SetupArchive::ReadDone(HResult status, DataBuffer* buffer) {
    lastReadResult_ = HandleChunk(status, buffer);
    return lastReadResult_;
}

bool SetupArchive::ProgressStops(HResult status, HResult* answer) {
    if (Failed(status) || !sink_ || expectedTotal_ == 0) return false;
    ExtractionSink* progress = nullptr;
    if (sink_->QueryInterface(IID_ExtractionSinkProgress, reinterpret_cast<void**>(&progress)) !=
            S_OK ||
        !progress)
        return false;
    double percent = static_cast<double>(received_) / expectedTotal_ * 100.0;
    std::uint32_t shown = percent >= 100.0 ? 100u : static_cast<std::uint32_t>(percent);
    *answer = progress->OnProgress(shown);
    progress->Release();
    return *answer != S_OK;
}

HResult SetupArchive::HandleChunk(HResult status, DataBuffer* buffer) {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (status == S_OK && buffer) {
        data = buffer->GetBuffer();
        size = buffer->GetSize();
    }
    received_ += size;

    // Any answer but S_OK from OnProgress (E_CANCELLED to cancel) stops the
    // run before the chunk is used; the file being written stays, closed.
    HResult answer = S_OK;
    if (ProgressStops(status, &answer)) {
        CloseOutputFile();
        return answer;
    }
    if (size != requestedSize_) lastChunk_ = 1;

    switch (parseState_) {
        case kParseHead:
            status = ReadHead(data, size);
            break;
        case kParseTable:
            status = ReadTable(data, size);
            break;
        case kParseManifestLength:
            status = ReadManifestLength(data, size);
            break;
        case kParseManifest:
            status = ReadManifest(buffer, size);
            break;
        case kParsePayload:
            status = FeedPayload(data, size);
            break;
        default:
            return status;
    }
    // The last chunk came before the payload was complete: the container ends
    // early (or the source delivered more than it was asked for).
    if (status == S_OK && lastChunk_ && parseState_ != kParseFailed && !payloadFinished_)
        return Fail(E_ARCHIVE_INVALID);
    return status;
}

HResult SetupArchive::ReadHead(const std::uint8_t* data, std::uint32_t size) {
    if (size < kHeadSize || std::memcmp(data, kContainerMagic, 4) != 0)
        return Fail(E_ARCHIVE_INVALID);
    std::uint32_t tableLength = BigEndian32(data + 4);
    if (tableLength > kMaxTableLength) return Fail(E_ARCHIVE_INVALID);
    requestedSize_ = tableLength;
    parseState_ = kParseTable;
    return S_OK;
}

HResult SetupArchive::ReadTable(const std::uint8_t* data, std::uint32_t size) {
    // A table chunk shorter than T is a container cut inside its table.
    if (size == 0 || size != requestedSize_) return Fail(E_ARCHIVE_INVALID);
    if (fileTable_) fileTable_->Release();
    fileTable_ = new (std::nothrow) FileTable;
    if (!fileTable_) return Fail(E_OUTOFMEMORY);
    fileTable_->AddRef();
    ByteReaderObject reader;
    reader.AddRef();  // held for the reader's whole scope
    if (!reader.Parse(data, size, fileTable_)) return Fail(E_ARCHIVE_INVALID);
    HResult status = S_OK;
    if (sink_) {
        std::uint16_t count = 0;
        std::uint32_t total = 0;
        fileTable_->GetTotals(&count, &total);
        status = sink_->OnSpaceNeeded(total);
    }
    requestedSize_ = kLengthSize;
    parseState_ = kParseManifestLength;
    return status;
}

HResult SetupArchive::ReadManifestLength(const std::uint8_t* data, std::uint32_t size) {
    if (size < kLengthSize) return Fail(E_ARCHIVE_INVALID);
    std::uint32_t manifestLength = BigEndian32(data);
    if (manifestLength > kMaxManifestLength) return Fail(E_ARCHIVE_INVALID);
    if (manifestLength > 0) {
        requestedSize_ = manifestLength;
        parseState_ = kParseManifest;
        return S_OK;
    }
    HResult status = sink_ ? sink_->OnManifest(0, nullptr) : S_OK;
    parseState_ = kParsePayload;
    requestedSize_ = kPayloadChunkSize;
    return status;
}

HResult SetupArchive::ReadManifest(DataBuffer* buffer, std::uint32_t size) {
    // A manifest shorter than M is a container cut inside its manifest.
    if (size == 0 || size != requestedSize_) return Fail(E_ARCHIVE_INVALID);
    HResult status = S_OK;
    if (sink_) {
        if (manifest_) manifest_->Release();
        manifest_ = buffer;
        manifest_->AddRef();
        status = sink_->OnManifest(0, buffer);
        manifest_->Release();
        manifest_ = nullptr;
    }
    parseState_ = kParsePayload;
    requestedSize_ = kPayloadChunkSize;
    return status;
}

HResult SetupArchive::FeedPayload(const std::uint8_t* data, std::uint32_t size) {
    if (!codec_ || !workBuffer_) return Fail(E_OUTOFMEMORY);
    static const std::uint8_t kNothing = 0;
    const std::uint8_t* bytes = data ? data : &kNothing;
    std::int32_t consumed = 0;
    const auto length = static_cast<std::int32_t>(size);
    if (lastChunk_) {
        codec_->FeedFinal(bytes, length, &consumed);
    } else {
        codec_->Feed(bytes, length, &consumed);
    }
    // The queue could not take the whole chunk (no memory for it).
    if (consumed != length) return Fail(E_OUTOFMEMORY);
    HResult status = Drain();
    if (status == S_OK && lastChunk_) status = FinishPayload();
    return status;
}

HResult SetupArchive::FinishPayload() {
    // The decoder refused the payload, or was left waiting for more of it.
    if (codec_->DecodeStatus() != 0) return Fail(E_ARCHIVE_INVALID);
    // The entry stream ended inside a file's content, or inside a header
    // (fewer than 512 bytes are left over).
    if (drainMode_ == 1) return Fail(E_ARCHIVE_INVALID);
    std::int32_t leftOver = 0;
    codec_->ReadOutput(workBuffer_, 0, kHeaderRequest, &leftOver);
    if (leftOver > 0) return Fail(E_ARCHIVE_INVALID);
    // Fewer files or bytes than the table lists.
    if (fileTable_ &&
        (filesExtracted_ < fileTable_->EntryCount() || bytesExtracted_ < fileTable_->TotalBytes()))
        return Fail(E_ARCHIVE_INVALID);
    payloadFinished_ = true;
    return S_OK;
}

HResult SetupArchive::Drain() {
    std::int32_t count = 0;
    codec_->ReadOutput(workBuffer_, minimumRequest_, maximumRequest_, &count);
    while (count > 0) {
        HResult status =
            drainMode_ == 0 ? BeginEntry() : WriteContent(static_cast<std::uint32_t>(count));
        if (status != S_OK) return status;
        codec_->ReadOutput(workBuffer_, minimumRequest_, maximumRequest_, &count);
    }
    return S_OK;
}

HResult SetupArchive::BeginEntry() {
    const std::string name = HeaderName(workBuffer_);
    const std::string prefix = HeaderPrefix(workBuffer_);
    // Nothing may be written outside the destination.
    if (IsUnsafeEntryPath(prefix) || IsUnsafeEntryPath(name))
        return FailWrite(prefix.empty() ? name : prefix + "\\" + name);

    // Directory levels below the destination, from the top.
    std::string target = destination_.CStr();
    if (!prefix.empty()) {
        const char* text = prefix.c_str();
        for (const char* p = text;; p = DbcsNext(p)) {
            if ((*p == 0 || DbcsIsByteChar(p, '\\')) &&
                !IsPreparedLevel(prefix, static_cast<std::size_t>(p - text))) {
                std::string level = target + std::string(text, p - text);
                Directory directory;
                directory.SetPath(level.c_str());
                if (!directory.Exists() && !directory.Create()) return FailWrite(level);
            }
            if (*p == 0) break;
        }
        target += prefix;
        target += '\\';
    }
    preparedPrefix_ = prefix;
    if (IsDirectoryMarkerName(name.c_str())) return S_OK;

    // An existing file is never overwritten: the creation itself refuses any
    // path under which something exists.
    const std::string path = target + name;
    if (!outputFile_.Create(path.c_str())) return FailWrite(path);
    currentPath_ = path;
    contentSize_ = HeaderSize(workBuffer_);
    if (contentSize_ > 0) {
        drainMode_ = 1;
        written_ = 0;
        minimumRequest_ = 0;
        maximumRequest_ = contentSize_ < kWorkBufferSize ? contentSize_ : kWorkBufferSize;
        return S_OK;
    }
    return FinishFile();
}

// The entries of one directory come one after the other, so the levels of
// the last prefix, which all exist, are not tested again: a level (the first
// length bytes of the entry's prefix) is known when the last prefix has the
// same bytes and a separator or its end after them.
bool SetupArchive::IsPreparedLevel(const std::string& prefix, std::size_t length) const {
    return length <= preparedPrefix_.size() &&
           (length == preparedPrefix_.size() || preparedPrefix_[length] == '\\') &&
           preparedPrefix_.compare(0, length, prefix, 0, length) == 0;
}

HResult SetupArchive::WriteContent(std::uint32_t count) {
    if (!outputFile_.Write(workBuffer_, count)) return FailWrite(currentPath_);
    written_ += static_cast<std::int32_t>(count);
    bytesExtracted_ += count;
    const std::int32_t remaining = contentSize_ - written_;
    if (remaining < kWorkBufferSize) maximumRequest_ = remaining;
    if (written_ == contentSize_) return FinishFile();
    return S_OK;
}

HResult SetupArchive::FinishFile() {
    // A file is complete only when its bytes reached the disk.
    if (!outputFile_.Close()) return FailWrite(currentPath_);
    ++filesExtracted_;
    drainMode_ = 0;
    minimumRequest_ = maximumRequest_ = kHeaderRequest;
    return S_OK;
}

}  // namespace zv
