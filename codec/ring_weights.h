// A copy of the recency ring's node weights for the encoder: node k's weight
// at k and at k + 32 of one 64-byte array, so that the weights of the nodes
// after a node, up to the current one, are one contiguous stretch that is
// summed eight at a time instead of by a walk whose length the data decide.
// The encoder sets each weight that a pair changes as it changes it (Set);
// the copy is only valid while nothing else changes the model.
//
// Limits: the sum of any weights of the ring is at most the ring total, which
// stays below 256 (the last 6 pairs weigh at most 4 each, 25 older ones 1),
// so the bytes of the stretch can be added without carries between them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "codec/pair_model.h"

namespace zv {

class RingWeights {
  public:
    static constexpr int kNodes = PairModel::kRingSize;

    void Load(const PairModel& m) {
        for (int k = 0; k < kNodes; ++k) Set(k, m.ring[k].weight);
    }

    // Node k's weight is now w.
    void Set(int k, std::uint8_t w) {
        weights_[k] = w;
        weights_[k + kNodes] = w;
    }

    // The sum of the weights of the nodes after node m up to, not including,
    // node `current` (m != current): the 32 bytes after m under a mask of as
    // many leading 0xFF bytes as there are nodes in between, taken from a
    // sliding window of 32 0xFF and 32 zero bytes (no per-word clamping).
    std::uint32_t SumBetween(int m, int current) const {
        const int count = (current - m - 1) & (kNodes - 1);
        const unsigned char* from = weights_ + m + 1;  // m + 1 + 31 < 2 * kNodes
        if constexpr (std::endian::native == std::endian::little) {
            const unsigned char* mask = kLeadingBytes + kNodes - count;
            std::uint64_t sum = 0;
            for (int i = 0; i < 4; ++i) {
                std::uint64_t word;
                std::uint64_t keep;
                std::memcpy(&word, from + 8 * i, 8);
                std::memcpy(&keep, mask + 8 * i, 8);
                sum += word & keep;
            }
            return static_cast<std::uint32_t>((sum * 0x0101010101010101u) >> 56);
        } else {
            std::uint32_t sum = 0;
            for (int i = 0; i < count; ++i) sum += from[i];
            return sum;
        }
    }

  private:
    static constexpr unsigned char kLeadingBytes[2 * kNodes] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

    unsigned char weights_[2 * kNodes] = {};
};

}  // namespace zv
