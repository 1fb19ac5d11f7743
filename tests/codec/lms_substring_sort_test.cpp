// The LMS substring sort under the suffix sort, against a plain reference:
// entries whose substrings differ stand in the order of their suffixes,
// equal substrings stand together with all but the first marked, and every
// way through the sort (key cache and radix passes, splits without the
// cache, plain comparisons) gives such an order.
#include "codec/lms_substring_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace zv {
namespace {

template <typename Char>
struct Lms {
    std::vector<bool> isLms;
    std::vector<std::int32_t> positions;
};

template <typename Char>
Lms<Char> FindLms(const std::vector<Char>& t) {
    const std::int32_t n = static_cast<std::int32_t>(t.size());
    std::vector<bool> sType(t.size(), false);  // the last position is L-type
    for (std::int32_t i = n - 2; i >= 0; --i) {
        sType[i] = t[i] < t[i + 1] || (t[i] == t[i + 1] && sType[i + 1]);
    }
    Lms<Char> lms;
    lms.isLms.assign(t.size(), false);
    for (std::int32_t i = 1; i < n; ++i) {
        if (sType[i] && !sType[i - 1]) {
            lms.isLms[i] = true;
            lms.positions.push_back(i);
        }
    }
    return lms;
}

// The substring at p: up to the next LMS position inclusive, or to the end
// and then the sentinel (-1).
template <typename Char>
std::vector<std::int64_t> Substring(const std::vector<Char>& t, const Lms<Char>& lms,
                                    std::int32_t p) {
    const auto n = static_cast<std::int32_t>(t.size());
    std::vector<std::int64_t> s{t[p]};
    for (std::int32_t q = p + 1;; ++q) {
        if (q == n) {
            s.push_back(-1);
            return s;
        }
        s.push_back(t[q]);
        if (lms.isLms[q]) return s;
    }
}

template <typename Char>
bool SuffixLess(const std::vector<Char>& t, std::int32_t a, std::int32_t b) {
    return std::lexicographical_compare(t.begin() + a, t.end(), t.begin() + b, t.end());
}

struct Way {
    const char* name;
    bool keyed;             // keys given, as the suffix sort does when there is room
    std::int32_t capacity;  // of the key cache (and as much spare for radix passes)
    int maxSplits;
};

const Way kWays[] = {
    {"keys given, radix passes", true, 1 << 20, -1},
    {"keys given, no scratch for radix", true, 0, -1},
    {"keys given, comparisons only", true, 0, 0},
    {"no cache", false, 0, -1},
    {"no cache, comparisons only", false, 0, 0},
    {"small cache", false, 40, -1},
};

// Buckets the LMS positions by their first character, sorts each bucket
// from depth 1 and checks the result.
template <typename Char>
void CheckSort(const std::vector<Char>& t, const Way& way) {
    const std::int32_t n = static_cast<std::int32_t>(t.size());
    Lms<Char> lms = FindLms(t);
    std::vector<std::int32_t> a = lms.positions;
    std::stable_sort(a.begin(), a.end(),
                     [&](std::int32_t x, std::int32_t y) { return t[x] < t[y]; });
    const auto isLms = [&](std::int32_t q) { return static_cast<bool>(lms.isLms[q]); };
    std::vector<std::int32_t> cache(static_cast<std::size_t>(way.capacity) + a.size());
    std::vector<std::int32_t> spare(2 * static_cast<std::size_t>(way.capacity));
    detail::LmsSubstringSorter<Char, decltype(isLms)> sorter(t.data(), n, isLms, cache.data(),
                                                             way.capacity, way.maxSplits);
    sorter.SetSpare(spare.data(), static_cast<std::int32_t>(spare.size()));
    for (std::size_t start = 0; start < a.size();) {
        std::size_t end = start + 1;
        while (end < a.size() && t[a[end]] == t[a[start]]) ++end;
        const auto count = static_cast<std::int32_t>(end - start);
        if (way.keyed) {
            for (std::size_t i = start; i < end; ++i) cache[i - start] = sorter.Key(a[i], 1);
            sorter.SortKeyed(a.data() + start, cache.data(), count, 1);
        } else {
            sorter.Sort(a.data() + start, count, 1);
        }
        start = end;
    }

    std::vector<std::int32_t> unmarked(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) unmarked[i] = a[i] < 0 ? -a[i] : a[i];
    std::vector<std::int32_t> sortedIn = lms.positions;
    std::vector<std::int32_t> sortedOut = unmarked;
    std::sort(sortedOut.begin(), sortedOut.end());
    ASSERT_EQ(sortedOut, sortedIn) << way.name;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_FALSE(i == 0 && a[i] < 0) << way.name;
        if (i == 0) continue;
        const bool same = Substring(t, lms, unmarked[i - 1]) == Substring(t, lms, unmarked[i]);
        ASSERT_EQ(a[i] < 0, same) << way.name << ", entry " << i << " of " << a.size();
        if (!same) {
            ASSERT_TRUE(SuffixLess(t, unmarked[i - 1], unmarked[i])) << way.name << ", entry " << i;
        }
    }
}

TEST(LmsSubstringSort, EveryWayGivesTheOrderOfTheSuffixesForBytes) {
    std::mt19937 rng(5);
    for (int alphabet : {2, 3, 4, 256}) {
        for (std::int32_t n : {3, 17, 200, 3000}) {
            std::vector<unsigned char> t(n);
            for (auto& c : t) c = static_cast<unsigned char>(rng() % alphabet);
            for (const Way& way : kWays) CheckSort(t, way);
        }
    }
    // Long equal substrings: a repeated unit with long rising and falling runs.
    std::vector<unsigned char> t;
    for (int r = 0; r < 40; ++r) {
        for (int c = 10; c < 90; ++c) t.push_back(static_cast<unsigned char>(c));
        for (int c = 90; c > 10; --c) t.push_back(static_cast<unsigned char>(c));
        t.push_back(static_cast<unsigned char>(rng() % 3));
    }
    for (const Way& way : kWays) CheckSort(t, way);
}

TEST(LmsSubstringSort, EveryWayGivesTheOrderOfTheSuffixesForNames) {
    std::mt19937 rng(6);
    for (std::int32_t names : {2, 5, 5000}) {
        std::vector<std::int32_t> t(4000);
        for (auto& c : t) c = static_cast<std::int32_t>(rng() % names);
        for (const Way& way : kWays) CheckSort(t, way);
    }
}

}  // namespace
}  // namespace zv
