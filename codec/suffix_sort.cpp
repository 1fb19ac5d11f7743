// SA-IS: a position is S-type when its suffix is smaller than the next one,
// else L-type; an LMS position is an S-type one after an L-type one. The LMS
// substrings are sorted directly (codec/lms_substring_sort.h) and named, the
// reduced string of names is sorted (recursively while names repeat), and
// the sorted LMS suffixes induce the full order in two passes. The end of the
// text acts as a virtual sentinel smaller than every character, which gives
// "a proper prefix sorts first".
//
// Types are never stored: a position's type follows from the characters
// (equal neighbours share a type; the LMS positions are kept as one bit per
// position), and the induction passes carry the one bit they need in the
// sign of each entry: a non-negative entry tells the current pass to induce
// its predecessor, a complemented one (~p) tells it not to and is flipped
// back for the other pass.
#include "codec/suffix_sort.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/lms_substring_sort.h"
#include "codec/prefetch.h"

namespace zv {
namespace {

// The passes below walk sa in order but touch text and sa at the positions
// its entries name, which on blocks of megabytes miss the cache on nearly
// every step. Asking for the memory this many entries ahead hides most of
// that latency; a prefetch never faults and changes no result.
constexpr std::int32_t kPrefetchDistance = 48;

// One bit per position, set for the LMS positions. Built a word of 64
// positions at a time: the comparisons of each position with the next one
// give the positions that are S-type by themselves (smaller) and those that
// take the type of the next one (equal); the latter is resolved for the
// whole word in six doubling steps, starting from the type of the first
// position of the word above. The last position is L-type.
class LmsBits {
  public:
    template <typename Char>
    bool Build(const Char* text, std::int32_t n) {
        const std::size_t words = static_cast<std::size_t>(n) / 64 + 1;
        words_.reset(new (std::nothrow) std::uint64_t[words]);
        if (!words_) return false;
        std::uint64_t above = 0;   // S-type bits of the word above
        unsigned aboveFirstS = 0;  // type of the first position above
        for (std::size_t w = words; w-- > 0;) {
            const std::int32_t base = static_cast<std::int32_t>(w * 64);
            std::uint64_t smaller = 0;
            std::uint64_t equal = 0;
            if (base + 64 < n) {
                CompareWord(text + base, &smaller, &equal);
            } else {
                for (std::int32_t j = 0; base + j + 1 < n; ++j) {
                    smaller |= static_cast<std::uint64_t>(text[base + j] < text[base + j + 1]) << j;
                    equal |= static_cast<std::uint64_t>(text[base + j] == text[base + j + 1]) << j;
                }
            }
            std::uint64_t sType = smaller | ((equal >> 63) & aboveFirstS) << 63;
            for (int shift = 1; shift < 64; shift <<= 1) {
                sType |= equal & (sType >> shift);
                equal &= equal >> shift;
            }
            // LMS: S-type after an L-type; the word above needs this word's top bit.
            if (w + 1 < words) words_[w + 1] = above & ~((above << 1) | (sType >> 63));
            above = sType;
            aboveFirstS = static_cast<unsigned>(sType & 1u);
        }
        words_[0] = above & ~(above << 1) & ~std::uint64_t{1};  // position 0 has no predecessor
        return true;
    }

    bool Test(std::int32_t p) const {
        return (words_[static_cast<std::size_t>(p) / 64] >> (p % 64)) & 1u;
    }

    // Calls visit(p) for every LMS position p, left to right.
    template <typename Visit>
    void ForEach(std::int32_t n, Visit visit) const {
        std::size_t words = static_cast<std::size_t>(n) / 64 + 1;
        for (std::size_t w = 0; w < words; ++w) {
            for (std::uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
                visit(static_cast<std::int32_t>(w * 64 + std::countr_zero(bits)));
            }
        }
    }

