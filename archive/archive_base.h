// ArchiveBase, the layer of the setup archive that knows nothing of the
// container's layout: the data origin (a DataSource or an open file), the
// destination, the caller's ExtractionSink, the read loop that asks the origin
// for chunks, and the attach operations. The container class (SetupArchive)
// adds the head and payload parsing, packing and the listing.
//
// Slot order of the primary interface: DataSink's eight slots, then
//   9 GetMagic  10 AttachFile  11 AttachSource  12 CopyStateTo
//   13 PrintListing  14 Prepare  15 ReadLoop  16 ReadFromFile  17 ResetParse.
// The second interface, Archiver, holds ExtractFile and ExtractSource (here)
// and Pack (the container class's).
#pragma once

#include <cstdint>
#include <cstdio>

#include "archive/interfaces.h"
#include "foundation/ref_string.h"

namespace zv {

// Parse states of an extraction.
enum : std::uint8_t {
    kParseHead = 0,
    kParseTable = 1,
    kParseManifestLength = 2,
    kParseManifest = 3,
    kParsePayload = 4,
    kParseFailed = 5,
};

class ArchiveBase : public DataSink, public Archiver {
  public:
    ArchiveBase(const ArchiveBase&) = delete;
    ArchiveBase& operator=(const ArchiveBase&) = delete;

    // DataSink. InitDone runs ReadLoop and returns its result; CloseDone
    // answers S_OK; WriteDone and SeekDone E_NOTIMPL. ReadDone is the
    // container class's.
    HResult ZV_STDCALL InitDone(HResult status) override;
    HResult ZV_STDCALL CloseDone(HResult status) override;
    HResult ZV_STDCALL WriteDone(HResult status) override;
    HResult ZV_STDCALL SeekDone(HResult status) override;

    // 9. The container's magic text (a static string).
    virtual HResult ZV_STDCALL GetMagic(const char** text) = 0;
    // 10. Drops any held source and takes the open file as the origin (the
    // archive closes it when the read loop ends, or when destroyed). Prepare's
    // result.
    virtual HResult ZV_STDCALL AttachFile(std::FILE* file, const char* destination,
                                          ExtractionSink* sink);
    // 11. Holds source (one reference, releasing any earlier one); Prepare's
    // result.
    virtual HResult ZV_STDCALL AttachSource(DataSource* source, const char* destination,
                                            ExtractionSink* sink);
    // 12. Copies parse state, requested size and last-chunk flag into other.
    virtual HResult ZV_STDCALL CopyStateTo(ArchiveBase* other);
    // 13. Nothing here.
    virtual HResult ZV_STDCALL PrintListing();
    // 14. Holds sink (null allowed), stores the destination (null or empty:
    // the current directory's full path) ending with "\", ResetParse, clears
    // the last-chunk flag. S_OK.
    virtual HResult ZV_STDCALL Prepare(const char* destination, ExtractionSink* sink);
    // 15. Asks the origin for chunks of the requested size until the last
    // chunk, a failed parse or a status other than S_OK; closes the origin and
    // calls the sink's OnFinished once with the outcome, which it returns.
    // S_END_OF_DATA counts as S_OK, but never over a failure that ReadDone
    // returned or a failed parse.
    virtual HResult ZV_STDCALL ReadLoop();
    // 16. Reads up to count bytes of file into a new DataBuffer and delivers
    // it through ReadDone; ReadDone's result (E_FAIL when no buffer can be had).
    virtual HResult ZV_STDCALL ReadFromFile(std::FILE* file, std::uint32_t count);
    // 17. Nothing here.
    virtual void ZV_STDCALL ResetParse();

    // Archiver, the base's part.
    HResult ZV_STDCALL ExtractFile(const char* path, const char* destination,
                                   ExtractionSink* sink) override;
    HResult ZV_STDCALL ExtractSource(DataSource* source, const char* destination,
                                     ExtractionSink* sink) override;

    const RefString& Destination() const { return destination_; }
    std::uint8_t ParseState() const { return parseState_; }

  protected:
    ArchiveBase() = default;
    ~ArchiveBase();

    void DropSource();
    void CloseInputFile();

    std::FILE* inputFile_ = nullptr;
    std::uint32_t lastChunk_ = 0;
    DataSource* source_ = nullptr;
    RefString destination_;
    std::uint32_t requestedSize_ = 0;
    ExtractionSink* sink_ = nullptr;
    std::uint8_t parseState_ = kParseHead;
    // What the last ReadDone returned; a failure here outweighs the source's
    // own end-of-data answer.
    HResult lastReadResult_ = S_OK;
    // Read loops run since ExtractSource called the source's Init.
    int loopsRun_ = 0;
};

}  // namespace zv
