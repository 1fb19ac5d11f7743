// The range decoder of coded blocks. It pulls bytes from a Source (any type
// with `unsigned char Next()`; the decompressor uses the ChunkReader). Each
// value is decoded against a total: SetTotal, then the caller finds the
// symbol whose interval [lt, lt + sy) holds the target value (Target, or
// TargetBelow tests against interval bounds) and commits that interval.
//
// Limits: a target is only meaningful below its total. Damaged data can give
// a target at or above it; the caller must check (TargetBelow(total)) before
// committing (Commit with lt above the target would wrap `low`).
#pragma once

#include <cstdint>

namespace zv {

inline constexpr std::uint32_t kRangeTop = 0x80000000u;
inline constexpr std::uint32_t kRangeBottom = 0x800000u;

template <class Source>
class RangeDecoder {
  public:
    explicit RangeDecoder(Source& source) : source_(source) {}

    // Takes the lead byte (value unused) and the first code byte; the first
    // normalisation then takes three more bytes.
    void Start() {
        source_.Next();
        last = source_.Next();
        low = last >> 1;
        range = 0x80;
    }

    void Normalise() {
        while (range <= kRangeBottom) {
            low = ((low << 1) | (last & 1u)) << 7;
            last = source_.Next();
            low |= last >> 1;
            range <<= 8;
        }
    }

    // Sets up the decoding of one value against `total` (> 0) or 2^bits.
    void SetTotal(std::uint32_t total) {
        Normalise();
        scale = range / total;
    }
    // The same as SetTotal with a faster division of the caller's, which
    // must give range / total exactly.
    template <class Divide>
    void SetTotalBy(std::uint32_t total, Divide divide) {
        Normalise();
        scale = divide(range, total);
    }
    void SetTotalOfBits(int bits) {
        Normalise();
        scale = range >> bits;
    }

    // The target value, low / scale.
    std::uint32_t Target() const { return low / scale; }
    // Whether the target value is below `bound` (<= the total): the same as
    // Target() < bound, without the division.
    bool TargetBelow(std::uint32_t bound) const { return low < scale * bound; }

    // Takes the interval [lt, lt + sy) of the last target's total.
    void Commit(std::uint32_t sy, std::uint32_t lt) {
        low -= scale * lt;
        range = scale * sy;
    }

    // A uniform value of k bits (2..21); false if the data give a value
    // beyond that width.
    bool Uniform(int k, std::uint32_t& value) {
        SetTotalOfBits(k);
        std::uint32_t v = Target();
        if (v >> k) return false;
        Commit(1, v);
        value = v;
        return true;
    }

    // After a block's last pair: consumes the rest of the coded data.
    void Finish() { Normalise(); }

    // Registers, public so that tests can hold them against hand-worked values.
    std::uint32_t low = 0;
    std::uint32_t range = 0;
    std::uint32_t scale = 1;
    std::uint32_t last = 0;

  private:
    Source& source_;
};

}  // namespace zv
