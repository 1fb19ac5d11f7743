// A copy of the recency ring's node weights for the encoder: node k's weight
// at k and at k + 32 of one 64-byte array, so that the weights of the nodes
// after a node, up to the current one, are one contiguous stretch that is
// summed sixteen (SSE2) or eight at a time instead of by a walk whose length
// the data decide.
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // node `current` (all the other nodes when m is `current`, as on a
    // block's first pair with byte 0): the 32 bytes after m under a mask of as
    // many leading 0xFF bytes as there are nodes in between, taken from a
    // sliding window of 32 0xFF and 32 zero bytes (no per-word clamping).
    std::uint32_t SumBetween(int m, int current) const {
        const int count = (current - m - 1) & (kNodes - 1);
        const unsigned char* from = weights_ + m + 1;  // m + 1 + 31 < 2 * kNodes
#if defined(__SSE2__)
        // Two halves of 16 bytes; the byte sums of each half's two words
        // come out of the sums of absolute differences from zero.
        const unsigned char* mask = kLeadingBytes + kNodes - count;
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)));
        const __m128i high =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + 16)));
        const __m128i sums = _mm_add_epi64(_mm_sad_epu8(low, zero), _mm_sad_epu8(high, zero));
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
#else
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
#endif
    }

  private:
    static constexpr unsigned char kLeadingBytes[2 * kNodes] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

    unsigned char weights_[2 * kNodes] = {};
};

}  // namespace zv
