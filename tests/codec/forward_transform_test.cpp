// The forward transform against a plain comparison sort of the left-context
// keys, over block shapes that stress suffix sorting (runs, short periods,
// repeated random strings, Fibonacci words) and every small size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "codec/forward_transform.h"

namespace zv {
namespace {

using Block = std::vector<unsigned char>;

struct Transformed {
    Block l;
    int origin = -1;
};

// Row order by the key X[p], X[p-1], ..., X[0]; a key that runs out first is smaller.
bool KeyLess(const Block& x, int a, int b) {
    // Ordering the pair puts the shorter key at a, so the scan has to check only a - k > 0 and
    // cannot run below x[0] for b either.
    bool swapped = a > b;
    if (swapped) std::swap(a, b);
    int k = 0;
    while (a - k > 0 && x[a - k] == x[b - k]) ++k;
    // Equal bytes here mean that a's key ran out as a prefix of b's, so a is smaller: in "abab",
    // positions 1 and 3 match on b, then on a, and position 1 comes first.
    bool less = x[a - k] == x[b - k] || x[a - k] < x[b - k];
    return swapped ? !less : less;
}

// Sorts all positions by key and gives each row the byte after its position. For "abab" the rows
// are positions 0, 2, 1, 3, so l is "bbaa" and the origin is 3.
Transformed Reference(const Block& x) {
    int n = static_cast<int>(x.size());
    std::vector<int> rows(x.size());
    std::iota(rows.begin(), rows.end(), 0);
    std::sort(rows.begin(), rows.end(), [&](int a, int b) { return KeyLess(x, a, b); });
    Transformed t;
    t.l.resize(x.size());
    for (int r = 0; r < n; ++r) {
        // The last position has no byte after it and takes x[0] instead; rows is a permutation, so
        // exactly one row becomes the origin.
        if (rows[r] == n - 1) {
            t.origin = r;
            t.l[r] = x[0];
        } else {
            t.l[r] = x[rows[r] + 1];
        }
    }
    return t;
}

// Takes a copy because ForwardTransform overwrites the buffer with its result and returns the
// origin; the caller's block stays as it was for later comparison.
Transformed Actual(Block x) {
    Transformed t;
    t.origin = ForwardTransform(x.data(), static_cast<int>(x.size()));
    t.l = std::move(x);
    return t;
}

// A new shape also needs a case in Make, a unique name in ShapeName and an entry in the Values
// list, without which it is not run.
enum class Shape {
    kRandom,
    kBinary,
    kTernary,
    kAllEqual,
    kAbRepeated,
    kPeriod3,
    kPeriod7,
    kRandomStringRepeated,
    kFibonacci,
    kRunsOfRandomLength
};

Block Make(Shape shape, int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Block x(static_cast<size_t>(n));
    Block unit;
    switch (shape) {
        case Shape::kRandom:
            for (auto& c : x) c = static_cast<unsigned char>(rng());
            break;
        case Shape::kBinary:
            for (auto& c : x) c = static_cast<unsigned char>(rng() & 1);
            break;
        case Shape::kTernary:
            for (auto& c : x) c = static_cast<unsigned char>(0xFD + rng() % 3);
            break;
        case Shape::kAllEqual:
            std::fill(x.begin(), x.end(), 0x41);
            break;
        case Shape::kAbRepeated:
            for (int i = 0; i < n; ++i) x[i] = i % 2 ? 0x62 : 0x61;
            break;
        case Shape::kPeriod3:
            for (int i = 0; i < n; ++i) x[i] = "abc"[i % 3];
            break;
        case Shape::kPeriod7:
            for (int i = 0; i < n; ++i) x[i] = "abaabab"[i % 7];
            break;
        case Shape::kRandomStringRepeated:
            unit.resize(1 + rng() % 40);
            for (auto& c : unit) c = static_cast<unsigned char>(rng() % 4);
            for (int i = 0; i < n; ++i) x[i] = unit[i % unit.size()];
            break;
        case Shape::kFibonacci: {
            // The words grow as a, ab, aba, abaab, each starting with the one before, so cutting
            // the last to n bytes gives the same prefix whatever its length. For n = 1 the loop
            // does not run.
            std::string a = "b", b = "a";
            while (static_cast<int>(b.size()) < n) {
                std::string next = b + a;
                a = std::move(b);
                b = std::move(next);
            }
            std::copy_n(b.begin(), n, x.begin());
            break;
        }
        case Shape::kRunsOfRandomLength:
            // The inner loop advances i and cuts the last run at n. Neighbouring runs may draw the
            // same value and merge, so a run can exceed 30 bytes.
            for (int i = 0; i < n;) {
                unsigned char c = static_cast<unsigned char>(rng() % 3);
                for (int run = 1 + rng() % 30; run > 0 && i < n; --run) x[i++] = c;
            }
            break;
    }
    return x;
}

class TransformShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(TransformShapes, MatchesComparisonSortForEverySmallSize) {
    for (int n = 1; n <= 600; ++n) {
        // Seeding with n gives each size its own data and lets a failing n be reproduced.
        Block x = Make(GetParam(), n, static_cast<std::uint32_t>(n));
        Transformed want = Reference(x);
        Transformed got = Actual(x);
        ASSERT_EQ(got.origin, want.origin) << "n = " << n;
        ASSERT_EQ(got.l, want.l) << "n = " << n;
    }
}

TEST_P(TransformShapes, MatchesComparisonSortForLargerBlocks) {
    // One comparison in Reference can walk nearly the whole block, as it does on equal bytes, so
    // the sizes stay modest.
    for (int n : {1024, 2047, 3001}) {
        Block x = Make(GetParam(), n, 77u + static_cast<std::uint32_t>(n));
        Transformed want = Reference(x);
        Transformed got = Actual(x);
        ASSERT_EQ(got.origin, want.origin) << "n = " << n;
        ASSERT_EQ(got.l, want.l) << "n = " << n;
    }
}

const char* ShapeName(Shape shape) {
    // These become the last part of the test names, where GoogleTest accepts only letters, digits
    // and underscores, and no duplicates.
    switch (shape) {
        case Shape::kRandom:
            return "Random";
        case Shape::kBinary:
            return "Binary";
        case Shape::kTernary:
            return "Ternary";
        case Shape::kAllEqual:
            return "AllEqual";
        case Shape::kAbRepeated:
            return "AbRepeated";
        case Shape::kPeriod3:
            return "Period3";
        case Shape::kPeriod7:
            return "Period7";
        case Shape::kRandomStringRepeated:
            return "RandomStringRepeated";
        case Shape::kFibonacci:
            return "Fibonacci";
        case Shape::kRunsOfRandomLength:
            return "RunsOfRandomLength";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Blocks, TransformShapes,
                         ::testing::Values(Shape::kRandom, Shape::kBinary, Shape::kTernary,
                                           Shape::kAllEqual, Shape::kAbRepeated, Shape::kPeriod3,
                                           Shape::kPeriod7, Shape::kRandomStringRepeated,
                                           Shape::kFibonacci, Shape::kRunsOfRandomLength),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             return ShapeName(info.param);
                         });

TEST(ForwardTransform, AllEqualBlockKeepsItsByteAndEndsAtTheLastRow) {
    // The key of position p is p + 1 equal bytes and the shorter key sorts first, so the rows stay
    // in position order and position 511 lands last.
    Block x(512, 0x5A);
    Transformed got = Actual(x);
    EXPECT_EQ(got.origin, 511);
    EXPECT_EQ(got.l, x);
}

TEST(ForwardTransform, AbRepeatedPutsTheRowsOfAFirstInPositionOrder) {
    Block x = Make(Shape::kAbRepeated, 512, 0);
    Transformed got = Actual(x);
    // Rows 0..255 hold the positions of 'a' (each followed by 'b'); rows
    // 256..511 those of 'b', the last one being position 511, the origin.
    Block want(512, 0x61);
    std::fill_n(want.begin(), 256, 0x62);
    EXPECT_EQ(got.origin, 511);
    EXPECT_EQ(got.l, want);
}

TEST(ForwardTransform, OriginRowHoldsTheFirstByte) {
    Block x = Make(Shape::kRandom, 4096, 5);
    x[0] = 0xEE;
    Transformed got = Actual(x);
    // A negative origin would index before the start of got.l in the next check, so the test has
    // to stop here.
    ASSERT_GE(got.origin, 0);
    EXPECT_EQ(got.l[got.origin], 0xEE);
    // L is a permutation of X: every byte appears as often as before.
    Block sortedIn = x, sortedOut = got.l;
    std::sort(sortedIn.begin(), sortedIn.end());
    std::sort(sortedOut.begin(), sortedOut.end());
    EXPECT_EQ(sortedIn, sortedOut);
}

}  // namespace
}  // namespace zv
