// Forward block transform: positions sorted by left context, each row
// replaced by the byte that follows its position.
#include "codec/forward_transform.h"

#include <algorithm>
#include <new>
#include <vector>

#include "codec/codec.h"

namespace zv {

int ForwardTransform(unsigned char* block, int n) {
    if (n <= 0) return 0;
    std::vector<int> table;
    try {
        table.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return CODEC_ERR_MEMORY;
    }
    for (int p = 0; p < n; ++p) table[p] = p;
    std::sort(table.begin(), table.end(), [block](int a, int b) {
        if (a == b) return false;
        bool swapped = a > b;
        if (swapped) std::swap(a, b);
        int k = 0;
        while (a - k > 0 && block[a - k] == block[b - k]) ++k;
        bool less = block[a - k] == block[b - k] ? true : block[a - k] < block[b - k];
        return swapped ? !less : less;
    });
    int origin = 0;
    for (int r = 0; r < n; ++r)
        if (table[r] == n - 1) origin = r;
    std::vector<unsigned char> out(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) out[r] = r == origin ? block[0] : block[table[r] + 1];
    std::copy(out.begin(), out.end(), block);
    return origin;
}

}  // namespace zv
