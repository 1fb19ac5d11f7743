/*
 * Runs an extraction from a DataSource or an open C file, handing each chunk to ReadDone, which
 * the container class supplies. Prepare sets the destination and sink and resets the state;
 * InitDone then enters ReadLoop, which asks the origin for requestedSize_ bytes until lastChunk_
 * is set, the parse fails or a status ends it. ExtractSource gets there through the source's Init,
 * which receives this object, while ExtractFile calls InitDone itself. source_ and sink_ each hold
 * one reference, and a held source takes precedence over inputFile_.
 */
#include "archive/archive_base.h"

#include "archive/native_file.h"
#include "components/data_buffer.h"
#include "platform/directory.h"
#include "platform/path_text.h"

namespace zv {
namespace {

// Flags for the source's Init: bit 0 (reading) set, as the sources expect.
constexpr std::uint32_t kInitFlags = 5;

}  // namespace

ArchiveBase::~ArchiveBase() {
    CloseInputFile();
    DropSource();
    if (sink_) sink_->Release();
}

void ArchiveBase::DropSource() {
    if (source_) source_->Release();
    source_ = nullptr;
}

void ArchiveBase::CloseInputFile() {
    if (inputFile_) std::fclose(inputFile_);
    inputFile_ = nullptr;
}

HResult ZV_STDCALL ArchiveBase::InitDone(HResult) {
    return ReadLoop();
}

HResult ZV_STDCALL ArchiveBase::CloseDone(HResult) {
    return S_OK;
}

HResult ZV_STDCALL ArchiveBase::WriteDone(HResult) {
    return E_NOTIMPL;
}

HResult ZV_STDCALL ArchiveBase::SeekDone(HResult) {
    return E_NOTIMPL;
}

HResult ZV_STDCALL ArchiveBase::AttachFile(std::FILE* file, const char* destination,
                                           ExtractionSink* sink) {
    DropSource();
    // Attaching the file already held must not close it, since the same handle is stored again on
    // the next line.
    if (inputFile_ != file) CloseInputFile();
    inputFile_ = file;
    return Prepare(destination, sink);
}

HResult ZV_STDCALL ArchiveBase::AttachSource(DataSource* source, const char* destination,
                                             ExtractionSink* sink) {
    // Taken before the old source is dropped, so that passing the source already held cannot bring
    // its count to zero in between.
    if (source) source->AddRef();
    DropSource();
    source_ = source;
    return Prepare(destination, sink);
}

HResult ZV_STDCALL ArchiveBase::CopyStateTo(ArchiveBase* other) {
    if (!other) return E_POINTER;
    other->parseState_ = parseState_;
    other->requestedSize_ = requestedSize_;
    other->lastChunk_ = lastChunk_;
    return S_OK;
}

HResult ZV_STDCALL ArchiveBase::PrintListing() {
    return S_OK;
}

HResult ZV_STDCALL ArchiveBase::Prepare(const char* destination, ExtractionSink* sink) {
    if (sink) sink->AddRef();
    if (sink_) sink_->Release();
    sink_ = sink;

    // Without a destination the current directory's full path is used, so
    // that entries with a prefix get their directories ("." would not exist
    // for the directory services).
    RefString target(destination);
    if (target.IsEmpty()) {
        Directory current;
        target = current.GetCurrent() ? current.Path() : RefString(".");
    }
    if (!EndsWithBackslash(target)) target.Append("\\");
    destination_ = target;

    // A failure left from an earlier run would otherwise decide the outcome of the next ReadLoop.
    lastReadResult_ = S_OK;
    ResetParse();
    lastChunk_ = 0;
    return S_OK;
}

HResult ZV_STDCALL ArchiveBase::ReadLoop() {
    // Lets ExtractSource tell whether Init got as far as InitDone.
    ++loopsRun_;
    HResult status = S_OK;
    while (!lastChunk_ && parseState_ != kParseFailed) {
        status = source_ ? source_->Read(requestedSize_) : ReadFromFile(inputFile_, requestedSize_);
        // Stops on success codes too: S_END_OF_DATA ends the loop just as a failure does.
        if (status != S_OK) break;
    }
    // Must come before the two checks below, which look only at S_OK; otherwise end of data would
    // hide a failed ReadDone or parse.
    if (status == S_END_OF_DATA) status = S_OK;
    // A source answers S_END_OF_DATA at the end whatever ReadDone returned, so
    // the failure ReadDone reported, or a failed parse, decides the outcome.
    if (status == S_OK && lastReadResult_ != S_OK && lastReadResult_ != S_END_OF_DATA)
        status = lastReadResult_;
    if (status == S_OK && parseState_ == kParseFailed) status = E_ARCHIVE_INVALID;

    if (source_) {
        source_->Close();
    } else {
        CloseInputFile();
    }
    if (sink_) sink_->OnFinished(status);
    return status;
}

HResult ZV_STDCALL ArchiveBase::ReadFromFile(std::FILE* file, std::uint32_t count) {
    DataBuffer* buffer = CreateDataBuffer();
    if (!buffer) return E_FAIL;
    buffer->AddRef();
    HResult status = buffer->SetSize(count);
    if (Failed(status)) {
        buffer->Release();
        return E_FAIL;
    }
    std::size_t got = 0;
    // A null file or a zero count still reaches ReadDone, as an empty buffer.
    if (file && count) got = std::fread(buffer->GetBuffer(), 1, count, file);
    // Shrinks the buffer to what was read, so ReadDone can see a short chunk: 1000 bytes asked
    // with 300 left gives a length of 300.
    buffer->SetSize(static_cast<std::uint32_t>(got));
    status = ReadDone(S_OK, buffer);
    buffer->Release();
    return status;
}

void ZV_STDCALL ArchiveBase::ResetParse() {}

HResult ZV_STDCALL ArchiveBase::ExtractFile(const char* path, const char* destination,
                                            ExtractionSink* sink) {
    DropSource();
    CloseInputFile();
    Prepare(destination, sink);
    inputFile_ = OpenFileForReading(path);
    if (!inputFile_) {
        for (const char* piece : {"Can't open ", path ? path : "", "\n"}) std::fputs(piece, stderr);
        return E_FAIL;
    }
    return InitDone(S_OK);
}

HResult ZV_STDCALL ArchiveBase::ExtractSource(DataSource* source, const char* destination,
                                              ExtractionSink* sink) {
    if (source) source->AddRef();
    DropSource();
    CloseInputFile();
    source_ = source;
    Prepare(destination, sink);
    // Cleared before Init, because Init may run the whole read loop through InitDone before it
    // returns.
    loopsRun_ = 0;
    HResult status = source_ ? source_->Init(kInitFlags, this) : E_POINTER;
    // The caller relies on exactly one OnFinished: a source that fails Init
    // without ever answering InitDone gets it here.
    if (Failed(status) && loopsRun_ == 0 && sink_) sink_->OnFinished(status);
    return status;
}

}  // namespace zv
