// Forward block transform. The left-context key of position p (X[p], X[p-1],
// ..., X[0]) is the suffix of the reversed block R starting at n-1-p, and a
// key that runs out first is a suffix that is a prefix of another, so the row
// order is the suffix order of R. The sort is linear in the worst case; long
// repeated contexts cost nothing extra.
#include "codec/forward_transform.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "codec/codec.h"
#include "codec/suffix_sort.h"

namespace zv {

int ForwardTransform(unsigned char* block, int n) {
    if (n <= 0) return 0;
    std::unique_ptr<std::int32_t[]> table(new (std::nothrow) std::int32_t[n]);
    if (!table) return CODEC_ERR_MEMORY;

    // The row of position p outputs X[p+1], which is R[s-1] for its suffix
    // s = n-1-p of R; the row of position n-1 (s = 0) outputs X[0] = R[n-1].
    std::reverse(block, block + n);
    const int origin = SortPreceding(block, table.get(), n);
    if (origin < 0) {
        std::reverse(block, block + n);
        return CODEC_ERR_MEMORY;
    }
    return origin;
}

}  // namespace zv
