// The full byte model: adaptive frequencies of the 256 byte values, with an
// exclusion bit per byte for the bytes that are coded by the recency ring or
// list at present. Used by both coding directions.
//
// The sums are kept in a two-level tree: the effective frequency of each
// byte (0 while it is excluded) and the sums of the 16 groups of 16 bytes.
// An addition touches one leaf and one group; finding the byte of a target
// value is a search among the 16 group sums and then among the 16 bytes of
// one group (SSE2 where the compiler has it, a portable scan otherwise; both
// give the same byte and interval).
//
// Limits: frequencies are 15 bits; the total of the bytes not excluded is
// kept at most 10,240 by halving all frequencies when an addition passes it,
// so every sum fits in 16 bits (and stays below 2^15).
#pragma once

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv {

struct FullByteModel {
    static constexpr int kBytes = 256;
    static constexpr int kGroupBits = 4;
    static constexpr int kGroupSize = 1 << kGroupBits;
    static constexpr int kGroups = kBytes / kGroupSize;
    static constexpr int kGroupSums = kBytes;  // tree[kGroupSums + g]: the sum of group g
    static constexpr int kLimit = 10240;
    static constexpr int kIncrement = 2;
    static constexpr std::uint16_t kExcluded = 0x8000;
    static constexpr std::uint16_t kFrequencyMask = 0x7FFF;

    // All frequencies 1, none excluded (total 256).
    void Init();
    // Recomputes the tree and the total from the frequencies and exclusion bits.
    void Build();
    void Halve();
    // Adds d to b's share of the sums (inline: several calls per pair; the
    // rare halving stays out of line). A negative d never halves.
    void Add(int b, int d) {
        total += d;
        if (total > kLimit) {
            Halve();
            return;
        }
        tree[b] = static_cast<std::uint16_t>(tree[b] + d);
        tree[kGroupSums + (b >> kGroupBits)] =
            static_cast<std::uint16_t>(tree[kGroupSums + (b >> kGroupBits)] + d);
    }

    void Exclude(int b) {
        Add(b, -Frequency(b));
        freq[b] = static_cast<std::uint16_t>(freq[b] | kExcluded);
    }
    void Include(int b) {
        freq[b] = static_cast<std::uint16_t>(freq[b] & kFrequencyMask);
        Add(b, Frequency(b));
    }
    // After b was coded from this model: it leaves the model and comes back
    // later with its frequency raised by kIncrement.
    void Coded(int b) {
        int old = freq[b];
        freq[b] = static_cast<std::uint16_t>((old + kIncrement) | kExcluded);
        Add(b, -old);
    }

    int Frequency(int b) const { return freq[b] & kFrequencyMask; }
    bool IsExcluded(int b) const { return (freq[b] & kExcluded) != 0; }

    // The byte whose interval holds the target value v (v < total), that is
    // the last byte whose sum below it does not exceed v (bytes with no
    // frequency are passed over). Sets `lt` to that sum.
    int Find(std::uint32_t v, std::uint32_t& lt) const {
#if defined(__SSE2__)
        return FindSse2(v, lt);
#else
        return FindScalar(v, lt);
#endif
    }
    // The portable search, the reference for the SSE2 one.
    int FindScalar(std::uint32_t v, std::uint32_t& lt) const;
#if defined(__SSE2__)
    int FindSse2(std::uint32_t v, std::uint32_t& lt) const;
#endif

    // The sum of the frequencies of the bytes below b (0..256) that are not excluded.
    std::uint32_t Below(int b) const {
        const int group = b >> kGroupBits;
        std::uint32_t sum = 0;
        for (int g = 0; g < group; ++g) sum += tree[kGroupSums + g];
        for (int c = group << kGroupBits; c < b; ++c) sum += tree[c];
        return sum;
    }

    std::uint16_t freq[kBytes] = {};
    // Entries 0..255: each byte's effective frequency; 256..271: group sums.
    alignas(16) std::uint16_t tree[kBytes + kGroups] = {};
    int total = 0;
};

namespace detail {

// Among 16 sums x[0..15] (prefix sums below 2^15): the number j of leading
// entries whose running sum up to and including them is at most v, and in
// `below` the running sum before entry j.
inline int SearchSixteen(const std::uint16_t* x, std::uint32_t v, std::uint32_t& below) {
    std::uint32_t sum = 0;
    std::uint32_t under = 0;
    int j = 0;
    for (int k = 0; k < FullByteModel::kGroupSize; ++k) {
        sum += x[k];
        const std::uint32_t in = sum <= v ? 1u : 0u;
        j += static_cast<int>(in);
        under += x[k] & (0u - in);
    }
    below = under;
    return j;
}

#if defined(__SSE2__)
// The same with eight 16-bit lanes at a time: running sums by shifted adds,
// then one compare against v and the first lane above it.
inline int SearchSixteenSse2(const std::uint16_t* x, std::uint32_t v, std::uint32_t& below) {
    const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(x));
    const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(x + 8));
    __m128i a = _mm_add_epi16(lo, _mm_slli_si128(lo, 2));
    __m128i b = _mm_add_epi16(hi, _mm_slli_si128(hi, 2));
    a = _mm_add_epi16(a, _mm_slli_si128(a, 4));
    b = _mm_add_epi16(b, _mm_slli_si128(b, 4));
    a = _mm_add_epi16(a, _mm_slli_si128(a, 8));
    b = _mm_add_epi16(b, _mm_slli_si128(b, 8));
    const __m128i last = _mm_shufflehi_epi16(a, 0xFF);  // lanes 4..7: a's lane 7
    b = _mm_add_epi16(b, _mm_unpackhi_epi64(last, last));
    const __m128i value = _mm_set1_epi16(static_cast<short>(v));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi16(a, value))) |
        (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi16(b, value))) << 16);
    alignas(16) std::uint16_t before[FullByteModel::kGroupSize];
    _mm_store_si128(reinterpret_cast<__m128i*>(before), _mm_sub_epi16(a, lo));
    _mm_store_si128(reinterpret_cast<__m128i*>(before + 8), _mm_sub_epi16(b, hi));
    // v is below the sum of all 16, so the last lane is above it: mask != 0.
    const int j = std::countr_zero(mask) >> 1;
    below = before[j];
    return j;
}
#endif

// The group by the group sums, then the byte within it, by one 16-entry
// search function.
template <class Search>
inline int FindBy(Search search, const std::uint16_t* tree, std::uint32_t v, std::uint32_t& lt) {
    constexpr int kGroupBits = FullByteModel::kGroupBits;
    std::uint32_t groupLow;
    const int g = search(tree + FullByteModel::kGroupSums, v, groupLow);
    std::uint32_t byteLow;
    const int j = search(tree + (g << kGroupBits), v - groupLow, byteLow);
    lt = groupLow + byteLow;
    return (g << kGroupBits) + j;
}

}  // namespace detail

inline int FullByteModel::FindScalar(std::uint32_t v, std::uint32_t& lt) const {
    return detail::FindBy(detail::SearchSixteen, tree, v, lt);
}

#if defined(__SSE2__)
inline int FullByteModel::FindSse2(std::uint32_t v, std::uint32_t& lt) const {
    return detail::FindBy(detail::SearchSixteenSse2, tree, v, lt);
}
#endif

}  // namespace zv
