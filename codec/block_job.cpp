/*
 * Splits the decoding of a block into a serial part, which copies its chunks from the stream into
 * one growing buffer, and a part that can run in parallel, which replays that buffer through a
 * ChunkReader and a BlockDecoder. Capture keeps its place in size_, missing_ and lastChunk_, so it
 * can return inside a payload and be called again. After Launch the fields belong to the decoding
 * until Done gives true or Finish returns.
 */
#include "codec/block_job.h"

#include <cstring>
#include <new>

#include "codec/block_decoder.h"
#include "codec/chunk_reader.h"
#include "codec/stream_format.h"

namespace zv {

namespace {

// The captured chunks as the decoder's read callback sees them.
struct MemorySource {
    const unsigned char* at;
    int left;
};

int MemoryRead(unsigned char* buffer, int count, void* context) {
    MemorySource* source = static_cast<MemorySource*>(context);
    int take = count < source->left ? count : source->left;
    std::memcpy(buffer, source->at, static_cast<std::size_t>(take));
    source->at += take;
    source->left -= take;
    return take;
}

}  // namespace

void BlockJob::Prepare(int n, std::uint32_t origin) {
    n_ = n;
    origin_ = origin;
}

bool BlockJob::Reserve(int more) {
    if (capacity_ - size_ >= more) return true;
    // Doubling keeps the copying low: with 63000 of 65536 bytes used, a request for 4098 finds
    // 2536 free and grows the buffer to 131072.
    int grown = capacity_ < 65536 ? 65536 : capacity_;
    while (grown - size_ < more) grown *= 2;
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[grown]);
    if (!data) return false;
    if (size_ > 0) std::memcpy(data.get(), data_.get(), static_cast<std::size_t>(size_));
    data_ = std::move(data);
    capacity_ = grown;
    return true;
}

int BlockJob::Capture(CodecRead read, void* context) {
    for (;;) {
        if (missing_ > 0) {
            int got = read(data_.get() + size_, missing_, context);
            if (got < 0) return got;
            if (got > missing_) return CODEC_ERR_DATA;
            size_ += got;
            missing_ -= got;
            if (missing_ > 0) return CODEC_SUSPENDED;
            if (lastChunk_) return 0;
        }
        // A chunk header arrives whole, as for the chunk reader.
        if (!Reserve(2 + kChunkSize)) return CODEC_ERR_MEMORY;
        unsigned char* header = data_.get() + size_;
        int got = read(header, 2, context);
        if (got != 2) return got < 0 ? got : CODEC_ERR_DATA;
        int word = header[0] | (header[1] << 8);
        int length = word & kChunkLengthMask;
        if (length == 0 || length > kChunkSize) return CODEC_ERR_DATA;
        size_ += 2;
        lastChunk_ = (word & kLastChunkBit) != 0;
        missing_ = length;
    }
}

int BlockJob::Launch() {
    block_.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(n_)]);
    if (!block_) return CODEC_ERR_MEMORY;
    // Without a thread the decoding runs on the caller, so Launch returns with done_ already set.
    if (!thread_.Start(Run, this)) Decode();
    return 0;
}

void BlockJob::Run(void* job) { static_cast<BlockJob*>(job)->Decode(); }

void BlockJob::Decode() {
    std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kChunkSize]);
    if (!chunk) {
        status_ = CODEC_ERR_MEMORY;
    } else {
        MemorySource source{data_.get(), size_};
        ChunkReader reader;
        reader.Begin(MemoryRead, &source, chunk.get());
        BlockDecoder decoder(reader);
        status_ = decoder.Begin(n_, origin_, block_.get());
        // All of the block's chunks are at hand: a pause means the coded
        // data ran out inside the block.
        if (status_ == CODEC_SUSPENDED) status_ = CODEC_ERR_DATA;
        decoder.Release();
    }
    data_.reset();  // the chunks are no longer needed
    // Must stay the last step: whoever sees done_ through Done also sees status_ and the block
    // written before it.
    done_.store(true, std::memory_order_release);
}

int BlockJob::Finish() {
    thread_.Join();
    return status_;
}

}  // namespace zv
