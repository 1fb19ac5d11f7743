/*
 * Sets up the pair model for a block, finds where a ring node's interval starts, and confirms
 * recency-list entries. Ring, byte states, list and full model change together, so that a ringed
 * or confirmed byte is out of the full model. ConfirmUpToLimit calls Confirm entry by entry,
 * following the links.
 */
#include "codec/pair_model.h"

#include <cstring>
#include <initializer_list>

namespace zv {

void PairModel::Reset() {
    full.Init();
    std::memset(byteState, kFreeByte, sizeof byteState);
    std::memset(liveNode, 0, sizeof liveNode);

    // The ring stands for the pairs before the block: bytes 30 .. 0 in nodes
    // 0 .. 30, node 30 (byte 0) current, node 31 the oldest.
    for (int k = 0; k < kRingSize; ++k) {
        RingNode& node = ring[k];
        node.next = static_cast<std::uint8_t>((k + 1) % kRingSize);
        node.prev = static_cast<std::uint8_t>((k + kRingSize - 1) % kRingSize);
        node.sourceClass = kRingClass;
        if (k < kRingSize - 1) {
            int b = kRingSize - 2 - k;
            node.byte = static_cast<std::uint8_t>(b);
            node.weight = 1;
            node.runClass = 1;
            byteState[b] = kRingedByte;
            liveNode[b] = static_cast<std::uint8_t>(k);
            full.Exclude(b);
        } else {
            node.byte = 0;
            node.weight = 0;
            node.runClass = 0;
        }
    }
    for (int k : {0, 1, 25, 26}) ring[k].sourceClass = kFullClass;
    for (int k : {2, 27}) ring[k].sourceClass = kListClass;
    current = 30;
    // 31 nodes of weight 1, plus the extra 1 dropped after the first pair.
    ringTotal = 32;
    // Nodes 25 to 30 count 6 and the others 1, with one more for list and full: list 1 + 6 + 1 =
    // 8, full 2 + 12 + 1 = 15, ring 23 + 18 = 41, together 64.
    classCount[kRingClass] = 41;
    classCount[kListClass] = 8;
    classCount[kFullClass] = 15;

    // Bytes 32 .. 63 in an unconfirmed list, 63 at the head; they stay free.
    std::memset(slotByte, 0, sizeof slotByte);
    for (auto& next : slotNext) next = kFreeSlot;
    for (int i = 0; i < 32; ++i) {
        slotByte[i] = static_cast<std::uint8_t>(32 + i);
        // Slot 0 is the tail; its link is only a valid index, and listLength marks the end.
        slotNext[i] = static_cast<std::uint16_t>(i == 0 ? kListSlots - 1 : i - 1);
    }
    head = 31;
    for (int k = 0; k < kListedLimit; ++k) front[k] = static_cast<std::uint16_t>(31 - k);
    listLength = 32;
    confirmed = 0;

    positionModel.Init(kPositionSymbols, 400);
    for (auto& model : runModels) model.Init(kRunSymbols, 150);
}

std::uint32_t PairModel::RingIntervalLow(int m) const {
    std::uint32_t lt = 0;
    // Sums the nodes newer than m, matching the decoder's backward walk: for current - 1 the sum
    // is 0.
    for (int k = RingNext(m); k != current; k = RingNext(k)) lt += ring[k].weight;
    return lt;
}

bool PairModel::Confirm(int link) {
    for (;;) {
        int e = EntryAfter(link);
        int b = slotByte[e];
        if (byteState[b] == kFreeByte) {
            full.Exclude(b);
            byteState[b] = kListedByte;
            ++confirmed;
            return true;
        }
        // Stale: the byte is back in the ring or has a newer entry.
        Unlink(link, confirmed);
        --listLength;
        if (listLength <= confirmed) return false;
    }
}

void PairModel::ConfirmUpToLimit() {
    int link;
    if (confirmed == 0) {
        Confirm(-1);
        // Read only now, since Confirm may have unlinked stale heads.
        link = head;
    } else {
        link = front[confirmed - 1];
    }
    while (confirmed < kListedLimit && listLength > confirmed) {
        if (!Confirm(link)) break;
        link = slotNext[link];
    }
}

}  // namespace zv
