// The streaming decompressor: one compressed stream in through a read
// callback, its plain data out through a write callback in 4096-byte calls
// (the last one shorter). All of its working state lives in one Decompressor
// object; Decompress/CancelDecompress (codec.h) drive a process-wide one,
// and tests, fuzzers and tools may run instances of their own.
//
// Run statuses: the last write result (>= 0; 0 if nothing was written) when
// the end marker was reached; 0 without any write when read delivers nothing
// where a new stream's signature is due (clean end of input);
// CODEC_SUSPENDED when a chunk payload read came short (call Run again, which
// then ignores its arguments and first asks read for the rest of that chunk);
// otherwise an error: CODEC_ERR_DATA for damaged, foreign or truncated data
// (any short read of a fixed-size field or of bytes a pair needs, a read
// delivering more than asked), CODEC_ERR_MEMORY, or a negative result of
// either callback. Every error releases the stream's storage and returns the
// instance to idle. A stream that is left suspended when the input has
// ended is truncated: the caller must treat that as a failure.
//
// Storage per stream: the block buffer (C + 1 bytes) and two 4096-byte
// buffers; per coded block n bytes of transformed vector, the pair model, and
// 4n bytes of successor table during the inverse transform.
//
// With SetWorkers(k > 1) the coded blocks of a stream are decoded side by
// side, up to k at once (fewer for large blocks: the blocks in flight stay
// within kParallelBudget bytes), on worker threads, while the caller's thread
// reads ahead; the output, its 4096-byte writes and every status are those of
// decoding block by block, except that a chunk payload read that comes short
// pauses the stream anywhere, also inside a block's first pair. Per block in
// flight: its captured chunks, its n-byte block and the decoding storage
// above; the C + 1 block buffer shrinks to the 511 bytes of a stored block.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/block_decoder.h"
#include "codec/block_job.h"
#include "codec/chunk_reader.h"
#include "codec/codec.h"

namespace zv {

class Decompressor {
  public:
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    int Run(CodecRead read, void* readContext, CodecWrite write, void* writeContext);

    // Discards a suspended stream and its storage; nothing otherwise.
    void Cancel();

    bool suspended() const { return suspended_; }

    // Blocks decoded side by side (1..kMaxWorkers; 1, the default, decodes
    // them in turn on the caller's thread). Takes effect at the next stream.
    void SetWorkers(int workers);
    static constexpr int kMaxWorkers = 8;
    static constexpr std::int32_t kParallelBudget = 128 << 20;

  private:
    int Start(CodecRead read, void* readContext, CodecWrite write, void* writeContext);
    int Resume();
    int MainLoop();
    int NextBlock();  // 1 block ready, 0 end of stream, else a status
    int ReadRecordHead(std::int32_t& n);
    int ReadStoredBlock(int n);
    int ReadOrigin(int n, std::uint32_t& origin);
    int ReadField(unsigned char* to, int count);
    int EmitBlock();
    int Emit(const unsigned char* in, int n);
    int FinishStream();
    void ReleaseStream();

    // Side by side: read ahead, decode on workers, emit in stream order.
    int ParallelLoop();
    int ParallelRecord();  // 1 go on, 0 stream finished, else a status
    int EmitOldestJob();
    int EmitDoneJobs();
    int DrainJobs(int status);  // emits every job in flight, then gives status (or the stop status)
    void CancelJobs();

    CodecRead read_ = nullptr;
    void* readContext_ = nullptr;
    CodecWrite write_ = nullptr;
    void* writeContext_ = nullptr;
    bool suspended_ = false;

    std::unique_ptr<unsigned char[]> chunk_;
    std::unique_ptr<unsigned char[]> output_;
    std::unique_ptr<unsigned char[]> block_;
    std::int32_t capacity_ = 0;
    int blockLength_ = 0;  // bytes of the decoded block waiting for the run-length stage
    int outputFill_ = 0;
    int provisional_ = 0;
    unsigned char previous_ = 0;
    int pendingLength_ = 0;  // length of the coded block in progress

    ChunkReader reader_;
    BlockDecoder blockDecoder_{reader_};

    int workers_ = 1;
    int lanes_ = 1;  // blocks in flight at most, for the current stream
    std::unique_ptr<BlockJob> jobs_[kMaxWorkers];  // in stream order from firstJob_
    int firstJob_ = 0;
    int jobCount_ = 0;
    std::unique_ptr<BlockJob> capturing_;  // the block whose chunks are being read
    int stopStatus_ = 0;  // a block that failed to decode or a failed write: nothing more goes out
};

}  // namespace zv
