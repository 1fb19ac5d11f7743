// Sorting the LMS substrings of a text directly, by a radix pass on their
// first characters and then radix passes or a multikey quicksort over keys
// of the next characters, instead of two induction passes over the whole
// suffix array followed by naming that compares neighbouring substrings in
// the text. Only the LMS positions (about a third of the text) are touched,
// substrings are short on real data, and equal substrings come out marked.
// Used by the suffix sort (codec/suffix_sort.cpp) only.
//
// Order: the substring at p runs from p to the next LMS position q
// inclusive (or to the end of the text, then the virtual sentinel). Two of
// them compare by their characters; when one runs out first while equal,
// the longer one is the smaller (its character at that place is L-type, the
// shorter one's S-type). Equal substrings (same length, same characters)
// are equal. This order agrees with the order of the suffixes wherever the
// substrings differ, which is all the naming needs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "codec/prefetch.h"

namespace zv::detail {

// Each character of a substring becomes a symbol: 0 for the sentinel, else
// the character doubled plus 1, plus 1 more where the substring ends (an LMS
// position). The sort compares keys of kStep symbols (three for bytes, in
// ten bits each; one for larger alphabets), padded with 0 after an end, so
// that keys compare as numbers. Depths 0 and 1 are never an end: LMS
// positions are at least two apart and the last one lies before n - 1.
template <typename Char, typename IsLms>
class LmsSubstringSorter {
  public:
    static constexpr std::int32_t kStep = sizeof(Char) == 1 ? 3 : 1;

    // cache[0..capacity-1] is scratch for the keys of the entries being
    // sorted (it must not overlap the entries); groups larger than that are
    // split without it until their parts fit. maxSplits limits the splits
    // that make no progress in depth before a group is sorted by plain
    // comparisons (-1: twice the group size's bit count plus 8).
    LmsSubstringSorter(const Char* text, std::int32_t n, const IsLms& isLms, std::int32_t* cache,
                       std::int32_t capacity, int maxSplits = -1)
        : text_(text),
          n_(n),
          isLms_(isLms),
          cache_(cache),
          capacity_(capacity),
          maxSplits_(maxSplits) {}

    // Sorts a[0..count-1] (LMS positions) whose substrings agree on their
    // first `depth` characters. Each entry equal to the one before it is
    // left negated; the others stay positive (LMS positions are never 0).
    void Sort(std::int32_t* a, std::int32_t count, std::int32_t depth) {
        SortGroup(a, count, depth, Budget(count));
    }

    // Sorts a[0..count-1] as Sort does, with their keys at `depth` already
    // in cache[0..count-1] (which is left holding garbage). The scratch for
    // radix passes is what SetSpare gave.
    void SortKeyed(std::int32_t* a, std::int32_t* cache, std::int32_t count, std::int32_t depth) {
        SortCached(a, cache, count, depth, Budget(count));
    }

    void SetSpare(std::int32_t* spare, std::int32_t size) {
        spare_ = spare;
        spareSize_ = size;
    }

    // The key of the substring at p for depths d .. d + kStep - 1.
    std::int32_t Key(std::int32_t p, std::int32_t d) const {
        std::int32_t q = p + d;
        if (kStep > 1 && q + kStep <= n_) {
            // Away from the end, without branches (whether a substring goes
            // on follows no pattern): symbols after an end are masked to 0.
            std::int32_t key = 0;
            std::int32_t goesOn = -1;
            for (std::int32_t i = 0; i < kStep; ++i) {
                const std::int32_t symbol = InsideSymbol(q + i) & goesOn;
                key = key << 10 | symbol;
                goesOn &= -(symbol & 1);
            }
            return key;
        }
        std::int32_t key = Symbol(q);
        for (std::int32_t i = 1; i < kStep; ++i) {
            const std::int32_t next = Ends(key) ? 0 : Symbol(++q);
            key = key << 10 | next;
        }
        return key;
    }

  private:
    int Budget(std::int32_t count) const {
        if (maxSplits_ >= 0) return maxSplits_;
        return 2 * std::bit_width(static_cast<std::uint32_t>(count)) + 8;
    }

    static constexpr std::int32_t kSmall = 16;
    // Groups at least this large are sorted by radix passes over their keys
    // when there is scratch for them: a multikey split costs a pass of
    // unpredictable branches per level, a radix pass does not.
    static constexpr std::int32_t kRadix = 256;
    static constexpr int kDigitBits = 8;
    static constexpr std::int32_t kPrefetchDistance = 16;

