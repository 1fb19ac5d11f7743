// A copy of the recency list's front for the encoder: the bytes of list
// positions 0..15 (valid below the list length), so that a listed byte's
// position is found by one 16-byte compare (SSE2) instead of a walk over the
// slots whose exit the processor would often mispredict.
// The encoder keeps it in step with every change of the model's front (Push,
// CloseUp); the copy is only valid while nothing else changes the model.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/pair_model.h"

namespace zv {

class FrontBytes {
  public:
    static constexpr int kPositions = PairModel::kListedLimit;

    void Load(const PairModel& m) {
        for (int k = 0; k < kPositions; ++k) bytes_[k] = m.slotByte[m.front[k]];
    }

    // The front moved back one position and byte b took position 0.
    void Push(int b) {
#if defined(__SSE2__)
        const __m128i moved = _mm_slli_si128(Bytes(), 1);
        Store(_mm_or_si128(moved, _mm_cvtsi32_si128(b & 0xFF)));
#else
        unsigned char moved[kPositions];
        std::memcpy(moved, bytes_, sizeof bytes_);
        std::memcpy(bytes_ + 1, moved, kPositions - 1);
        bytes_[0] = static_cast<unsigned char>(b);
#endif
    }

    // The entry at position pos (< 16) left: the positions after it closed
    // up and byte b came to position 15.
    void CloseUp(int pos, int b) {
#if defined(__SSE2__)
        const __m128i old = Bytes();
        const __m128i last = _mm_slli_si128(_mm_cvtsi32_si128(b & 0xFF), kPositions - 1);
        const __m128i shifted = _mm_or_si128(_mm_srli_si128(old, 1), last);
        const __m128i keep =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLeadingBytes + kPositions - pos));
        Store(_mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, shifted)));
#else
        for (int k = pos; k < kPositions - 1; ++k) bytes_[k] = bytes_[k + 1];
        bytes_[kPositions - 1] = static_cast<unsigned char>(b);
#endif
    }

    // The first of positions 0 .. seen - 1 (seen <= 16) that holds b, or -1.
    int Find(int b, int seen) const {
#if defined(__SSE2__)
        const __m128i equal = _mm_cmpeq_epi8(
            Bytes(), _mm_set1_epi8(static_cast<char>(static_cast<unsigned char>(b))));
        const auto hits =
            static_cast<std::uint32_t>(_mm_movemask_epi8(equal)) & ((std::uint32_t{1} << seen) - 1);
        return hits != 0 ? std::countr_zero(hits) : -1;
#else
        for (int pos = 0; pos < seen; ++pos) {
            if (bytes_[pos] == b) return pos;
        }
        return -1;
#endif
    }

  private:
#if defined(__SSE2__)
    __m128i Bytes() const {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes_));
    }
    void Store(__m128i v) {
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes_), v);
    }

    // Sixteen 0xFF bytes, then sixteen zero bytes: from entry 16 - pos on, a
    // mask that keeps the first pos of 16 bytes.
    static constexpr unsigned char kLeadingBytes[2 * kPositions] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#endif

    alignas(16) unsigned char bytes_[kPositions] = {};
};

}  // namespace zv
