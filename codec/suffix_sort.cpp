// SA-IS: classify positions as S-type (suffix smaller than its successor) or
// L-type, sort the LMS substrings by two induction passes, name them, sort the
// reduced string of names (recursively when names repeat), and induce the full
// order from the sorted LMS suffixes. The end of the text acts as a virtual
// sentinel smaller than every byte, which gives "a proper prefix sorts first".
#include "codec/suffix_sort.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace zv {
namespace {

constexpr std::int32_t kEmpty = -1;

// One bit per position: set for S-type.
class TypeBits {
  public:
    bool Init(std::int32_t n) {
        words_.reset(new (std::nothrow) std::uint64_t[static_cast<std::size_t>(n) / 64 + 1]);
        return words_ != nullptr;
    }
    bool IsS(std::int32_t i) const { return (words_[i >> 6] >> (i & 63)) & 1u; }
    // Left-most S: an S-type position whose left neighbour is L-type.
    bool IsLms(std::int32_t i) const { return i > 0 && IsS(i) && !IsS(i - 1); }

    template <typename Char>
    void Classify(const Char* text, std::int32_t n) {
        std::fill_n(words_.get(), static_cast<std::size_t>(n) / 64 + 1, 0);
        // The last position is L-type: the virtual sentinel after it is smaller.
        bool nextIsS = false;
        for (std::int32_t i = n - 2; i >= 0; --i) {
            bool s = text[i] < text[i + 1] || (text[i] == text[i + 1] && nextIsS);
            if (s) words_[i >> 6] |= std::uint64_t{1} << (i & 63);
            nextIsS = s;
        }
    }

  private:
    std::unique_ptr<std::uint64_t[]> words_;
};

// Bucket edges per character. Small alphabets live inline; larger ones use
// the free part of the suffix array when it is big enough, else the heap.
// Counts are kept when there is room for them, otherwise recounted.
class Buckets {
  public:
    bool Init(std::int32_t k, std::int32_t* freeSpace, std::int32_t freeSize) {
        k_ = k;
        if (k <= kInline) {
            counts_ = inline_;
            edges_ = inline_ + kInline;
        } else if (freeSize >= 2 * static_cast<std::int64_t>(k)) {
            counts_ = freeSpace;
            edges_ = freeSpace + k;
        } else if (freeSize >= k) {
            edges_ = freeSpace;
        } else {
            heap_.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(k)]);
            if (!heap_) return false;
            edges_ = heap_.get();
        }
        return true;
    }

    template <typename Char>
    void Count(const Char* text, std::int32_t n) {
        std::int32_t* counts = counts_ ? counts_ : edges_;
        std::fill_n(counts, k_, 0);
        for (std::int32_t i = 0; i < n; ++i) ++counts[text[i]];
    }

    // edges[c] = first slot of bucket c (ends == false) or one past its last.
    template <typename Char>
    std::int32_t* Edges(const Char* text, std::int32_t n, bool ends) {
        if (!counts_) Count(text, n);
        const std::int32_t* counts = counts_ ? counts_ : edges_;
        std::int32_t sum = 0;
        for (std::int32_t c = 0; c < k_; ++c) {
            std::int32_t count = counts[c];
            sum += count;
            edges_[c] = ends ? sum : sum - count;
        }
        return edges_;
    }

  private:
    static constexpr std::int32_t kInline = 256;
    std::int32_t k_ = 0;
    std::int32_t* counts_ = nullptr;
    std::int32_t* edges_ = nullptr;
    std::int32_t inline_[2 * kInline];
    std::unique_ptr<std::int32_t[]> heap_;
};

// L-type suffixes from the ones already placed, scanning left to right.
template <typename Char>
void InduceL(const Char* text, std::int32_t n, std::int32_t* sa, const TypeBits& types,
             Buckets& buckets) {
    std::int32_t* head = buckets.Edges(text, n, false);
    // The sentinel's suffix comes before all others and induces position n-1.
    sa[head[text[n - 1]]++] = n - 1;
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t j = sa[i] - 1;
        if (j >= 0 && !types.IsS(j)) sa[head[text[j]]++] = j;
    }
}

