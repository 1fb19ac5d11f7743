// The interfaces that meet at the archive: the chunked data source and its
// callback side (DataSource, DataSink), the caller's callbacks during an
// extraction (ExtractionSink) and the archive's own operations (Archiver).
//
// All four follow the COM binary convention: the slot order below is part of
// each interface and must not change, every slot is ZV_STDCALL, and none has a
// virtual destructor. Objects are reference counted; a holder that keeps a
// pointer AddRefs it and Releases it when done.
#pragma once

#include <cstdint>

#include "foundation/unknown.h"

namespace zv {

struct DataBuffer;  // components: the reference-counted byte buffer
class RefString;    // foundation: the shared 8-bit string

struct DataSink;

// A source that pushes its data to a DataSink instead of returning it. Every
// call answers through the sink before it returns.
struct DataSource : IUnknown {
    // Bit 0 of flags must be set (the archive passes 5). Stores the sink (one
    // reference) and calls its InitDone.
    virtual HResult ZV_STDCALL Init(std::uint32_t flags, DataSink* sink) = 0;
    virtual HResult ZV_STDCALL Reserved1() = 0;  // not used; answers E_NOT_ALLOWED
    // Calls the sink's CloseDone and drops the sink.
    virtual HResult ZV_STDCALL Close() = 0;
    // Delivers at most count bytes as one DataBuffer through ReadDone(S_OK,
    // buffer) and returns ReadDone's result; when nothing is left, calls
    // ReadDone(S_END_OF_DATA, nullptr) and returns S_END_OF_DATA.
    virtual HResult ZV_STDCALL Read(std::uint32_t count) = 0;
    virtual HResult ZV_STDCALL Reserved2() = 0;  // not used; answers E_NOT_ALLOWED
    // Moves the read position (relative when relative is non-zero) and reports
    // through SeekDone.
    virtual HResult ZV_STDCALL Seek(std::int32_t offset, std::int32_t relative) = 0;
    virtual HResult ZV_STDCALL Reserved3() = 0;  // not used; answers E_NOT_ALLOWED
};

// The callback side of a DataSource. A chunk buffer passed to ReadDone belongs
// to the source; the sink AddRefs it if it keeps it beyond the call.
struct DataSink : IUnknown {
    virtual HResult ZV_STDCALL InitDone(HResult status) = 0;
    virtual HResult ZV_STDCALL CloseDone(HResult status) = 0;
    virtual HResult ZV_STDCALL ReadDone(HResult status, DataBuffer* buffer) = 0;
    virtual HResult ZV_STDCALL WriteDone(HResult status) = 0;
    virtual HResult ZV_STDCALL SeekDone(HResult status) = 0;
};

// The caller's callbacks during an extraction. The archive calls OnManifest,
// OnFinished and OnSpaceNeeded on the pointer it was given, and OnProgress and
// GetSourceSize on the pointer that QueryInterface(IID_ExtractionSinkProgress)
// returns (a sink that does not answer it gets no progress calls). A result
// other than S_OK from OnManifest, OnSpaceNeeded or OnProgress stops the
// extraction; that status then reaches OnFinished.
struct ExtractionSink : IUnknown {
    // reserved is 0; manifest is null when the container has none. The buffer
    // is held only for the call: AddRef it to keep it.
    virtual HResult ZV_STDCALL OnManifest(std::uint32_t reserved, DataBuffer* manifest) = 0;
    // Called exactly once per extraction, before ExtractSource returns. Its own
    // result is ignored.
    virtual HResult ZV_STDCALL OnFinished(HResult status) = 0;
    virtual HResult ZV_STDCALL OnCompleted(HResult status) = 0;  // not called by the archive
    // totalBytes: the sum of the file sizes listed in the container's table.
    virtual HResult ZV_STDCALL OnSpaceNeeded(std::uint32_t totalBytes) = 0;
    // percent 0..100; E_CANCELLED cancels.
    virtual HResult ZV_STDCALL OnProgress(std::uint32_t percent) = 0;
    // The container's size in bytes, the denominator of the percentage; 0
    // means no progress calls.
    virtual HResult ZV_STDCALL GetSourceSize(std::uint32_t* bytes) = 0;
};

// What the users of the setup archive call (IID_Archiver).
struct Archiver : IUnknown {
    // Packs items (paths whose last level may hold wildcards, "\" separated;
    // an empty item ends the list early) into a container at outputPath, with
    // the manifest's bytes (null or empty: no manifest). S_OK or a failure;
    // a failed pack leaves no output file.
    virtual HResult ZV_STDCALL Pack(const char* outputPath, std::uint16_t itemCount,
                                    const RefString* items, DataBuffer* manifest) = 0;
    // Extracts the container file at path below destination (null or empty:
    // the current directory). E_FAIL without calling the sink when the file
    // cannot be opened; otherwise the sink's OnFinished gets the outcome,
    // which is also returned.
    virtual HResult ZV_STDCALL ExtractFile(const char* path, const char* destination,
                                           ExtractionSink* sink) = 0;
    // Extracts from source (calls its Init with flags 5); returns Init's
    // result. With a source that answers Init at once the whole extraction,
    // OnFinished included, happens inside this call.
    virtual HResult ZV_STDCALL ExtractSource(DataSource* source, const char* destination,
                                             ExtractionSink* sink) = 0;
};

}  // namespace zv