    // Writes the m LMS positions to out[0..m-1], left to right. With SSE2
    // a byte of bits at a time from a table of its set bits, without the
    // branches of a bit scan (whose exit from each word is unpredictable).
    // Each byte stores 8 entries whatever its count (the surplus is
    // overwritten next), so the words near the end of out go the plain way.
    void List(std::int32_t n, [[maybe_unused]] std::int32_t m, std::int32_t* out) const {
        const std::size_t words = static_cast<std::size_t>(n) / 64 + 1;
        std::size_t w = 0;
        std::int32_t* o = out;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; w < words && (o - out) + 72 <= m; ++w) {
            const std::uint64_t bits = words_[w];
            for (int b = 0; b < 64; b += 8) {
                const unsigned byte = static_cast<unsigned>(bits >> b) & 0xFFu;
                const __m128i at =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kBitsOf.at[byte]));
                const __m128i at16 = _mm_unpacklo_epi8(at, zero);
                const __m128i base = _mm_set1_epi32(static_cast<std::int32_t>(w * 64) + b);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                                 _mm_add_epi32(_mm_unpacklo_epi16(at16, zero), base));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4),
                                 _mm_add_epi32(_mm_unpackhi_epi16(at16, zero), base));
                o += kBitsOf.count[byte];
            }
        }
#endif
        for (; w < words; ++w) {
            for (std::uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
                *o++ = static_cast<std::int32_t>(w * 64 + std::countr_zero(bits));
            }
        }
    }

  private:
#if defined(__SSE2__)
    // For each byte value: the indices of its set bits, and their count.
    struct BitsOfByte {
        std::uint8_t at[256][8];
        std::uint8_t count[256];
    };
    static constexpr BitsOfByte kBitsOf = [] {
        BitsOfByte t{};
        for (int v = 0; v < 256; ++v) {
            int c = 0;
            for (int j = 0; j < 8; ++j) {
                if ((v >> j) & 1) t.at[v][c++] = static_cast<std::uint8_t>(j);
            }
            t.count[v] = static_cast<std::uint8_t>(c);
        }
        return t;
    }();
#endif

    // Bit j of *smaller / *equal: text[j] < / == text[j + 1], j < 64.
    template <typename Char>
    static void CompareWord(const Char* text, std::uint64_t* smaller, std::uint64_t* equal) {
#if defined(__SSE2__)
        if constexpr (sizeof(Char) == 1) {
            const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
            std::uint64_t lt = 0;
            std::uint64_t eq = 0;
            for (int j = 0; j < 64; j += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j + 1));
                const auto less = static_cast<std::uint32_t>(_mm_movemask_epi8(
                    _mm_cmplt_epi8(_mm_xor_si128(a, flip), _mm_xor_si128(b, flip))));
                const auto same =
                    static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
                lt |= static_cast<std::uint64_t>(less) << j;
                eq |= static_cast<std::uint64_t>(same) << j;
            }
            *smaller = lt;
            *equal = eq;
            return;
        } else if constexpr (sizeof(Char) == 4) {
            // Names are never negative, so the signed comparison serves.
            std::uint64_t lt = 0;
            std::uint64_t eq = 0;
            for (int j = 0; j < 64; j += 4) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j + 1));
                const auto less = static_cast<std::uint32_t>(
                    _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(a, b))));
                const auto same = static_cast<std::uint32_t>(
                    _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b))));
                lt |= static_cast<std::uint64_t>(less) << j;
                eq |= static_cast<std::uint64_t>(same) << j;
            }
            *smaller = lt;
            *equal = eq;
            return;
        }
#endif
        std::uint64_t lt = 0;
        std::uint64_t eq = 0;
        for (int j = 0; j < 64; ++j) {
            lt |= static_cast<std::uint64_t>(text[j] < text[j + 1]) << j;
            eq |= static_cast<std::uint64_t>(text[j] == text[j + 1]) << j;
        }
        *smaller = lt;
        *equal = eq;
    }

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
        std::int32_t i = 0;
        if constexpr (sizeof(Char) == 1) {
            // Four tables, so that a run of one byte value does not make
            // each count wait for the one before.
            std::int32_t more[3][256] = {};
            for (; i + 4 <= n; i += 4) {
                ++counts[text[i]];
                ++more[0][text[i + 1]];
                ++more[1][text[i + 2]];
                ++more[2][text[i + 3]];
            }
            for (int c = 0; c < 256; ++c) counts[c] += more[0][c] + more[1][c] + more[2][c];
        }
        for (; i < n; ++i) ++counts[text[i]];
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

