// The codec component: the StreamCodec interface and CodecComponent, which
// wraps Compress and the streaming Decompress in byte queues so that callers
// can push data in pieces of any size. Packing: SetOutput, Write..., then
// WriteFinal turn plain data into complete compressed streams appended to a
// file. Extraction: Feed..., FeedFinal queue compressed bytes and decode them
// when enough wait; ReadOutput hands the decoded bytes out.
//
// One component per packing or extraction run: the creator news it, AddRefs
// it once and Releases it at the end (see foundation/component_base.h):
//
//     CodecComponent* codec = new (std::nothrow) CodecComponent;
//     codec->AddRef();
//     ... codec->Feed(...), codec->ReadOutput(...) ...
//     codec->Release();
//
// Process-wide state: the compressor, the decompressor and the read reserve
// are static, so one component at a time may compress or decode, on the
// caller's thread; a suspended decompression belongs to the process and is
// discarded when any component is destroyed. With more than one compress
// worker (SetCompressWorkers), a component's batches are compressed on
// worker threads instead, each with its own compressor, while the caller
// goes on queueing; the streams reach the output file in batch order, the
// same bytes as one at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "codec/byte_queue.h"
#include "codec/codec.h"
#include "foundation/component_base.h"
#include "foundation/unknown.h"

namespace zv {

// How many batches a packing component compresses side by side: 1..8, or 0
// for one per processor, at most 4 (values outside are taken as 1). Each
// component takes the setting current when it is created. The default 1
// compresses each batch on the caller's thread inside the Write that closes
// it, through the process-wide Compress.
inline constexpr int kCompressWorkersPerProcessor = 0;
inline constexpr int kMaxCompressWorkers = 8;
void SetCompressWorkers(int workers);

// The same with the compression each worker runs for one batch (its own
// compressor instance, never the process-wide one); SetCompressWorkers
// passes one that runs a Compressor of its own. It is a separate function
// so that programs that never compress side by side (the launcher, built
// without the encoder) do not link the compressor through the component.
using BatchCompress = int (*)(CodecRead read, void* readContext, CodecWrite write,
                              void* writeContext, int p);
void SetCompressWorkers(int workers, BatchCompress compress);

class CompressJob;  // one batch on its way to the output file

// Supplied and owned by the caller, who keeps it valid while the component
// compresses. Only stream and p are read.
struct CodecOutputParams {
    std::int32_t unused1 = 0;
    // Open for binary writing; streams are appended. With several compress
    // workers a batch goes to the stream that was set when it was closed, so
    // the stream must stay open until WriteFinal has returned.
    std::FILE* stream = nullptr;
    std::int32_t unused3 = 0;
    std::int32_t p = 6;  // block-size setting, 1..128
};

// Slots in this order after the three IUnknown ones; identifier
// IID_StreamCodec. Every operation returns 0 unless stated otherwise.
struct StreamCodec : IUnknown {
    // 3: remembers params (not copied).
    virtual int ZV_STDCALL SetOutput(CodecOutputParams* params) = 0;
    // 4: the remembered pointer (null before SetOutput).
    virtual int ZV_STDCALL GetOutput(CodecOutputParams** params) = 0;
    // 5: queues the plain bytes; written = bytes queued (fewer than length
    // when queue storage ran out). Once 10,000,000 bytes or more are queued,
    // compresses them all into one stream and returns Compress's status (0 on
    // success). E_NOT_ALLOWED, data kept queued, when compression is due but
    // no output stream has been set.
    // With several compress workers a full batch goes to a worker instead,
    // and Write returns 0 unless it meets a failure: the status of the first
    // stream that failed (CODEC_ERR_DATA for a short write to the file) comes
    // back from the Write or WriteFinal that finds it. Write waits for the
    // oldest batch when as many batches as workers are in flight. After a
    // failure nothing more is written: later Write and WriteFinal calls
    // discard what is queued and return the same status.
    virtual int ZV_STDCALL Write(const void* data, std::int32_t length, std::int32_t* written) = 0;
    // 6: as Write (length may be 0, data then null), then compresses whatever
    // is queued; with nothing queued nothing is written. With several
    // compress workers it then waits for every batch in flight and writes
    // them all in order; the result is the first failure or 0.
    virtual int ZV_STDCALL WriteFinal(const void* data, std::int32_t length,
                                      std::int32_t* written) = 0;
    // 7: queues compressed bytes (consumed = bytes queued), then decodes while
    // more than 200,000 wait, leaving the last bytes for later calls. Always
    // 0: see DecodeStatus for the outcome of decoding.
    virtual int ZV_STDCALL Feed(const void* data, std::int32_t length, std::int32_t* consumed) = 0;
    // 8: as Feed (length may be 0), then decodes until the queue is empty.
    // Always 0.
    virtual int ZV_STDCALL FeedFinal(const void* data, std::int32_t length,
                                     std::int32_t* consumed) = 0;
    // 9: count = 0; when at least one and at least minimum decoded bytes wait,
    // copies up to maximum of them into buffer and sets count.
    virtual int ZV_STDCALL ReadOutput(void* buffer, std::int32_t minimum, std::int32_t maximum,
                                      std::int32_t* count) = 0;
    // 10: does nothing.
    virtual int ZV_STDCALL Reserved(std::int32_t a, std::int32_t b) = 0;
    // 11 (after the fixed slots): the outcome of decoding so far.
    //   0                 every stream fed so far decoded without error, and
    //                     the decoder stands between streams;
    //   CODEC_SUSPENDED   the decoder waits inside a stream for more input;
    //                     after FeedFinal this means the payload was cut short;
    //   other negative    the first failure a decoding step met: damaged
    //                     data or a failing decoder (its status), or a stream
    //                     that stopped at a fixed-size field for want of bytes
    //                     (CODEC_ERR_DATA, even where the decoder itself would
    //                     report the end of the stream). Decoding stops there: later Feed
    //                     calls accept their bytes (consumed = length) and
    //                     discard them; what was decoded before stays readable.
    // Extraction has succeeded only when this is 0 after FeedFinal.
    virtual int ZV_STDCALL DecodeStatus() = 0;
};

class CodecComponent final : public Component<StreamCodec, IID_StreamCodec> {
  public:
    // Plain data are compressed in batches of at least this many bytes.
    static constexpr std::int64_t kCompressBatch = 10000000;
    // Compressed data are decoded while more than this many bytes wait.
    static constexpr std::int64_t kDecodeThreshold = 200000;
    // Bytes that reads of more than 256 leave queued while Feed decodes. The
    // decoder pauses only in such reads (coded chunk payloads); every other
    // read must find its bytes queued. After the last reserved read of a
    // stream there can follow a chunk header, a last chunk of up to 256
    // bytes, a stored last block of up to 511 bytes with its marker and
    // length, and the end marker: 2 + 256 + 5 + 511 + 1 bytes.
    static constexpr std::int32_t kFeedReadReserve = 775;

