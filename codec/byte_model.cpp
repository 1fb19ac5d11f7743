#include "codec/byte_model.h"

namespace zv {

void FullByteModel::Init() {
    for (auto& f : freq) f = 1;
    Build();
}

// tree[i] covers the bytes i - lowbit(i) .. i - 1; built bottom-up by widths.
void FullByteModel::Build() {
    total = 0;
    for (int w = 1; w <= kBytes; w <<= 1) {
        for (int i = w; i <= kBytes; i += 2 * w) {
            int f = IsExcluded(i - 1) ? 0 : Frequency(i - 1);
            total += f;
            int sum = f;
            for (int k = w >> 1; k >= 1; k >>= 1) sum += tree[i - k];
            tree[i] = static_cast<std::uint16_t>(sum);
        }
    }
}

void FullByteModel::Halve() {
    for (auto& f : freq) {
        std::uint16_t bit = f & kExcluded;
        f = static_cast<std::uint16_t>((((f & kFrequencyMask) + 1) >> 1) | bit);
    }
    Build();
}

}  // namespace zv
