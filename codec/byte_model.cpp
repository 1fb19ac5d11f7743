/*
 * Rebuilds the two-level sums from the frequencies where updating a single byte is not enough: at
 * the start and after a halving.
 */
#include "codec/byte_model.h"

namespace zv {

void FullByteModel::Init() {
    for (auto& f : freq) f = 1;
    Build();
}

void FullByteModel::Build() {
    total = 0;
    for (int g = 0; g < kGroups; ++g) {
        int sum = 0;
        for (int b = g << kGroupBits; b < (g + 1) << kGroupBits; ++b) {
            const int f = IsExcluded(b) ? 0 : Frequency(b);
            tree[b] = static_cast<std::uint16_t>(f);
            sum += f;
        }
        tree[kGroupSums + g] = static_cast<std::uint16_t>(sum);
        total += sum;
    }
}

void FullByteModel::Halve() {
    for (auto& f : freq) {
        std::uint16_t bit = f & kExcluded;
        // Rounding up keeps a frequency of 1 at 1, so no byte loses its interval; 5 becomes 3.
        f = static_cast<std::uint16_t>((((f & kFrequencyMask) + 1) >> 1) | bit);
    }
    Build();
}

}  // namespace zv
