// The coded-chunk writer: the byte sink of the range encoder. It collects a
// coded block's bytes in a 4096-byte buffer (owned by the compressor) and
// writes them as chunks: every full buffer as a chunk with header 0x1000
// when a further byte comes, the rest at the block's end as its last chunk
// with header 0x8000 | fill (1..4096 bytes).
//
// Errors are sticky: a write call that takes anything but its count sets
// error() to CODEC_ERR_DATA; later bytes are dropped.
#pragma once

#include <cstdint>

#include "codec/codec.h"

namespace zv {

class ChunkWriter {
  public:
    // `buffer` holds kChunkSize bytes and outlives the writer's use.
    void Begin(CodecWrite write, void* context, unsigned char* buffer);

    void Put(unsigned char byte) {
        if (fill_ == kBufferSize) WriteChunk(false);
        buffer_[fill_++] = byte;
    }

    // The same for `count` bytes at once (count >= 0).
    void Write(const unsigned char* bytes, int count);
    void PutRepeated(unsigned char byte, std::uint32_t count);

    // Writes the block's last chunk; the fill becomes 0.
    void EndBlock() { WriteChunk(true); }

    int error() const { return error_; }

  private:
    static constexpr int kBufferSize = 4096;
    void WriteChunk(bool last);

    CodecWrite write_ = nullptr;
    void* context_ = nullptr;
    unsigned char* buffer_ = nullptr;
    int fill_ = 0;
    int error_ = 0;
};

}  // namespace zv