    std::int32_t Symbol(std::int32_t q) const { return q == n_ ? 0 : InsideSymbol(q); }

    // The symbol of a position inside the text (q < n).
    std::int32_t InsideSymbol(std::int32_t q) const {
        return 2 * static_cast<std::int32_t>(text_[q]) + 1 + static_cast<std::int32_t>(isLms_(q));
    }

    // The substring stops within this key: its last symbol is an end, the
    // sentinel or padding (all even; every symbol that goes on is odd).
    static bool Ends(std::int32_t key) { return (key & 1) == 0; }

    // <0, 0 or >0 as the substring at a sorts before, with or after the one at b.
    int Compare(std::int32_t a, std::int32_t b, std::int32_t depth) const {
        for (std::int32_t d = depth;; d += kStep) {
            const std::int32_t x = Key(a, d);
            const std::int32_t y = Key(b, d);
            if (x != y) return x < y ? -1 : 1;
            if (Ends(x)) return 0;
        }
    }

    // Marks equal neighbours of a sorted run of entries.
    void MarkEqualNeighbours(std::int32_t* a, std::int32_t count, std::int32_t depth) const {
        for (std::int32_t i = count - 1; i > 0; --i) {
            if (Compare(a[i - 1], a[i], depth) == 0) a[i] = -a[i];
        }
    }

    // Two entries whose substrings agree up to `depth` (neither ended before
    // it): compared in the text, without gathering keys for a sort.
    void SortPair(std::int32_t* a, std::int32_t depth) const {
        const int order = Compare(a[0], a[1], depth);
        if (order > 0) std::swap(a[0], a[1]);
        if (order == 0) a[1] = -a[1];
    }

    static void MarkAllEqual(std::int32_t* a, std::int32_t count) {
        for (std::int32_t i = 1; i < count; ++i) a[i] = -a[i];
    }

    void SortByComparison(std::int32_t* a, std::int32_t count, std::int32_t depth) const {
        std::sort(a, a + count,
                  [&](std::int32_t x, std::int32_t y) { return Compare(x, y, depth) < 0; });
        MarkEqualNeighbours(a, count, depth);
    }

    static std::int32_t Median3(std::int32_t x, std::int32_t y, std::int32_t z) {
        return std::max(std::min(x, y), std::min(std::max(x, y), z));
    }

    // The pivot key: median of three, or of three medians for larger groups.
    template <typename KeyAt>
    static std::int32_t PivotKey(std::int32_t count, const KeyAt& at) {
        const std::int32_t mid = count / 2;
        if (count < 64) return Median3(at(0), at(mid), at(count - 1));
        const std::int32_t step = count / 8;
        return Median3(Median3(at(0), at(step), at(2 * step)),
                       Median3(at(mid - step), at(mid), at(mid + step)),
                       Median3(at(count - 1 - 2 * step), at(count - 1 - step), at(count - 1)));
    }

    // Any group: sorted with the key cache when it fits there, else split
    // by reading the keys from the text; the part of the pivot's key goes on
    // by the loop, one key deeper.
    void SortGroup(std::int32_t* a, std::int32_t count, std::int32_t depth, int budget) {
        while (count > 1) {
            if (count == 2) {
                SortPair(a, depth);
                return;
            }
            if (count <= capacity_) {
                spare_ = cache_ + count;
                spareSize_ = capacity_ - count;
                Gather(a, cache_, count, depth);
                SortCached(a, cache_, count, depth, budget);
                return;
            }
            if (budget <= 0) {
                SortByComparison(a, count, depth);
                return;
            }
            const std::int32_t pivot =
                PivotKey(count, [&](std::int32_t i) { return Key(a[i], depth); });
            std::int32_t lt = 0;
            std::int32_t i = 0;
            std::int32_t gt = count;
            while (i < gt) {
                const std::int32_t key = Key(a[i], depth);
                if (key < pivot) {
                    std::swap(a[lt++], a[i++]);
                } else if (key > pivot) {
                    std::swap(a[i], a[--gt]);
                } else {
                    ++i;
                }
            }
            SortGroup(a, lt, depth, budget - 1);
            SortGroup(a + gt, count - gt, depth, budget - 1);
            a += lt;
            count = gt - lt;
            if (Ends(pivot)) {
                MarkAllEqual(a, count);
                return;
            }
            depth += kStep;
        }
    }

