// The pair model of coded blocks, shared by the pair decoder and the symbol
// encoder: a coded block is a sequence of (byte, run) pairs, each coded as a
// source class (ring, list or full), the byte's identity within the class,
// and the run. This file holds the model state, its initial value, the update
// after a pair, the recency-list confirmation and trimming, the ring interval
// of a node and the run mapping. Both directions perform the same state
// changes in the same order, so both hold identical state after every pair.
//
// The whole state is one trivially copyable object (about 14 KB) created for
// each coded block; nothing of it survives into the next block.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "codec/byte_model.h"
#include "codec/frequency_model.h"

namespace zv {

// Sixteen all-ones 16-bit lanes, then sixteen zero lanes: from entry
// 16 - count on, a mask that keeps the first `count` (0..16) of 16 lanes.
inline constexpr std::uint16_t kLeadingLanes[32] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// For the steps that change ring weights or push list entries: the encoder
// keeps copies of the weights (RingWeights) and of the listed front's bytes,
// and is told of each weight as it changes (Weight) and of each byte pushed
// onto the list (Pushed); the decoder passes this, which does nothing.
struct NoModelCopy {
    void Weight(int, std::uint8_t) const {}
    void Pushed(int) const {}
};

enum SourceClass : std::uint8_t { kRingClass = 0, kListClass = 1, kFullClass = 2 };
enum ByteState : std::uint8_t { kFreeByte = 0, kListedByte = 1, kRingedByte = 2 };

// Eight bytes with the padding, so that a node's address is its number
// times a power of two (one scaled index instead of two steps).
struct alignas(8) RingNode {
    std::uint8_t byte;
    std::uint8_t weight;
    std::uint8_t runClass;     // 1..4
    std::uint8_t sourceClass;  // SourceClass
    std::uint8_t next;
    std::uint8_t prev;
};

// How a run is coded: the symbol of the run model and up to two uniform
// extra values of the given widths (0 = absent).
struct RunCode {
    int symbol;
    std::uint32_t first;
    int firstBits;
    std::uint32_t second;
    int secondBits;
};

// Run class: 1 for run 1; 2 for 2..3; 3 for 4..8; 4 above. It weights the
// pair in the ring and picks the run model of the byte's next ring-class pair.
inline constexpr int RunClassOf(int run) {
    return run == 1 ? 1 : run <= 3 ? 2 : run <= 8 ? 3 : 4;
}

// The mapping of runs 1..4,194,303 onto run-model symbols and extra values
// (inline: the encoder maps every pair's run).
inline RunCode RunToCode(int run) {
    if (run <= 4) return {run - 1, 0, 0, 0, 0};
    if (run <= 8) return {4, static_cast<std::uint32_t>(run - 5), 2, 0, 0};
    if (run <= 16) return {5, static_cast<std::uint32_t>(run - 9), 3, 0, 0};
    if (run <= 31) return {6, static_cast<std::uint32_t>(run), 5, 0, 0};
    int k = 5;
    while ((run >> (k + 1)) != 0) ++k;
    return {6, static_cast<std::uint32_t>(k - 5), 5, static_cast<std::uint32_t>(run - (1 << k)), k};
}

struct PairModel {
    static constexpr int kRingSize = 32;
    static constexpr int kListSlots = 4096;
    static constexpr std::uint16_t kFreeSlot = 0xFFFF;
    static constexpr int kListedLimit = 16;  // positions the position model reaches
    static constexpr int kClassBits = 6;     // class counts sum to 64
    static constexpr int kNewPairClassWeight = 6;
    // The newest pairs weigh their run class in the ring, older ones 1. The
    // pair that stops doing so is found from the current node, which every
    // pair advances as well.
    static constexpr int kRunClassPairs = 6;
    static constexpr int kRunModels = 5;
    static constexpr int kPositionSymbols = 16;
    static constexpr int kRunSymbols = 7;

    // The state at the start of every coded block.
    void Reset();