// Fetches the character before the suffix of entry s, when s induces one.
// Entries ahead may still change before the pass reaches them; a stale fetch
// only wastes a little time. No branch on the sign: the signs of the entries
// follow no pattern. On the top level the index s - 1 is masked to the
// text's size rounded up to a power of two, the cheapest form: the other
// entries fetch a line of a text that mostly stays in the caches anyway. On
// reduced strings (four bytes a character, several times the size of the
// caches) those lines would crowd out the useful ones, so the other entries
// fetch the first character instead (s - 1 is masked by the sign).
template <typename Char>
inline void PrefetchBefore(const Char* text, std::int32_t entry, std::uint32_t mask) {
    const auto s = static_cast<std::uint32_t>(entry);
    if constexpr (sizeof(Char) == 1) {
        PrefetchForRead(text + ((s - 1u) & mask));
    } else {
        const std::uint32_t induces = -static_cast<std::uint32_t>(entry > 0);
        PrefetchForRead(text + ((s - 1u) & induces));
    }
}

// Calls step(i) for i from 0 up to n - 1 (kUp) or down from n - 1 to 0, each
// after asking for the character that the entry kPrefetchDistance further on
// needs. The last kPrefetchDistance steps run in a loop of their own, so
// that the main loop tests no bounds.
template <bool kUp, typename Char, typename Step>
inline void Scan(const Char* text, const std::int32_t* sa, std::int32_t n, Step step) {
    const std::int32_t ahead = n > kPrefetchDistance ? n - kPrefetchDistance : 0;
    const std::uint32_t mask = std::bit_ceil(static_cast<std::uint32_t>(n)) - 1u;  // top level
    if constexpr (kUp) {
        std::int32_t i = 0;
        for (; i < ahead; ++i) {
            PrefetchBefore(text, sa[i + kPrefetchDistance], mask);
            step(i);
        }
        for (; i < n; ++i) step(i);
    } else {
        std::int32_t i = n - 1;
        for (; i >= n - ahead; --i) {
            PrefetchBefore(text, sa[i - kPrefetchDistance], mask);
            step(i);
        }
        for (; i >= 0; --i) step(i);
    }
}

// The character before position p for the type of p - 1 in the
// inductions. A reduced string has a sentinel above every name just below
// it (see SortLevel), which at p = 0 makes p - 1 count as L-type without a
// test; the top level's text has none, so p = 0 reads its own character.
template <typename Char>
inline Char Before(const Char* text, std::int32_t p) {
    if constexpr (sizeof(Char) > 1) {
        return text[p - 1];
    } else {
        return text[p - (p > 0)];
    }
}

// L-type suffixes from the entries already placed, left to right. A placed
// L-type position p induces p-1 when p-1 is L-type too, that is when
// text[p-1] >= text[p]; an LMS position always induces its predecessor.
template <typename Char>
void InduceL(const Char* text, std::int32_t n, std::int32_t* sa, std::int32_t* head) {
    // The sentinel's suffix comes before all others and induces position n-1.
    std::int32_t p = n - 1;
    Char c = text[p];
    sa[head[c]++] = (p > 0 && text[p - 1] < c) ? ~p : p;
    Scan<true>(text, sa, n, [&](std::int32_t i) {
        std::int32_t s = sa[i];
        sa[i] = ~s;
        if (s > 0) {
            p = s - 1;
            c = text[p];
            // ~p is p ^ -1, so the type of p - 1 is data, not a branch (at
            // p = 0 Before is not smaller).
            sa[head[c]++] = p ^ -static_cast<std::int32_t>(Before(text, p) < c);
        }
    });
}

// S-type suffixes, right to left, from the entries the L pass left
// non-negative (L-type positions with an S-type predecessor) and from the
// S-type ones placed here. An S-type position p induces p-1 unless p-1 is
// L-type, that is unless text[p-1] > text[p].
template <typename Char>
void InduceS(const Char* text, std::int32_t n, std::int32_t* sa, std::int32_t* tail) {
    Scan<false>(text, sa, n, [&](std::int32_t i) {
        std::int32_t s = sa[i];
        if (s > 0) {
            std::int32_t p = s - 1;
            Char c = text[p];
            // p = 0 stays complemented: the sentinel of a reduced string
            // is larger, the top level tests it.
            bool last = Before(text, p) > c;
            if constexpr (sizeof(Char) == 1) last |= p == 0;
            sa[--tail[c]] = p ^ -static_cast<std::int32_t>(last);
        } else {
            sa[i] = ~s;
        }
    });
}