    void Gather(const std::int32_t* a, std::int32_t* cache, std::int32_t count,
                std::int32_t depth) const {
        for (std::int32_t i = 0; i < count; ++i) {
            if (i + kPrefetchDistance < count) {
                PrefetchForRead(text_ + a[i + kPrefetchDistance] + depth);
            }
            cache[i] = Key(a[i], depth);
        }
    }

    // A run of entries with equal keys at `depth`: all equal, or on to the
    // next key.
    void FinishEqual(std::int32_t* a, std::int32_t* cache, std::int32_t count, std::int32_t depth,
                     int budget) const {
        if (count <= 1) return;
        if (Ends(cache[0])) {
            MarkAllEqual(a, count);
            return;
        }
        if (count == 2) {
            SortPair(a, depth + kStep);
            return;
        }
        Gather(a, cache, count, depth + kStep);
        SortCached(a, cache, count, depth + kStep, budget);
    }

    // Small groups: insertion sort by the cached keys. Returns false when all
    // keys are equal and go on (the caller goes one key deeper); else each
    // run of equal keys is finished here (each smaller than the group).
    bool InsertionSortCached(std::int32_t* a, std::int32_t* cache, std::int32_t count,
                             std::int32_t depth, int budget) const {
        for (std::int32_t i = 1; i < count; ++i) {
            const std::int32_t p = a[i];
            const std::int32_t key = cache[i];
            std::int32_t j = i;
            for (; j > 0 && key < cache[j - 1]; --j) {
                a[j] = a[j - 1];
                cache[j] = cache[j - 1];
            }
            a[j] = p;
            cache[j] = key;
        }
        return FinishRuns(a, cache, count, depth, budget);
    }

    // Sorts the entries by their cached keys, least significant digit first,
    // through spare_ (two entries of scratch per entry); a digit that is the
    // same for all entries costs no pass.
    void RadixSortCached(std::int32_t* a, std::int32_t* cache, std::int32_t count) const {
        constexpr std::int32_t kBuckets = std::int32_t{1} << kDigitBits;
        constexpr std::int32_t kMask = kBuckets - 1;
        std::int32_t* fromA = a;
        std::int32_t* fromKey = cache;
        std::int32_t* toA = spare_;
        std::int32_t* toKey = spare_ + count;
        constexpr int kPasses = (31 + kDigitBits - 1) / kDigitBits;
        std::int32_t counts[kPasses][kBuckets] = {};
        for (std::int32_t i = 0; i < count; ++i) {
            const auto key = static_cast<std::uint32_t>(cache[i]);
            for (int digit = 0; digit < kPasses; ++digit)
                ++counts[digit][key >> (digit * kDigitBits) & kMask];
        }
        for (int digit = 0; digit < kPasses; ++digit) {
            const int shift = digit * kDigitBits;
            std::int32_t* starts = counts[digit];
            if (starts[static_cast<std::uint32_t>(cache[0]) >> shift & kMask] == count) continue;
            std::int32_t ends[kBuckets];
            for (std::int32_t c = 0, sum = 0; c < kBuckets; ++c) {
                const std::int32_t size = starts[c];
                starts[c] = sum;
                sum += size;
                ends[c] = sum;
            }
            // The first half fills each bucket from its start, the second
            // half (backwards) from its end, so that the order within a
            // bucket holds and the two chains of bucket updates (which stall
            // on repeated digits) overlap.
            const std::int32_t half = count / 2;
            for (std::int32_t i = 0, j = count - 1; i < half; ++i, --j) {
                const std::int32_t front = fromKey[i];
                const std::int32_t back = fromKey[j];
                const std::int32_t frontSlot =
                    starts[static_cast<std::uint32_t>(front) >> shift & kMask]++;
                const std::int32_t backSlot =
                    --ends[static_cast<std::uint32_t>(back) >> shift & kMask];
                toA[frontSlot] = fromA[i];
                toKey[frontSlot] = front;
                toA[backSlot] = fromA[j];
                toKey[backSlot] = back;
            }
            if (count & 1) {
                const std::int32_t slot =
                    starts[static_cast<std::uint32_t>(fromKey[half]) >> shift & kMask];
                toA[slot] = fromA[half];
                toKey[slot] = fromKey[half];
            }
            std::swap(fromA, toA);
            std::swap(fromKey, toKey);
        }
        if (fromA != a) {
            std::copy_n(fromA, count, a);
            std::copy_n(fromKey, count, cache);
        }
    }

