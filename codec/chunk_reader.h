// The coded-chunk reader: the byte source of the range decoder. It reads the
// chunks of one coded block through the stream's read callback into a
// 4096-byte buffer (owned by the decompressor) and keeps the state that lets
// the decompressor suspend when a payload read comes short.
//
// Errors are sticky: the first failure is kept in error() and every later
// byte reads as 0, so the pair decoder can finish the pair at hand and then
// unwind. Statuses: CODEC_ERR_DATA for damaged framing (a chunk after the
// block's last one, a payload length of 0 or above 4096, a header or a
// needed payload byte that does not arrive, a read that delivers more than
// asked), or the read callback's own negative result.
#pragma once

#include "codec/codec.h"

namespace zv {

class ChunkReader {
  public:
    // For a new stream; `buffer` holds kChunkSize bytes and outlives the reader's use.
    void Begin(CodecRead read, void* context, unsigned char* buffer);

    unsigned char Next() {
        if (pos_ == fill_) return Refill();
        return buffer_[pos_++];
    }

    int error() const { return error_; }
    // A payload read came short since the last suspension.
    bool suspendRequested() const { return suspendRequested_; }
    void ClearSuspendRequest() { suspendRequested_ = false; }

    // On resumption: asks `read` for the missing rest of the interrupted
    // chunk. A short delivery sets the suspension request again.
    void ReadMissing();

    // After the range decoder's final normalisation: checks that the block's
    // last chunk has been reached and leaves the reader empty for the next block.
    void EndBlock();

    // Test view of the framing state.
    int fill() const { return fill_; }
    int missing() const { return missing_; }

  private:
    unsigned char Refill();
    void Fail(int status) {
        if (error_ == 0) error_ = status;
    }
    // Reads exactly `count` bytes; otherwise sets the error (the callback's own
    // negative result if kept, else CODEC_ERR_DATA) and returns false.
    bool ReadWhole(unsigned char* to, int count, bool keepCallbackError);
    bool SkipWhole(int count);

    CodecRead read_ = nullptr;
    void* context_ = nullptr;
    unsigned char* buffer_ = nullptr;
    int fill_ = 0;
    int pos_ = 0;
    int missing_ = 0;  // payload bytes of the current chunk not yet delivered
    bool lastChunk_ = false;
    bool suspendRequested_ = false;
    int error_ = 0;
};

}  // namespace zv