    CodecComponent();

    int ZV_STDCALL SetOutput(CodecOutputParams* params) override;
    int ZV_STDCALL GetOutput(CodecOutputParams** params) override;
    int ZV_STDCALL Write(const void* data, std::int32_t length, std::int32_t* written) override;
    int ZV_STDCALL WriteFinal(const void* data, std::int32_t length,
                              std::int32_t* written) override;
    int ZV_STDCALL Feed(const void* data, std::int32_t length, std::int32_t* consumed) override;
    int ZV_STDCALL FeedFinal(const void* data, std::int32_t length,
                             std::int32_t* consumed) override;
    int ZV_STDCALL ReadOutput(void* buffer, std::int32_t minimum, std::int32_t maximum,
                              std::int32_t* count) override;
    int ZV_STDCALL Reserved(std::int32_t a, std::int32_t b) override;
    using ComponentBase::Reserved;  // the base part's slot of the same name stays reachable
    int ZV_STDCALL DecodeStatus() override;

    // The read callbacks' context: a queue, and whether a read delivered
    // fewer bytes than asked.
    struct QueueSource {
        ByteQueue* queue;
        bool cameShort = false;
    };

    // Bytes waiting in the plain queue (to be compressed, or decoded and not
    // yet read) and in the compressed queue; for tests and diagnostics.
    std::int64_t PlainQueued() const { return plain_.Available(); }
    std::int64_t CompressedQueued() const { return compressed_.Available(); }

  private:
    // Waits for the compress workers; streams not yet written are dropped.
    ~CodecComponent() override;

    int CompressQueued();
    int HandOffQueued();
    int WriteOldestBatch();
    int WriteFinishedBatches(bool all);
    int FailCompression(int status);
    void DiscardPlain();
    void DecodeStep(std::int32_t reserve);
    void DecodeWhileMoreThan(std::int64_t threshold, std::int32_t reserve);

    ByteQueue compressed_;  // input of decoding
    ByteQueue plain_;       // input of compression, output of decoding
    QueueSource compressedSource_{&compressed_};
    QueueSource plainSource_{&plain_};
    CodecOutputParams* output_ = nullptr;
    int failure_ = 0;         // first failed decoding status, 0 while none
    bool suspended_ = false;  // the last decoding step paused inside a stream

    // Packing side by side: batches in flight, oldest first, in a ring.
    int workers_;
    BatchCompress batchCompress_;
    std::unique_ptr<CompressJob> batches_[kMaxCompressWorkers];
    int oldestBatch_ = 0;
    int batchesInFlight_ = 0;
    int compressFailure_ = 0;  // with several workers: the first failure, sticky
};

}  // namespace zv
