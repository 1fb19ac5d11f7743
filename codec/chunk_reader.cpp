#include "codec/chunk_reader.h"

#include "codec/stream_format.h"

namespace zv {

void ChunkReader::Begin(CodecRead read, void* context, unsigned char* buffer) {
    read_ = read;
    context_ = context;
    buffer_ = buffer;
    fill_ = 0;
    pos_ = 0;
    missing_ = 0;
    lastChunk_ = false;
    suspendRequested_ = false;
    error_ = 0;
}

bool ChunkReader::ReadWhole(unsigned char* to, int count, bool keepCallbackError) {
    int got = read_(to, count, context_);
    if (got == count) return true;
    Fail(got < 0 && keepCallbackError ? got : CODEC_ERR_DATA);
    return false;
}

bool ChunkReader::SkipWhole(int count) {
    unsigned char part[256];
    while (count > 0) {
        int size = count < 256 ? count : 256;
        if (!ReadWhole(part, size, false)) return false;
        count -= size;
    }
    return true;
}

unsigned char ChunkReader::Refill() {
    if (error_ != 0) return 0;
    if (missing_ > 0) {
        // The range decoder cannot stop inside a pair, and the next bytes of
        // the stream are this chunk's rest: take them now, never a header.
        ReadMissing();
        if (error_ != 0) return 0;
        if (pos_ == fill_) {
            Fail(CODEC_ERR_DATA);  // the coded data end inside a pair
            return 0;
        }
        return buffer_[pos_++];
    }
    if (lastChunk_) {
        Fail(CODEC_ERR_DATA);  // the block's coded data are used up
        return 0;
    }
    unsigned char h[2];
    if (!ReadWhole(h, 2, true)) return 0;
    int header = h[0] | (h[1] << 8);
    lastChunk_ = (header & kLastChunkBit) != 0;
    int length = header & kChunkLengthMask;
    if (length == 0 || length > kChunkSize) {
        Fail(CODEC_ERR_DATA);
        return 0;
    }
    int got = read_(buffer_, length, context_);
    if (got < 0 || got > length) {
        Fail(got < 0 ? got : CODEC_ERR_DATA);
        return 0;
    }
    fill_ = got;
    pos_ = 0;
    if (got < length) {
        missing_ = length - got;
        suspendRequested_ = true;
    }
    if (got == 0) {
        Fail(CODEC_ERR_DATA);  // no byte for the pair in progress
        return 0;
    }
    return buffer_[pos_++];
}

void ChunkReader::ReadMissing() {
    if (missing_ == 0 || error_ != 0) return;
    int got = read_(buffer_ + fill_, missing_, context_);
    if (got < 0 || got > missing_) {
        Fail(got < 0 ? got : CODEC_ERR_DATA);
        return;
    }
    fill_ += got;
    missing_ -= got;
    suspendRequested_ = missing_ > 0;
}

void ChunkReader::EndBlock() {
    if (error_ != 0) return;
    // A last chunk longer than the coded data: its undelivered rest still
    // stands in the stream before the next block record.
    if (missing_ > 0 && !SkipWhole(missing_)) return;
    if (!lastChunk_) {
        unsigned char h[2];
        if (!ReadWhole(h, 2, false)) return;
        int header = h[0] | (h[1] << 8);
        int length = header & kChunkLengthMask;
        if ((header & kLastChunkBit) == 0 || length == 0 || length > kChunkSize) {
            Fail(CODEC_ERR_DATA);
            return;
        }
        if (!SkipWhole(length)) return;
    }
    fill_ = 0;
    pos_ = 0;
    missing_ = 0;
    lastChunk_ = false;
    suspendRequested_ = false;
}

}  // namespace zv