// The final induction of SortPreceding keeps no positions: each row ends as
// kOutputMark + the byte before its suffix, and the row of the suffix at 0
// as kOriginMark. Both lie below every complemented position, so the passes
// tell them from entries still to be used.
constexpr std::int32_t kOutputMark = INT32_MIN;
constexpr std::int32_t kOriginMark = kOutputMark + 256;

// InduceL for the final induction. An entry that induces is done with: its
// row's byte is the one just read. Entries flipped for the S pass stay
// positions; p = 0 has no predecessor and is placed as the origin.
template <typename Char>
void InduceLPreceding(const Char* text, std::int32_t n, std::int32_t* sa, std::int32_t* head) {
    std::int32_t p = n - 1;  // n >= 2: the sentinel's successor has a predecessor
    Char c = text[p];
    sa[head[c]++] = text[p - 1] < c ? ~p : p;
    Scan<true>(text, sa, n, [&](std::int32_t i) {
        std::int32_t s = sa[i];
        if (s > 0) {
            p = s - 1;
            c = text[p];
            sa[i] = kOutputMark + c;
            // ~p is p ^ -1: the type of p - 1 is a data bit, not a branch.
            sa[head[c]++] = p == 0 ? kOriginMark : p ^ -static_cast<std::int32_t>(text[p - 1] < c);
        } else if (s > kOriginMark) {
            sa[i] = ~s;
        }
    });
}

// InduceS for the final induction: every remaining position yields its
// row's byte, and a placed suffix that induces nothing gets its byte (or the
// origin mark) at once, as its predecessor was just read.
template <typename Char>
void InduceSPreceding(const Char* text, std::int32_t n, std::int32_t* sa, std::int32_t* tail) {
    Scan<false>(text, sa, n, [&](std::int32_t i) {
        std::int32_t s = sa[i];
        if (s > 0) {
            std::int32_t p = s - 1;
            Char c = text[p];
            sa[i] = kOutputMark + c;
            std::int32_t value = p;
            if (p == 0) {
                value = kOriginMark;
            } else if (text[p - 1] > c) {
                value = kOutputMark + text[p - 1];
            }
            sa[--tail[c]] = value;
        }
    });
}

