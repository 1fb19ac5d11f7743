// ByteQueue: the first-in first-out byte queue of the codec component, kept
// in 150000-byte QueueChunks listed in a PointerArray. Chunks are added at
// the end when the last one is full, and emptied chunks at the front are
// recycled to the end rather than freed. The queue owns its chunks.
#pragma once

#include <cstdint>

#include "codec/pointer_array.h"

namespace zv {

inline constexpr std::int32_t kQueueChunkCapacity = 150000;

struct QueueChunk {
    std::int32_t capacity = 0;      // kQueueChunkCapacity
    std::int32_t fill = 0;          // bytes written into the chunk
    std::int32_t readPosition = 0;  // bytes taken out of it, never above fill
    unsigned char* data = nullptr;  // capacity bytes
};

class ByteQueue {
  public:
    // Starts with one chunk; when its storage cannot be had the queue has
    // none and takes no bytes.
    ByteQueue();
    ~ByteQueue();
    ByteQueue(const ByteQueue&) = delete;
    ByteQueue& operator=(const ByteQueue&) = delete;

    // Copies n bytes in behind the queued ones, into the chunks from the
    // first one on (each takes what fits behind its fill), adding a chunk at
    // the end when the last is full. Returns the bytes queued: n, or fewer
    // when a new chunk cannot be had; 0 for null data, n <= 0, or a queue
    // without a chunk.
    std::int32_t Append(const unsigned char* data, std::int32_t n);

    // Bytes queued and not yet taken (64-bit: a queue of decoded data is not
    // bounded by the component).
    std::int64_t Available() const;

    // Copies up to n queued bytes into buffer, oldest first; returns the count.
    std::int32_t Take(unsigned char* buffer, std::int32_t n);

    // Moves emptied chunks from the front to the end, reset to empty.
    void Recycle();

    std::int32_t ChunkCount() const { return chunks_.Size(); }

  private:
    QueueChunk* ChunkAt(std::int32_t index) const {
        return static_cast<QueueChunk*>(chunks_.At(index));
    }
    bool AddChunk();

    PointerArray chunks_;
};

}  // namespace zv