    // The ring's links never change after Reset: node k is followed by node
    // k + 1 (mod 32). Walks use these instead of loading the links, so that
    // each step does not wait for the load of the one before.
    static constexpr int RingNext(int k) { return (k + 1) & (kRingSize - 1); }
    static constexpr int RingPrev(int k) { return (k - 1) & (kRingSize - 1); }

    // The next node becomes the current one, for a pair of class `cls`.
    int AdvanceCurrent(SourceClass cls) {
        current = RingNext(current);
        ring[current].sourceClass = cls;
        return current;
    }

    // Update after a pair with byte b (the current node is the pair's node);
    // inline below, once per pair in both directions. `copy` hears of each
    // ring weight the update changes and of the byte it pushes, if any.
    template <class Copy = NoModelCopy>
    void Update(int b, Copy copy = {});

    // Everything after a pair's run is coded, the same on both sides: node c
    // (the new current node) takes the run's class and weight, a ringed
    // byte's weight moves from its old live node `source` (-1 for the list
    // and full classes), then the update, and after a block's first pair the
    // ring total loses the initial current node's extra 1.
    void FinishPair(int c, int source, int run, int byte, bool first) {
        FinishPairOfRunClass(c, source, RunClassOf(run), byte, first);
    }
    // The same for a run whose class (1..4) is known already. The weight
    // moves without a branch on the pair's class, which the processor often
    // mispredicts: a list or full pair (source -1) takes nothing from node 31
    // and leaves that node as it is.
    // `copy` hears of the changes (see Update).
    template <class Copy = NoModelCopy>
    void FinishPairOfRunClass(int c, int source, int runClass, int byte, bool first,
                              Copy copy = {}) {
        const int from = source & (kRingSize - 1);
        const unsigned keep = source < 0 ? 0xFFu : 0u;  // source's weight stays
        ring[c].runClass = static_cast<std::uint8_t>(runClass);
        ring[c].weight = static_cast<std::uint8_t>(runClass + (ring[from].weight & ~keep));
        // Read again: `from` may be c itself (its previous weight then moved
        // into c and is dropped, or c's new weight stays).
        ring[from].weight = static_cast<std::uint8_t>(ring[from].weight & keep);
        // A list or full pair changed no weight there; the encoder's calls
        // know the source's sign, so that no branch remains.
        if (source >= 0) copy.Weight(from, ring[from].weight);
        copy.Weight(c, ring[c].weight);
        Update(byte, copy);
        if (first) --ringTotal;
    }

    // Ring class: the interval [lt, lt + weight of m) of node m against the
    // total RingCodingTotal(), as the backward walk from the current node
    // assigns it.
    std::uint32_t RingCodingTotal() const {
        return static_cast<std::uint32_t>(ringTotal - ring[current].weight);
    }
    std::uint32_t RingIntervalLow(int m) const;
    // The node whose interval holds the target value, walking backwards from
    // the current node; `below(b)` tells whether the target is below b. Sets
    // `lt` to the node's interval start; -1 if the walk would leave the ring.
    // The walk takes nodes current - 1 down to 0, then 31 down to current,
    // as two stretches of the array without wrapping the node number.
    template <class Below>
    int RingNodeOf(Below below, std::uint32_t& lt) const {
        const RingNode* node = RingNodeAt(below, lt);
        return node != nullptr ? static_cast<int>(node - ring) : -1;
    }
    // The same node by its address (null for -1): the decoder reads it
    // without first turning the address into a number.
    template <class Below>
    const RingNode* RingNodeAt(Below below, std::uint32_t& lt) const {
        const RingNode* node = ring + current;
        const RingNode* end = ring;
        std::uint32_t cum = 0;
        for (int stretch = 0; stretch < 2; ++stretch) {
            while (node != end) {
                --node;
                cum += node->weight;
                if (below(cum)) {
                    lt = cum - node->weight;
                    return node;
                }
            }
            node = ring + kRingSize;
            end = ring + current;
        }
        return nullptr;
    }

