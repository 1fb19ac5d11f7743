// The full byte model: adaptive frequencies of the 256 byte values in a
// Fenwick tree, with an exclusion bit per byte for the bytes that are coded
// by the recency ring or list at present. Used by both coding directions.
//
// Limits: frequencies are 15 bits; the total of the bytes not excluded is
// kept at most 10,240 by halving all frequencies when an addition passes it.
#pragma once

#include <cstdint>

namespace zv {

struct FullByteModel {
    static constexpr int kBytes = 256;
    static constexpr int kTopBit = 256;
    static constexpr int kLimit = 10240;
    static constexpr int kIncrement = 2;
    static constexpr std::uint16_t kExcluded = 0x8000;
    static constexpr std::uint16_t kFrequencyMask = 0x7FFF;

    // All frequencies 1, none excluded (total 256).
    void Init();
    void Build();
    void Halve();
    // Adds d to b's share of the tree (inline: several calls per pair; the
    // rare halving stays out of line).
    void Add(int b, int d) {
        total += d;
        if (total > kLimit) {
            Halve();
            return;
        }
        for (int i = b + 1; i <= kBytes; i = (i | (i - 1)) + 1) {
            tree[i] = static_cast<std::uint16_t>(tree[i] + d);
        }
    }

    void Exclude(int b) {
        Add(b, -Frequency(b));
        freq[b] = static_cast<std::uint16_t>(freq[b] | kExcluded);
    }
    void Include(int b) {
        freq[b] = static_cast<std::uint16_t>(freq[b] & kFrequencyMask);
        Add(b, Frequency(b));
    }
    // After b was coded from this model: it leaves the model and comes back
    // later with its frequency raised by kIncrement.
    void Coded(int b) {
        int old = freq[b];
        freq[b] = static_cast<std::uint16_t>((old + kIncrement) | kExcluded);
        Add(b, -old);
    }

    int Frequency(int b) const { return freq[b] & kFrequencyMask; }
    bool IsExcluded(int b) const { return (freq[b] & kExcluded) != 0; }

    // The byte whose interval holds the target value (< total) by a descent
    // of the tree; `below(b)` tells whether the target is below b. Sets
    // `lt` to the sum of the frequencies below the byte. The descent starts
    // below the root: tree[256] is the total, which the target never reaches.
    template <class Below>
    int Find(Below below, std::uint32_t& lt) const {
        std::uint32_t sum = 0;
        int pos = 0;
        for (int bit = kTopBit / 2; bit > 0; bit >>= 1) {
            int i = pos | bit;
            std::uint32_t next = sum + tree[i];
            bool right = !below(next);
            sum = right ? next : sum;
            pos = right ? i : pos;
        }
        lt = sum;
        return pos;
    }

    // The sum of the frequencies of the bytes below b that are not excluded.
    std::uint32_t Below(int b) const {
        std::uint32_t sum = 0;
        for (int j = b; j > 0; j &= j - 1) sum += tree[j];
        return sum;
    }

    std::uint16_t freq[kBytes] = {};
    std::uint16_t tree[kBytes + 1] = {};  // entries 1..256
    int total = 0;
};

}  // namespace zv
