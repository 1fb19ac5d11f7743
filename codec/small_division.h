// Exact division of a 32-bit range by a total of at most 10,240 (the ring's
// totals, mostly a few dozen, and the full byte model's, which it keeps at or
// below its limit), shared by the range encoder and the pair decoder: a
// multiplication by a tabled reciprocal where the compiler has 128-bit
// products (an 80 KB table), the divide instruction otherwise and for larger
// totals. Pure functions over a constant table; no state.
#pragma once

#include <array>
#include <cstdint>

namespace zv {

// Division of the range by small totals through a multiplication: with
// M = 2^64 / d rounded up, the high 64 bits of M * x are x / d exactly for
// every 32-bit x and 2 <= d < 2^32. The divide was the longest wait of the
// ring class's code, and the first of the full class's two.
namespace detail {
inline constexpr int kReciprocalTotals = 10241;
constexpr std::array<std::uint64_t, kReciprocalTotals> MakeReciprocals() {
    std::array<std::uint64_t, kReciprocalTotals> table{};
    for (int d = 2; d < kReciprocalTotals; ++d) table[d] = ~std::uint64_t{0} / d + 1;
    return table;
}
inline constexpr std::array<std::uint64_t, kReciprocalTotals> kReciprocals = MakeReciprocals();
}  // namespace detail

// A total made ready for divisions: its multiplier is looked up once, and
// ahead of the range it divides when the caller knows the total early.
struct SmallTotal {
    std::uint32_t total;
#if defined(__SIZEOF_INT128__)
    std::uint64_t reciprocal;  // 0: the divide instruction serves
#endif
};

inline SmallTotal PrepareSmallTotal(std::uint32_t d) {
#if defined(__SIZEOF_INT128__)
    return {d, d - 2 < detail::kReciprocalTotals - 2 ? detail::kReciprocals[d] : 0};
#else
    return {d};
#endif
}

inline std::uint32_t DivideBy(std::uint32_t x, const SmallTotal& d) {
#if defined(__SIZEOF_INT128__)
    if (d.reciprocal != 0) {
        __extension__ using Wide = unsigned __int128;
        return static_cast<std::uint32_t>((static_cast<Wide>(d.reciprocal) * x) >> 64);
    }
#endif
    return x / d.total;
}

inline std::uint32_t DivideBySmallTotal(std::uint32_t x, std::uint32_t d) {
    return DivideBy(x, PrepareSmallTotal(d));
}

}  // namespace zv
