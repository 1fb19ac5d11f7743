/*
 * Gathers coded bytes in the caller's buffer and sends them out as length-prefixed chunks. The
 * bulk writers split their input wherever the buffer fills, and every path ends in WriteChunk,
 * which alone calls the callback. Begin must come first.
 */
#include "codec/chunk_writer.h"

#include <algorithm>
#include <cstring>

#include "codec/stream_format.h"

namespace zv {

static_assert(kChunkSize == 4096, "the chunk writer's buffer is one chunk");

void ChunkWriter::Begin(CodecWrite write, void* context, unsigned char* buffer) {
    write_ = write;
    context_ = context;
    buffer_ = buffer;
    fill_ = 0;
    error_ = 0;
}

void ChunkWriter::Write(const unsigned char* bytes, int count) {
    while (count > 0) {
        if (fill_ == kBufferSize) WriteChunk(false);
        const int part = std::min(count, kBufferSize - fill_);
        std::memcpy(buffer_ + fill_, bytes, static_cast<std::size_t>(part));
        fill_ += part;
        bytes += part;
        count -= part;
    }
}

void ChunkWriter::PutRepeated(unsigned char byte, std::uint32_t count) {
    while (count > 0) {
        if (fill_ == kBufferSize) WriteChunk(false);
        const std::uint32_t part = std::min(count, static_cast<std::uint32_t>(kBufferSize - fill_));
        std::memset(buffer_ + fill_, byte, part);
        fill_ += static_cast<int>(part);
        count -= part;
    }
}

void ChunkWriter::WriteChunk(bool last) {
    int header = fill_ | (last ? kLastChunkBit : 0);
    int count = fill_;
    // Emptied even after an error: a buffer left full would give Write and PutRepeated parts of 0
    // and an endless loop.
    fill_ = 0;
    if (error_ != 0) return;
    // Low byte first: a last chunk of 904 bytes has header 0x8388, sent as 0x88, 0x83.
    unsigned char h[2] = {static_cast<unsigned char>(header & 0xFF),
                          static_cast<unsigned char>(header >> 8)};
    if (write_(h, 2, context_) != 2 || write_(buffer_, count, context_) != count) {
        error_ = CODEC_ERR_DATA;
    }
}

}  // namespace zv