    // Recency list. A link is the entry before a position: -1 for the head.
    int EntryAfter(int link) const { return link < 0 ? head : slotNext[link]; }
    void SetAfter(int link, int slot) {
        if (link < 0) {
            head = slot;
        } else {
            slotNext[link] = static_cast<std::uint16_t>(slot);
        }
    }
    // The entry at position k (k < list length): the first 16 from `front`,
    // later ones by walking on from position 15.
    int EntryAt(int k) const {
        if (k < kListedLimit) return front[k];
        int e = front[kListedLimit - 1];
        for (k -= kListedLimit - 1; k > 0; --k) e = slotNext[e];
        return e;
    }
    // Removes the entry at position `pos`, the one after `link`, and frees
    // its slot; returns it.
    int Unlink(int link, int pos) {
        int e = EntryAfter(link);
        if (pos < kListedLimit) CloseUpFront(pos);
        SetAfter(link, slotNext[e]);
        slotNext[e] = kFreeSlot;
        return e;
    }
    // Confirms the entry after `link` (its position is the confirmed count;
    // the list length must exceed that count), dropping stale entries.
    bool Confirm(int link);
    // Before a full-class byte: the confirmed entries become exactly the
    // first (up to) 16 live ones.
    // (Inline: once per full-class pair; the confirming part, which runs
    // when fewer than 16 are confirmed, stays out of line.)
    void Trim() {
        if (confirmed > kListedLimit) {
            ReleaseBeyondLimit();
        } else if (confirmed < kListedLimit && listLength > confirmed) {
            ConfirmUpToLimit();
        }
    }
    // Releases the confirmed entries from position 16 on to the full model
    // (inline: a few entries on most full-class pairs).
    void ReleaseBeyondLimit() {
        int e = slotNext[front[kListedLimit - 1]];
        for (int pos = kListedLimit; pos < confirmed; ++pos) {
            const int b = slotByte[e];
            full.Include(b);
            byteState[b] = kFreeByte;
            e = slotNext[e];
        }
        confirmed = kListedLimit;
    }
    // Trim's confirming part: fewer than 16 confirmed and more entries in the list.
    void ConfirmUpToLimit();

    // The front as four words of four slots each, read and written whole
    // where slot k of a word is its lane k (little-endian processors): a
    // word read soon after slots were written one by one, or across the
    // halves of a wider write, waits for those writes to reach the cache,
    // and the list's steps change the front on most pairs. Word by word, so
    // that the words stay in registers. Only on 64-bit processors: on 32-bit
    // ones each 64-bit shift takes several instructions, and the launcher's
    // copy of the decoder would grow for no gain.
    static constexpr bool kFrontAsWords =
        std::endian::native == std::endian::little && sizeof(void*) >= 8;
    struct FrontWords {
        std::uint64_t w[4];
    };
    FrontWords LoadFront() const {
        FrontWords f;
        for (int i = 0; i < 4; ++i) std::memcpy(&f.w[i], front + 4 * i, 8);
        return f;
    }
    void StoreFront(const FrontWords& f) {
        for (int i = 0; i < 4; ++i) std::memcpy(front + 4 * i, &f.w[i], 8);
    }
    // The entry at position pos (< 16) leaves the front: the positions after
    // it close up and position 16 moves up to 15 (beyond the list's end the
    // value is never read, but stays a slot index).
    void CloseUpFront(int pos) {
        const auto after =
            static_cast<std::uint16_t>(slotNext[front[kListedLimit - 1]] & (kListSlots - 1));
        if constexpr (kFrontAsWords) {
            const FrontWords old = LoadFront();
            const std::uint16_t* keep = kLeadingLanes + kListedLimit - pos;
            FrontWords closed;
            for (int i = 0; i < 4; ++i) {
                const std::uint64_t next = i < 3 ? old.w[i + 1] : after;
                const std::uint64_t shifted = (old.w[i] >> 16) | (next << 48);
                std::uint64_t mask;
                std::memcpy(&mask, keep + 4 * i, 8);
                closed.w[i] = (old.w[i] & mask) | (shifted & ~mask);
            }
            StoreFront(closed);
        } else {
            // Whole-array moves, so that the compiler needs no memmove call.
            std::uint16_t moved[kListedLimit + 1];
            std::memcpy(moved, front, sizeof front);
            moved[kListedLimit] = after;
            for (int k = 0; k < kListedLimit; ++k) front[k] = moved[k < pos ? k : k + 1];
        }
    }
    // The front moves back one position and `slot` takes position 0.
    void PushFront(int slot) {
        if constexpr (kFrontAsWords) {
            const FrontWords old = LoadFront();
            FrontWords moved;
            moved.w[0] = (old.w[0] << 16) | static_cast<std::uint64_t>(slot);
            for (int i = 1; i < 4; ++i) moved.w[i] = (old.w[i] << 16) | (old.w[i - 1] >> 48);
            StoreFront(moved);
        } else {
            // Through a copy: the compiler calls memmove for the overlapping
            // move, but inlines these.
            std::uint16_t moved[kListedLimit];
            std::memcpy(moved, front, sizeof front);
            std::memcpy(front + 1, moved, sizeof front - sizeof front[0]);
            front[0] = static_cast<std::uint16_t>(slot);
        }
    }

