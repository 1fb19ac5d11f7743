// The suffix sort on larger texts, checked directly: the result is a
// permutation and neighbouring suffixes stand in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/suffix_sort.h"

namespace zv {
namespace {

using Text = std::vector<unsigned char>;

bool SuffixLess(const Text& t, std::int32_t a, std::int32_t b) {
    return std::lexicographical_compare(t.begin() + a, t.end(), t.begin() + b, t.end());
}

void ExpectSorted(const Text& t) {
    std::int32_t n = static_cast<std::int32_t>(t.size());
    std::vector<std::int32_t> sa(t.size());
    ASSERT_TRUE(SortSuffixes(t.data(), sa.data(), n));
    std::vector<bool> seen(t.size());
    for (std::int32_t r = 0; r < n; ++r) {
        ASSERT_TRUE(sa[r] >= 0 && sa[r] < n && !seen[sa[r]]) << "row " << r;
        seen[sa[r]] = true;
        if (r > 0) {
            ASSERT_TRUE(SuffixLess(t, sa[r - 1], sa[r])) << "row " << r;
        }
    }
}

TEST(SortSuffixes, EmptyAndSingleByte) {
    EXPECT_TRUE(SortSuffixes(nullptr, nullptr, 0));
    unsigned char c = 7;
    std::int32_t sa = -5;
    ASSERT_TRUE(SortSuffixes(&c, &sa, 1));
    EXPECT_EQ(sa, 0);
}

TEST(SortSuffixes, LargeRandomText) {
    std::mt19937 rng(1);
    Text t(1 << 20);
    for (auto& c : t) c = static_cast<unsigned char>(rng());
    ExpectSorted(t);
}

TEST(SortSuffixes, LargeTextWithWordsFromASmallVocabulary) {
    // Many equal LMS substrings: several recursion levels with large names.
    std::mt19937 rng(2);
    const char* words[] = {"the ", "block ", "sort ", "of ", "a ", "context ", "left ", "byte "};
    Text t;
    while (t.size() < 300000) {
        const char* w = words[rng() % 8];
        t.insert(t.end(), w, w + std::char_traits<char>::length(w));
    }
    ExpectSorted(t);
}

TEST(SortSuffixes, LargeBinaryLikeText) {
    // Like executables: small little-endian numbers, zero runs and records
    // repeated with small changes. Large buckets of equal leading bytes and
    // long equal LMS substrings.
    std::mt19937 rng(3);
    Text record(64);
    for (auto& c : record) c = static_cast<unsigned char>(rng() % 4 == 0 ? rng() : 0);
    Text t;
    while (t.size() < 400000) {
        switch (rng() % 3) {
            case 0:
                for (std::uint32_t v = rng() % 512, i = 0; i < 4; ++i, v >>= 8) {
                    t.push_back(static_cast<unsigned char>(v));
                }
                break;
            case 1:
                t.insert(t.end(), rng() % 40, 0);
                break;
            default:
                record[rng() % record.size()] = static_cast<unsigned char>(rng());
                t.insert(t.end(), record.begin(), record.end());
        }
    }
    ExpectSorted(t);
}

}  // namespace
}  // namespace zv
