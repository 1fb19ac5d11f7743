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
#include "codec/prefetch.h"
#include "codec/suffix_sort.h"

namespace zv {

int ForwardTransform(unsigned char* block, int n) {
    if (n <= 0) return 0;
    std::unique_ptr<std::int32_t[]> table(new (std::nothrow) std::int32_t[n]);
    if (!table) return CODEC_ERR_MEMORY;

    std::reverse(block, block + n);
    if (!SortSuffixes(block, table.get(), n)) {
        std::reverse(block, block + n);
        return CODEC_ERR_MEMORY;
    }

    // Row r holds position p = n-1-s for the suffix s = table[r]; its output
    // X[p+1] is R[s-1], and the row of position n-1 (s = 0) outputs X[0],
    // which is R[n-1]. Each output byte overwrites the table's byte r, which
    // lies in an entry already read, so the table doubles as the output.
    unsigned char* out = reinterpret_cast<unsigned char*>(table.get());
    // The reads jump around the block; each is requested some rows ahead.
    constexpr int kPrefetchRows = 32;
    int origin = 0;
    for (int r = 0; r < n; ++r) {
        if (r + kPrefetchRows < n) {
            std::int32_t ahead = table[r + kPrefetchRows];
            PrefetchForRead(block + (ahead > 0 ? ahead - 1 : 0));
        }
        std::int32_t s = table[r];
        if (s == 0) {
            origin = r;
            out[r] = block[n - 1];
        } else {
            out[r] = block[s - 1];
        }
    }
    std::memcpy(block, out, static_cast<std::size_t>(n));
    return origin;
}

}  // namespace zv
