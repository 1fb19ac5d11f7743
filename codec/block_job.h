// A coded block decoded apart from the stream, so that several blocks of one
// stream can be decoded side by side: the block's chunks are first captured
// as they stand in the stream (headers and payloads, read through the
// stream's read callback with the same reads and the same pauses as the
// chunk reader makes), then decoded on a worker thread, from memory, into
// the job's own block buffer, by the same block decoder as a block in turn.
//
// Steps: Prepare, Capture (again after each CODEC_SUSPENDED) until it gives
// 0, Launch, then Finish, which waits for the decoding and gives its status;
// block() then holds the decoded block. Destroying a job waits for a decoding
// still running. Storage: the captured chunks (about the coded size), the
// block (n bytes), and while decoding n bytes of transformed vector, the pair
// model and the 4n-byte successor table.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "codec/codec.h"
#include "codec/worker_thread.h"

namespace zv {

class BlockJob {
  public:
    BlockJob() = default;
    BlockJob(const BlockJob&) = delete;
    BlockJob& operator=(const BlockJob&) = delete;

    // A coded block of n (>= 512) bytes with its origin (< n).
    void Prepare(int n, std::uint32_t origin);

    // Reads the block's chunks up to the end of its last one. Returns 0 then,
    // CODEC_SUSPENDED when a payload read came short (call again: the next
    // read asks for the rest of that payload), CODEC_ERR_DATA for a short
    // header read or a chunk length of 0 or above 4096, CODEC_ERR_MEMORY, or
    // the callback's negative result.
    int Capture(CodecRead read, void* context);

    // Starts the decoding on a worker thread, or decodes right here when no
    // thread can be had. CODEC_ERR_MEMORY when the block buffer cannot be had.
    int Launch();
    // Whether the decoding has ended (Finish then does not wait).
    bool Done() const { return done_.load(std::memory_order_acquire); }
    // Waits for the decoding: 0 with the block in block(), or its error.
    int Finish();

    const unsigned char* block() const { return block_.get(); }
    int length() const { return n_; }

  private:
    static void Run(void* job);
    void Decode();
    bool Reserve(int more);

    int n_ = 0;
    std::uint32_t origin_ = 0;
    std::unique_ptr<unsigned char[]> data_;  // the captured chunks
    int size_ = 0;
    int capacity_ = 0;
    int missing_ = 0;     // payload bytes of the current chunk still to read
    bool lastChunk_ = false;
    std::unique_ptr<unsigned char[]> block_;
    int status_ = 0;
    std::atomic<bool> done_{false};
    WorkerThread thread_;
};

}  // namespace zv