// Puts the LMS positions into sa[0..*count-1] in the order of their
// substrings (see codec/lms_substring_sort.h): a radix pass on the first two
// bytes (on the first character for small blocks and larger alphabets),
// then each bucket sorted by keys of the characters after. The bucket table
// lives at the top of sa when it fits in the upper half (the LMS positions
// take at most the lower half), else on the heap; the room between serves
// as the sort's key cache.
template <typename Char>
bool SortLmsSubstrings(const Char* text, std::int32_t n, std::int32_t k, const LmsBits& lms,
                       std::int32_t* sa, std::int32_t* count) {
    // Bytes go by pairs (65,536 buckets) where the table fits in the upper
    // half of sa, that is on all but small blocks.
    const bool pairs = sizeof(Char) == 1 && n - n / 2 >= 65536;
    const std::int32_t keys = pairs ? 65536 : k;
    auto key = [&](std::int32_t p) {
        const auto first = static_cast<std::int32_t>(text[p]);
        return pairs ? first << 8 | text[p + 1] : first;
    };
    std::unique_ptr<std::int32_t[]> heap;
    std::int32_t* ends = sa + n - keys;
    if (keys > n - n / 2) {
        heap.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(keys)]);
        if (!heap) return false;
        ends = heap.get();
    }
    std::fill_n(ends, keys, 0);
    // On bytes the LMS positions also go, in text order, down from the top
    // of the free room below the table (the key cache's spare part later).
    // Reduced strings keep the bit scan: a change of their code here moved
    // the times of their inductions by more than it could save.
    std::int32_t* const listEnd = heap ? sa + n : ends;
    std::int32_t m = 0;
    lms.ForEach(n, [&](std::int32_t p) {
        ++ends[key(p)];
        if constexpr (sizeof(Char) == 1) listEnd[~m] = p;
        ++m;
    });
    for (std::int32_t c = 0, sum = 0; c < keys; ++c) {
        const std::int32_t size = ends[c];
        ends[c] = sum;
        sum += size;
    }
    auto isLms = [&lms](std::int32_t q) { return lms.Test(q); };
    // The key cache: whatever lies between the LMS positions and the table.
    std::int32_t* cache = sa + m;
    const std::int32_t capacity = static_cast<std::int32_t>(listEnd - cache);
    detail::LmsSubstringSorter<Char, decltype(isLms)> sorter(text, n, isLms, cache, capacity);
    const std::int32_t depth = pairs ? 2 : 1;  // the characters the buckets tell apart
    if (capacity >= 2 * static_cast<std::int64_t>(m)) {
        // Room for every entry's first key: read in text order as the
        // entries go to their buckets, instead of from all over the text.
        auto place = [&](std::int32_t p) {
            const std::int32_t slot = ends[key(p)]++;
            sa[slot] = p;
            cache[slot] = sorter.Key(p, depth);
        };
        if constexpr (sizeof(Char) == 1) {
            // The list lies above the keys' slots (capacity >= 2m): a plain
            // loop instead of the bit scan, whose exit from each word of
            // bits is mispredicted about once a word.
            for (std::int32_t j = 0; j < m; ++j) place(listEnd[~j]);
        } else {
            lms.ForEach(n, place);
        }
        sorter.SetSpare(cache + m, capacity - m);
        for (std::int32_t c = 0, start = 0; c < keys; ++c) {
            const std::int32_t end = ends[c];
            if (end - start > 1) sorter.SortKeyed(sa + start, cache + start, end - start, depth);
            start = end;
        }
    } else {
        lms.ForEach(n, [&](std::int32_t p) { sa[ends[key(p)]++] = p; });
        for (std::int32_t c = 0, start = 0; c < keys; ++c) {
            const std::int32_t end = ends[c];
            if (end - start > 1) sorter.Sort(sa + start, end - start, depth);
            start = end;
        }
    }
    *count = m;
    return true;
}

