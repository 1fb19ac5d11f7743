// Forward block transform. The left-context key of position p (X[p], X[p-1],
// ..., X[0]) is the suffix of the reversed block R starting at n-1-p, and a
// key that runs out first is a suffix that is a prefix of another, so the row
// order is the suffix order of R. The sort is linear in the worst case; long
// repeated contexts cost nothing extra.
#include "codec/forward_transform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "codec/codec.h"
#include "codec/suffix_sort.h"

namespace zv {

namespace {

// Eight bytes at a time from both ends: std::reverse moves a byte a step,
// about a tenth of the speed on a block of megabytes.
void ReverseBytes(unsigned char* block, int n) {
    unsigned char* low = block;
    unsigned char* high = block + n;
    while (high - low >= 16) {
        high -= 8;
        std::uint64_t front;
        std::uint64_t back;
        std::memcpy(&front, low, 8);
        std::memcpy(&back, high, 8);
        front = __builtin_bswap64(front);
        back = __builtin_bswap64(back);
        std::memcpy(low, &back, 8);
        std::memcpy(high, &front, 8);
        low += 8;
    }
    std::reverse(low, high);
}

}  // namespace

int ForwardTransform(unsigned char* block, int n) {
    if (n <= 0) return 0;
    std::unique_ptr<std::int32_t[]> table(new (std::nothrow) std::int32_t[n]);
    if (!table) return CODEC_ERR_MEMORY;

    // The row of position p outputs X[p+1], which is R[s-1] for its suffix
    // s = n-1-p of R; the row of position n-1 (s = 0) outputs X[0] = R[n-1].
    ReverseBytes(block, n);
    const int origin = SortPreceding(block, table.get(), n);
    if (origin < 0) {
        ReverseBytes(block, n);
        return CODEC_ERR_MEMORY;
    }
    return origin;
}

}  // namespace zv
