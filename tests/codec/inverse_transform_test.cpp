// The inverse block transform on every path it takes by block size (a
// single walk below 2^16 rows, many walks at once up to 2^24, the separate
// tables from 2^24 rows), against the forward transform or blocks
// whose transformed vector is known in closed form; and rejection of vectors
// whose rows do not form one cycle.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/block_decoder.h"
#include "codec/codec.h"
#include "codec/forward_transform.h"
#include "tests/codec/codec_test_util.h"

namespace zv {
namespace {

using test::Bytes;

int Invert(Bytes l, std::uint32_t origin, Bytes& block) {
    std::uint32_t counts[256] = {};
    for (unsigned char c : l) ++counts[c];
    block.assign(l.size(), 0);
    return InverseTransform(l.data(), counts, static_cast<int>(l.size()), origin, block.data());
}

void ExpectRoundTrip(const Bytes& x) {
    Bytes l = x;
    int origin = ForwardTransform(l.data(), static_cast<int>(l.size()));
    ASSERT_GE(origin, 0);
    Bytes block;
    ASSERT_EQ(Invert(l, static_cast<std::uint32_t>(origin), block), 0) << x.size();
    EXPECT_TRUE(block == x) << x.size();
}

TEST(InverseTransform, AgainstTheForwardTransform) {
    // 2^19 random rows: 512 walks at once.
    for (std::size_t n : {512u, 513u, 65535u, 65536u, 300000u, 524288u}) {
        ExpectRoundTrip(test::RandomBytes(n, static_cast<std::uint32_t>(n)));
        ExpectRoundTrip(test::TextBytes(n, static_cast<std::uint32_t>(n)));
    }
    ExpectRoundTrip(test::TextBytes(4194305, 5));  // walks of 2^13 rows on average
}

// X[p] = p mod 251 (a period of 251): the keys of one byte value differ only
// in length, so each bucket holds its positions in increasing order, every
// row outputs the next value, and the last position's row (the origin) is
// the last of its bucket and outputs X[0].
void PeriodicVector(std::size_t n, Bytes& x, Bytes& l, std::uint32_t& origin) {
    x.resize(n);
    for (std::size_t p = 0; p < n; ++p) x[p] = static_cast<unsigned char>(p % 251);
    std::vector<std::uint32_t> start(252, 0);
    for (std::size_t p = 0; p < n; ++p) ++start[x[p] + 1];
    for (int c = 1; c <= 251; ++c) start[c] += start[c - 1];
    l.resize(n);
    for (std::size_t p = 0; p < n; ++p) {
        std::uint32_t row = start[x[p]]++;
        if (p == n - 1) {
            origin = row;
            l[row] = x[0];
        } else {
            l[row] = x[p + 1];
        }
    }
}

TEST(InverseTransform, PeriodicBlocksOnEveryPath) {
    for (std::size_t n : {1000u, 100000u, 5000000u, (1u << 24) + 77}) {
        Bytes x, l, block;
        std::uint32_t origin = 0;
        PeriodicVector(n, x, l, origin);
        ASSERT_EQ(Invert(l, origin, block), 0) << n;
        EXPECT_TRUE(block == x) << n;
    }
}

TEST(InverseTransform, OneByteValueThroughout) {
    Bytes block;
    EXPECT_EQ(Invert(Bytes(512, 0x33), 511, block), 0);
    EXPECT_EQ(block, Bytes(512, 0x33));
}

// The successor table counts the first half of the rows up and the second
// half down, apart from the origin's row: origins at the ends, at the middle
// and beside it, in blocks of even and odd length on both walk paths. A
// block of 1s and 3s with one 2 at its end has its origin where the 2's row
// sorts, after the k positions that hold 1. At 2^19 + 1 rows an origin at
// a multiple of 2^10 has the most walks at once, 513.
TEST(InverseTransform, OriginsAtTheEndsAndTheMiddle) {
    for (std::size_t n : {512u, 513u, 65536u, 65537u, 524289u}) {
        for (std::size_t k :
             {std::size_t{0}, std::size_t{1}, n / 2 - 1, n / 2, n / 2 + 1, n - 2, n - 1}) {
            Bytes x(n, 3);
            for (std::size_t i = 0; i < k; ++i) x[(i * 7919) % (n - 1)] = 1;
            x[n - 1] = 2;
            Bytes l = x;
            int origin = ForwardTransform(l.data(), static_cast<int>(n));
            ASSERT_EQ(origin, static_cast<int>(k)) << n;
            Bytes block;
            ASSERT_EQ(Invert(l, static_cast<std::uint32_t>(origin), block), 0) << n << " " << k;
            EXPECT_TRUE(block == x) << n << " " << k;
        }
    }
}

// "ba" repeated with origin 0 gives the perfect shuffle of the rows, which
// for a power of two splits into many cycles: damaged data.
TEST(InverseTransform, RowsNotOneCycleAreRejected) {
    for (std::size_t n : {1024u, 1u << 17, 1u << 23}) {
        Bytes l(n);
        for (std::size_t i = 0; i < n; ++i) l[i] = i % 2 ? 'a' : 'b';
        Bytes block;
        EXPECT_EQ(Invert(l, 0, block), CODEC_ERR_DATA) << n;
    }
}

}  // namespace
}  // namespace zv