    RingNode ring[kRingSize];
    int current;
    int ringTotal;
    int classCount[3];

    std::uint8_t byteState[256];
    std::uint8_t liveNode[256];  // for ringed bytes

    std::uint8_t slotByte[kListSlots];
    std::uint16_t slotNext[kListSlots];
    // The slots of list positions 0 .. 15 (valid below the list length), so
    // that the confirmed boundary and the position model's entries are
    // reached without walking the links.
    std::uint16_t front[kListedLimit];
    int head;
    int listLength;
    int confirmed;

    FrequencyModel positionModel;
    FrequencyModel runModels[kRunModels];
    FullByteModel full;
};

template <class Copy>
inline void PairModel::Update(int b, Copy copy) {
    int c = current;
    ring[c].byte = static_cast<std::uint8_t>(b);
    byteState[b] = kRingedByte;
    liveNode[b] = static_cast<std::uint8_t>(c);
    ringTotal += ring[c].runClass;

    // The pair 31 back leaves the window of the ring.
    RingNode& o = ring[RingNext(c)];
    classCount[o.sourceClass] -= 1;
    if (o.weight == 0) {
        const int k = liveNode[o.byte];
        ring[k].weight = static_cast<std::uint8_t>(ring[k].weight - 1);
        copy.Weight(k, ring[k].weight);
    } else {
        // Its byte leaves the ring for the head of the recency list. A slot
        // still in use holds the list's last entry, which is dropped (the
        // length stays), its byte going back to the full model if it was
        // confirmed (seldom: the whole list is then confirmed). Whether the
        // slot is free follows no pattern that the processor could learn:
        // the length takes it without a branch.
        const int slot = (head + 1) & (kListSlots - 1);
        listLength += (slotNext[slot] + 1) >> 16;  // 1 for kFreeSlot
        if (confirmed != listLength) {
            ++confirmed;
        } else {
            const int old = slotByte[slot];
            full.Include(old);
            byteState[old] = kFreeByte;
        }
        slotNext[slot] = static_cast<std::uint16_t>(head);
        slotByte[slot] = o.byte;
        head = slot;
        PushFront(slot);
        copy.Pushed(o.byte);
        byteState[o.byte] = kListedByte;
    }

    // The pair 6 back now counts 1 instead of its run class.
    RingNode& a = ring[(c - kRunClassPairs) & (kRingSize - 1)];
    classCount[a.sourceClass] -= kNewPairClassWeight - 1;
    ringTotal -= a.runClass;
    const int k = liveNode[a.byte];
    ring[k].weight = static_cast<std::uint8_t>(ring[k].weight + 1 - a.runClass);
    copy.Weight(k, ring[k].weight);
    a.runClass = 1;
}

}  // namespace zv
