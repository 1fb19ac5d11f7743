// ByteQueue over recycled fixed-size chunks.
#include "codec/byte_queue.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace zv {

ByteQueue::ByteQueue() {
    // A failed AddChunk leaves the list empty, the state in which Append returns 0.
    AddChunk();
}

ByteQueue::~ByteQueue() {
    for (std::int32_t i = 0; i < chunks_.Size(); ++i) {
        QueueChunk* chunk = ChunkAt(i);
        delete[] chunk->data;
        delete chunk;
    }
}

bool ByteQueue::AddChunk() {
    std::unique_ptr<QueueChunk> chunk(new (std::nothrow) QueueChunk);
    if (!chunk) return false;
    chunk->data = new (std::nothrow) unsigned char[kQueueChunkCapacity];
    if (chunk->data == nullptr) return false;
    chunk->capacity = kQueueChunkCapacity;
    if (!chunks_.SetAtGrow(chunks_.Size(), chunk.get())) {
        // The unique_ptr frees only the struct, which has no destructor for its data, so the bytes
        // go by hand.
        delete[] chunk->data;
        return false;
    }
    // From here the list's plain pointer is the owner, and the destructor frees the chunk.
    chunk.release();
    return true;
}

std::int32_t ByteQueue::Append(const unsigned char* data, std::int32_t n) {
    if (chunks_.Size() == 0 || data == nullptr || n <= 0) return 0;
    std::int32_t queued = 0;
    for (std::int32_t i = 0; queued < n; ++i) {
        // Appending 200000 bytes to a fresh queue puts 150000 in chunk 0, then i reaches the size
        // and a second chunk takes the other 50000.
        if (i == chunks_.Size() && !AddChunk()) break;
        QueueChunk* chunk = ChunkAt(i);
        std::int32_t part = std::min(chunk->capacity - chunk->fill, n - queued);
        if (part <= 0) continue;
        std::memcpy(chunk->data + chunk->fill, data + queued, static_cast<std::size_t>(part));
        chunk->fill += part;
        queued += part;
    }
    return queued;
}

std::int64_t ByteQueue::Available() const {
    std::int64_t available = 0;
    for (std::int32_t i = 0; i < chunks_.Size(); ++i) {
        const QueueChunk* chunk = ChunkAt(i);
        available += chunk->fill - chunk->readPosition;
    }
    return available;
}

std::int32_t ByteQueue::Take(unsigned char* buffer, std::int32_t n) {
    std::int32_t taken = 0;
    for (std::int32_t i = 0; i < chunks_.Size() && taken < n; ++i) {
        QueueChunk* chunk = ChunkAt(i);
        std::int32_t part = std::min(chunk->fill - chunk->readPosition, n - taken);
        // Chunks already read out stay in front until Recycle and are stepped over. Taking 160000
        // of those 200000 bytes empties chunk 0 and moves chunk 1's readPosition to 10000.
        if (part <= 0) continue;
        std::memcpy(buffer + taken, chunk->data + chunk->readPosition,
                    static_cast<std::size_t>(part));
        chunk->readPosition += part;
        taken += part;
    }
    return taken;
}

void ByteQueue::Recycle() {
    // Counting the chunks at the start bounds the loop to one pass; with every chunk empty it
    // would otherwise rotate them forever.
    for (std::int32_t round = chunks_.Size(); round > 0; --round) {
        QueueChunk* first = ChunkAt(0);
        // Stopping at the first chunk with unread bytes keeps the byte order.
        if (first->capacity <= 0 || first->readPosition != first->fill) break;
        first->fill = first->readPosition = 0;
        chunks_.RemoveAt(0);
        chunks_.SetAtGrow(chunks_.Size(), first);  // fits: a slot was just freed
    }
}

}  // namespace zv