    // Finishes each run of equal keys of a sorted group. Returns false when
    // the whole group is one run that goes on (the caller goes one key
    // deeper); each run finished here is smaller than the group.
    bool FinishRuns(std::int32_t* a, std::int32_t* cache, std::int32_t count, std::int32_t depth,
                    int budget) const {
        if (cache[0] == cache[count - 1] && !Ends(cache[0])) return false;
        for (std::int32_t i = 0; i < count;) {
            std::int32_t j = i + 1;
            while (j < count && cache[j] == cache[i]) ++j;
            FinishEqual(a + i, cache + i, j - i, depth, budget);
            i = j;
        }
        return true;
    }

    // Multikey quicksort of a group whose keys at `depth` are in
    // cache[0..count-1]; the cache moves with the entries. The two smaller
    // parts of each split are sorted by recursion (each at most half of the
    // entries, which bounds the stack) and the largest by the loop. `budget`
    // counts the splits that made no progress in depth; once used up, the
    // rest is sorted by comparisons, which keeps the worst case at n log n.
    void SortCached(std::int32_t* a, std::int32_t* cache, std::int32_t count, std::int32_t depth,
                    int budget) const {
        for (;;) {
            if (count == 2) {
                // The most common group by far, above all on reduced strings.
                if (cache[0] != cache[1]) {
                    if (cache[0] > cache[1]) std::swap(a[0], a[1]);
                } else if (Ends(cache[0])) {
                    a[1] = -a[1];
                } else {
                    SortPair(a, depth + kStep);
                }
                return;
            }
            if (count <= kSmall) {
                if (InsertionSortCached(a, cache, count, depth, budget)) return;
                depth += kStep;
                Gather(a, cache, count, depth);
                continue;
            }
            if (count >= kRadix && 2 * static_cast<std::int64_t>(count) <= spareSize_) {
                RadixSortCached(a, cache, count);
                if (FinishRuns(a, cache, count, depth, budget)) return;
                depth += kStep;
                Gather(a, cache, count, depth);
                continue;
            }
            if (budget <= 0) {
                SortByComparison(a, count, depth);
                return;
            }
            const std::int32_t pivot = PivotKey(count, [&](std::int32_t i) { return cache[i]; });
            std::int32_t lt = 0;
            std::int32_t i = 0;
            std::int32_t gt = count;
            while (i < gt) {
                const std::int32_t key = cache[i];
                if (key < pivot) {
                    std::swap(cache[lt], cache[i]);
                    std::swap(a[lt++], a[i++]);
                } else if (key > pivot) {
                    --gt;
                    std::swap(cache[i], cache[gt]);
                    std::swap(a[i], a[gt]);
                } else {
                    ++i;
                }
            }
            struct Part {
                std::int32_t start;
                std::int32_t count;
                bool equal;
            };
            Part parts[3] = {{0, lt, false}, {lt, gt - lt, true}, {gt, count - gt, false}};
            std::sort(parts, parts + 3,
                      [](const Part& x, const Part& y) { return x.count < y.count; });
            for (int j = 0; j < 2; ++j) {
                const Part& part = parts[j];
                if (part.equal) {
                    FinishEqual(a + part.start, cache + part.start, part.count, depth, budget);
                } else if (part.count > 1) {
                    SortCached(a + part.start, cache + part.start, part.count, depth, budget - 1);
                }
            }
            const Part& largest = parts[2];
            a += largest.start;
            cache += largest.start;
            count = largest.count;
            if (!largest.equal) {
                --budget;
                continue;
            }
            if (Ends(pivot)) {
                MarkAllEqual(a, count);
                return;
            }
            depth += kStep;
            Gather(a, cache, count, depth);
        }
    }

    const Char* text_;
    std::int32_t n_;
    const IsLms& isLms_;
    std::int32_t* cache_;
    std::int32_t capacity_;
    int maxSplits_;
    // Scratch beyond the cache of the group being sorted, for radix passes.
    std::int32_t* spare_ = nullptr;
    std::int32_t spareSize_ = 0;
};

}  // namespace zv::detail