// Sorts the suffixes of text[0..n-1] over the alphabet 0..k-1 into sa[0..n-1].
// freeSpace[0..freeSize-1] is scratch that lies outside both text and sa;
// a reduced string (Char = std::int32_t) has INT32_MAX at text[-1].
// With kPreceding the last induction leaves each row's preceding byte
// instead of its position (see InduceLPreceding).
template <typename Char, bool kPreceding = false>
bool SortLevel(const Char* text, std::int32_t n, std::int32_t k, std::int32_t* sa,
               std::int32_t* freeSpace, std::int32_t freeSize) {
    if (n == 0) return true;
    if (n == 1) {
        sa[0] = 0;
        return true;
    }
    LmsBits lms;
    Buckets buckets;
    if (!lms.Build(text, n) || !buckets.Init(k, freeSpace, freeSize)) return false;
    buckets.Count(text, n);

    // Stage 1: the LMS substrings in order in sa[0..m-1], each one equal to
    // the one before it negated.
    std::int32_t m = 0;
    if (!SortLmsSubstrings(text, n, k, lms, sa, &m)) return false;

    // Name the LMS substrings in sorted order; equal substrings share a name.
    // LMS positions are at least two apart, so slot m + p/2 belongs to p and
    // takes its name + 1; the slots used end before m + n/2 + 1.
    const std::int32_t named = std::min(n, m + n / 2 + 1);
    std::fill(sa + m, sa + named, 0);
    std::int32_t names = 0;
    for (std::int32_t i = 0; i < m; ++i) {
        std::int32_t p = sa[i];
        names += p > 0;
        p = p > 0 ? p : -p;
        sa[i] = p;
        sa[m + (p >> 1)] = names;
    }
    // The names in text order form the reduced string, kept at the top of sa.
    std::int32_t* reduced = sa + n - m;
    // (Branch-free: an empty slot's value lands at j and is overwritten by
    // the next name, or left below the reduced string.)
    for (std::int32_t i = named - 1, j = n - 1; i >= m; --i) {
        std::int32_t name = sa[i];
        sa[j] = name - 1;
        j -= name != 0;
    }

    // Stage 2: order of the reduced string's suffixes in sa[0..m-1]. The
    // slot below the reduced string (free, as 2m < n) takes the sentinel
    // that Before reads at its position 0.
    if (names < m) {
        reduced[-1] = INT32_MAX;
        if (!SortLevel<std::int32_t>(reduced, m, names, sa, sa + m, n - 2 * m - 1)) return false;
    } else {
        for (std::int32_t i = 0; i < m; ++i) {
            if (i + kPrefetchDistance < m) PrefetchForRead(sa + reduced[i + kPrefetchDistance]);
            sa[reduced[i]] = i;
        }
    }

    // Back from reduced indices to text positions of the LMS suffixes.
    // (Reduced strings keep the bit scan: a change of their code here moved
    // the times of their inductions by more than it could save.)
    if constexpr (sizeof(Char) == 1) {
        lms.List(n, m, reduced);
    } else {
        std::int32_t slot = 0;
        lms.ForEach(n, [&](std::int32_t p) { reduced[slot++] = p; });
    }
    for (std::int32_t i = 0; i < m; ++i) {
        if (i + kPrefetchDistance < m) PrefetchForRead(reduced + sa[i + kPrefetchDistance]);
        sa[i] = reduced[sa[i]];
    }

    // Stage 3: sorted LMS suffixes at their bucket ends (largest first, so
    // each lands at or above its current slot), then induce the rest.
    std::fill(sa + m, sa + n, 0);
    std::int32_t* tail = buckets.Edges(text, n, true);
    for (std::int32_t i = m - 1; i >= 0; --i) {
        if (i >= kPrefetchDistance) PrefetchForRead(text + sa[i - kPrefetchDistance]);
        std::int32_t p = sa[i];
        sa[i] = 0;
        sa[--tail[text[p]]] = p;
    }
    if constexpr (kPreceding) {
        InduceLPreceding(text, n, sa, buckets.Edges(text, n, false));
        InduceSPreceding(text, n, sa, buckets.Edges(text, n, true));
    } else {
        InduceL(text, n, sa, buckets.Edges(text, n, false));
        InduceS(text, n, sa, buckets.Edges(text, n, true));
    }
    return true;
}

}  // namespace

bool SortSuffixes(const unsigned char* text, std::int32_t* sa, std::int32_t n) {
    return SortLevel<unsigned char>(text, n, 256, sa, nullptr, 0);
}

std::int32_t SortPreceding(unsigned char* text, std::int32_t* work, std::int32_t n) {
    if (n <= 1) return 0;  // one row, whose byte is text[0] itself
    if (!SortLevel<unsigned char, true>(text, n, 256, work, nullptr, 0)) return -1;
    // One sequential pass; the origin row takes the last byte.
    const unsigned char last = text[n - 1];
    std::int32_t origin = 0;
    std::int32_t r = 0;
#if defined(__SSE2__)
    // Sixteen rows at a time: the low bytes packed, the origin mark looked
    // for in all of them with one test.
    const __m128i originMark = _mm_set1_epi32(kOriginMark);
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    for (; r + 16 <= n; r += 16) {
        __m128i e[4];
        __m128i marks = _mm_setzero_si128();
        for (int j = 0; j < 4; ++j) {
            e[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(work + r + 4 * j));
            marks = _mm_or_si128(marks, _mm_cmpeq_epi32(e[j], originMark));
            e[j] = _mm_and_si128(e[j], lowByte);
        }
        if (_mm_movemask_epi8(marks) != 0) {
            for (int j = 0; j < 16; ++j) {
                if (work[r + j] == kOriginMark) origin = r + j;
            }
        }
        const __m128i bytes =
            _mm_packus_epi16(_mm_packs_epi32(e[0], e[1]), _mm_packs_epi32(e[2], e[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(text + r), bytes);
    }
#endif
    for (; r < n; ++r) {
        const std::int32_t entry = work[r];
        if (entry == kOriginMark) origin = r;
        text[r] = static_cast<unsigned char>(entry);
    }
    text[origin] = last;
    return origin;
}

}  // namespace zv
