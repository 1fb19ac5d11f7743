#include "codec/chunk_writer.h"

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

void ChunkWriter::WriteChunk(bool last) {
    int header = fill_ | (last ? kLastChunkBit : 0);
    int count = fill_;
    fill_ = 0;
    if (error_ != 0) return;
    unsigned char h[2] = {static_cast<unsigned char>(header & 0xFF),
                          static_cast<unsigned char>(header >> 8)};
    if (write_(h, 2, context_) != 2 || write_(buffer_, count, context_) != count) {
        error_ = CODEC_ERR_DATA;
    }
}

}  // namespace zv