// S-type suffixes from the L-type ones, scanning right to left.
template <typename Char>
void InduceS(const Char* text, std::int32_t n, std::int32_t* sa, const TypeBits& types,
             Buckets& buckets) {
    std::int32_t* tail = buckets.Edges(text, n, true);
    for (std::int32_t i = n - 1; i >= 0; --i) {
        std::int32_t j = sa[i] - 1;
        if (j >= 0 && types.IsS(j)) sa[--tail[text[j]]] = j;
    }
}

// Two LMS substrings (from an LMS position up to and including the next one)
// are equal when their characters and types agree; the one that reaches the
// end of the text is unique.
template <typename Char>
bool EqualLmsSubstrings(const Char* text, std::int32_t n, const TypeBits& types, std::int32_t a,
                        std::int32_t b) {
    for (std::int32_t d = 0;; ++d) {
        if (a + d == n || b + d == n) return false;
        if (text[a + d] != text[b + d] || types.IsS(a + d) != types.IsS(b + d)) return false;
        if (d > 0 && types.IsLms(a + d)) return true;
    }
}

// Sorts the suffixes of text[0..n-1] over the alphabet 0..k-1 into sa[0..n-1].
// freeSpace[0..freeSize-1] is scratch that lies outside both text and sa.
template <typename Char>
bool SortLevel(const Char* text, std::int32_t n, std::int32_t k, std::int32_t* sa,
               std::int32_t* freeSpace, std::int32_t freeSize) {
    if (n == 0) return true;
    if (n == 1) {
        sa[0] = 0;
        return true;
    }
    TypeBits types;
    Buckets buckets;
    if (!types.Init(n) || !buckets.Init(k, freeSpace, freeSize)) return false;
    types.Classify(text, n);
    buckets.Count(text, n);

    // Stage 1: LMS positions at their bucket ends, then induce; this sorts
    // the LMS substrings.
    std::fill_n(sa, n, kEmpty);
    std::int32_t* tail = buckets.Edges(text, n, true);
    for (std::int32_t i = 1; i < n; ++i) {
        if (types.IsLms(i)) sa[--tail[text[i]]] = i;
    }
    InduceL(text, n, sa, types, buckets);
    InduceS(text, n, sa, types, buckets);

    // Sorted LMS positions to the front (at most n/2 of them).
    std::int32_t m = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (types.IsLms(sa[i])) sa[m++] = sa[i];
    }

    // Name the LMS substrings in sorted order; equal substrings share a name.
    // LMS positions are at least two apart, so slot m + pos/2 is unique.
    std::fill(sa + m, sa + n, kEmpty);
    std::int32_t names = 0;
    for (std::int32_t i = 0; i < m; ++i) {
        if (i == 0 || !EqualLmsSubstrings(text, n, types, sa[i - 1], sa[i])) ++names;
        sa[m + sa[i] / 2] = names - 1;
    }
    // The names in text order form the reduced string, kept at the top of sa.
    std::int32_t* reduced = sa + n - m;
    for (std::int32_t i = n - 1, j = n - 1; i >= m; --i) {
        if (sa[i] != kEmpty) sa[j--] = sa[i];
    }

    // Stage 2: order of the reduced string's suffixes in sa[0..m-1].
    if (names < m) {
        if (!SortLevel<std::int32_t>(reduced, m, names, sa, sa + m, n - 2 * m)) return false;
    } else {
        for (std::int32_t i = 0; i < m; ++i) sa[reduced[i]] = i;
    }

    // Back from reduced indices to text positions of the LMS suffixes.
    for (std::int32_t i = 1, j = 0; i < n; ++i) {
        if (types.IsLms(i)) reduced[j++] = i;
    }
    for (std::int32_t i = 0; i < m; ++i) sa[i] = reduced[sa[i]];

    // Stage 3: sorted LMS suffixes at their bucket ends (largest first, so
    // each lands at or above its current slot), then induce the rest.
    std::fill(sa + m, sa + n, kEmpty);
    tail = buckets.Edges(text, n, true);
    for (std::int32_t i = m - 1; i >= 0; --i) {
        std::int32_t j = sa[i];
        sa[i] = kEmpty;
        sa[--tail[text[j]]] = j;
    }
    InduceL(text, n, sa, types, buckets);
    InduceS(text, n, sa, types, buckets);
    return true;
}

}  // namespace

bool SortSuffixes(const unsigned char* text, std::int32_t* sa, std::int32_t n) {
    return SortLevel<unsigned char>(text, n, 256, sa, nullptr, 0);
}

}  // namespace zv
