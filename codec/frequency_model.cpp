/*
 * Each rescale turns the collected counts into cumulative bounds, halves them, and spreads the
 * removed share over the next interval's updates, so the sum is back at kTotal when that interval
 * ends.
 */
#include "codec/frequency_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zv {

void FrequencyModel::Init(int symbols, int targetInterval) {
    n = symbols;
    target = targetInterval;
    cum[0] = 0;
    cum[n] = kTotal;
    // Rescale never writes this last cell, but SymbolOf reads it for values in cell 127.
    lookup[kLookupCells - 1] = static_cast<std::uint16_t>(n - 1);
    Reset();
}

void FrequencyModel::Reset() {
    interval = (n >> 4) | 2;
    // A leftover extra would make RescaleCounts return early, without building cum.
    extra = 0;
    for (int i = 0; i < n; ++i) {
        counts[i] = static_cast<std::uint16_t>(kTotal / n + (i < kTotal % n ? 1 : 0));
    }
    Rescale();
}

void FrequencyModel::Rescale() {
    if (!RescaleCounts()) return;
    // Lower symbols are written last and so win a cell they share.
    for (int i = n; i >= 1; --i) {
        for (int j = cum[i - 1] >> kLookupShift; j <= (cum[i] - 1) >> kLookupShift; ++j) {
            lookup[j] = static_cast<std::uint16_t>(i - 1);
        }
    }
}

bool FrequencyModel::RescaleCounts() {
    if (extra > 0) {
        ++step;
        remaining = extra;
        extra = 0;
        return false;
    }
    if (interval < target) interval = std::min(2 * interval, target);

    int c = kTotal;
    int missing = kTotal;
    for (int i = n - 1; i >= 1; --i) {
        c -= counts[i];
        cum[i] = static_cast<std::uint16_t>(c);
        // The low bit keeps each count at least 1, so no symbol's interval becomes empty.
        counts[i] = static_cast<std::uint16_t>((counts[i] >> 1) | 1);
        missing -= counts[i];
    }
    if (c != counts[0]) {
        std::fprintf(stderr, "BUG: rescaling left %d total frequency\n", c);
        std::exit(1);
    }
    counts[0] = static_cast<std::uint16_t>((counts[0] >> 1) | 1);
    missing -= counts[0];

    // Two counts of 512 become 257 each, leaving 510 missing: interval 4 gives two updates of 127,
    // then two of 128.
    step = missing / interval;
    extra = missing % interval;
    remaining = interval - extra;
    return true;
}

}  // namespace zv
