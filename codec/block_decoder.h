// Decoding of one coded block: its (byte, run) pairs are decoded into the
// transformed vector L, then the inverse block transform restores the block
// into the caller's block buffer. The pair decoding may suspend after any
// pair but the block's first when the chunk reader's payload read came short;
// Continue() then picks up at the next pair.
//
// Storage per block: L (n bytes) and the pair model while the block is in
// progress (also while suspended), the successor table (4n bytes) only during
// the inverse transform. All of it is released when the block completes or
// fails, or by Release().
#pragma once

#include <cstdint>
#include <memory>

#include "codec/chunk_reader.h"
#include "codec/pair_model.h"
#include "codec/range_decoder.h"

namespace zv {

// Rebuilds block[0..n-1] from the transformed vector l[0..n-1], the count of
// each byte value in it and the origin row (< n); l is clobbered (scratch).
// Returns 0, CODEC_ERR_DATA when the walk from the origin does not pass
// every row and return to it, or CODEC_ERR_MEMORY.
int InverseTransform(unsigned char* l, const std::uint32_t* counts, int n, std::uint32_t origin,
                     unsigned char* block);

class BlockDecoder {
  public:
    explicit BlockDecoder(ChunkReader& reader) : coder_(reader), reader_(reader) {}

    // Starts a coded block of n (>= 512) bytes with the given origin (< n)
    // and decodes it into `block` (n bytes). Returns 0 when the block is
    // complete (its chunks read to the end), CODEC_SUSPENDED when it paused,
    // CODEC_ERR_DATA, CODEC_ERR_MEMORY, or the read callback's negative result.
    int Begin(int n, std::uint32_t origin, unsigned char* block);
    // After CODEC_SUSPENDED: reads the rest of the interrupted chunk, then
    // goes on at the next pair. Same statuses as Begin.
    int Continue();

    // Drops a block in progress and its storage.
    void Release();

    bool inProgress() const { return model_ != nullptr; }

  private:
    int DecodePairs();
    int Fail(int status) {
        Release();
        return status;
    }

    RangeDecoder<ChunkReader> coder_;
    ChunkReader& reader_;
    std::unique_ptr<PairModel> model_;
    std::unique_ptr<unsigned char[]> vector_;
    std::uint32_t counts_[256] = {};
    unsigned char* block_ = nullptr;
    int n_ = 0;
    std::uint32_t origin_ = 0;
    int filled_ = 0;
    bool firstPair_ = true;
};

}  // namespace zv
