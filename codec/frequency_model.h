// The quasi-static frequency model of small alphabets (2..16 symbols) with the
// fixed total 1024, used by both coding directions. Its cumulative table
// changes only at a rescale; between rescales it collects counts, adding
// `step` per coded symbol (`step` + 1 for the last `extra` symbols of an
// interval), so that the collected counts sum to 1024 again at the next
// rescale. The lookup table maps a cumulative value to a short binary search.
//
// A model inconsistency at a rescale (collected counts not summing to 1024)
// cannot arise while the steps are followed; it prints a BUG line to stderr
// and ends the process with status 1.
#pragma once

#include <cstdint>

namespace zv {

struct FrequencyModel {
    static constexpr int kMaxSymbols = 16;
    static constexpr int kTotalBits = 10;
    static constexpr int kTotal = 1 << kTotalBits;
    static constexpr int kLookupShift = 3;
    static constexpr int kLookupCells = (kTotal >> kLookupShift) + 1;

    // Create and reset a model of n symbols (2..16) whose interval between
    // rescales grows up to `target`.
    void Init(int symbols, int targetInterval);
    void Reset();

    // After symbol s was coded (committed by the decoder, encoded by the encoder).
    void Update(int s) {
        if (remaining <= 0) Rescale();
        --remaining;
        counts[s] = static_cast<std::uint16_t>(counts[s] + step);
    }

    // Update for a model that is encoded with, or decoded by SymbolAmong: the
    // same counts, cum and steps, but its lookup table is not kept (SymbolOf
    // must not be used on it afterwards).
    void UpdateCounts(int s) {
        if (remaining <= 0) RescaleCounts();
        --remaining;
        counts[s] = static_cast<std::uint16_t>(counts[s] + step);
    }

    // The symbol whose interval holds the cumulative value x (0 <= x < 1024).
    int SymbolOf(int x) const {
        int cell = x >> kLookupShift;
        int lo = lookup[cell];
        int hi = lookup[cell + 1] + 1;
        while (lo + 1 < hi) {
            int mid = (lo + hi) >> 1;
            if (x < cum[mid]) {
                hi = mid;
            } else {
                lo = mid;
            }
        }
        return lo;
    }

    // The same symbol (the last one whose cum does not exceed the value) in
    // a model of exactly N symbols, from interval bounds: `below(b)` tells
    // whether the value is below b. It counts the bounds cum[1..N-1] that
    // the value is not below, tests that do not wait for one another as the
    // steps of a search would.
    template <int N, class Below>
    int SymbolAmong(Below below) const {
        static_assert(N >= 2 && N <= kMaxSymbols);
        int s = 0;
        for (int k = 1; k < N; ++k) s += below(cum[k]) ? 0 : 1;
        return s;
    }

    std::uint32_t Low(int s) const { return cum[s]; }
    std::uint32_t Size(int s) const { return static_cast<std::uint32_t>(cum[s + 1] - cum[s]); }

    void Rescale();
    // Rescale without the lookup table; true when cum changed (the table
    // would need rebuilding).
    bool RescaleCounts();

    int n = 0;
    int target = 0;
    int interval = 0;
    int step = 0;
    int extra = 0;
    int remaining = 0;
    std::uint16_t cum[kMaxSymbols + 1] = {};
    std::uint16_t counts[kMaxSymbols] = {};
    std::uint16_t lookup[kLookupCells] = {};
};

}  // namespace zv
