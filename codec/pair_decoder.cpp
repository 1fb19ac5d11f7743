#include "codec/pair_decoder.h"

#include <cstdint>

namespace zv {

bool PairDecoder::DecodeSymbol(FrequencyModel& model, int& s) {
    coder_.SetTotalOfBits(FrequencyModel::kTotalBits);
    // Bound tests instead of the target itself: a division less per symbol.
    if (!coder_.TargetBelow(FrequencyModel::kTotal)) return false;
    s = model.SymbolBelow([&](std::uint32_t b) { return coder_.TargetBelow(b); });
    coder_.Commit(model.Size(s), model.Low(s));
    model.Update(s);
    return true;
}

bool PairDecoder::DecodeRun(FrequencyModel& model, int& run) {
    int s;
    if (!DecodeSymbol(model, s)) return false;
    std::uint32_t v;
    switch (s) {
        case 4:
            if (!coder_.Uniform(2, v)) return false;
            run = 5 + static_cast<int>(v);
            return true;
        case 5:
            if (!coder_.Uniform(3, v)) return false;
            run = 9 + static_cast<int>(v);
            return true;
        case 6: {
            if (!coder_.Uniform(5, v)) return false;
            if (v >= 17) {
                run = static_cast<int>(v);
                return true;
            }
            int k = static_cast<int>(v) + 5;
            std::uint32_t w;
            if (!coder_.Uniform(k, w)) return false;
            run = (1 << k) + static_cast<int>(w);
            return true;
        }
        default:
            run = s + 1;
            return true;
    }
}

int PairDecoder::DecodeRingNode() {
    int total = static_cast<int>(model_.RingCodingTotal());
    if (total <= 0) return -1;
    coder_.SetTotal(static_cast<std::uint32_t>(total));
    if (!coder_.TargetBelow(static_cast<std::uint32_t>(total))) return -1;
    std::uint32_t lt;
    int m = model_.RingNodeOf([&](std::uint32_t b) { return coder_.TargetBelow(b); }, lt);
    if (m < 0) return -1;
    coder_.Commit(model_.ring[m].weight, lt);
    return m;
}

// The entry at position s, confirming entries up to it; the list never
// follows a link beyond its live entries.
bool PairDecoder::TakeListEntry(int s, int& byte) {
    PairModel& m = model_;
    if (m.confirmed == 0) {
        if (m.listLength == 0 || !m.Confirm(-1)) return false;
    }
    int e;
    if (s == 0) {
        e = m.Unlink(-1);
    } else {
        int link;
        if (s < m.confirmed) {
            link = m.EntryAt(s - 1);
        } else {
            link = m.EntryAt(m.confirmed - 1);
            while (m.confirmed < s) {
                if (m.listLength <= m.confirmed || !m.Confirm(link)) return false;
                link = m.slotNext[link];
            }
            if (m.listLength <= m.confirmed || !m.Confirm(link)) return false;
        }
        e = m.Unlink(link);
    }
    byte = m.slotByte[e];
    --m.confirmed;
    --m.listLength;
    return true;
}

bool PairDecoder::DecodeListByte(int& byte) {
    int s;
    if (!DecodeSymbol(model_.positionModel, s)) return false;
    return TakeListEntry(s, byte);
}

bool PairDecoder::DecodeFullByte(int& byte) {
    model_.Trim();
    FullByteModel& full = model_.full;
    if (full.total <= 0) return false;
    std::uint32_t total = static_cast<std::uint32_t>(full.total);
    coder_.SetTotal(total);
    if (!coder_.TargetBelow(total)) return false;
    std::uint32_t lt;
    byte = full.Find([&](std::uint32_t b) { return coder_.TargetBelow(b); }, lt);
    coder_.Commit(static_cast<std::uint32_t>(full.Frequency(byte)), lt);
    full.Coded(byte);
    return true;
}

bool PairDecoder::Decode(bool first, int& byte, int& run) {
    PairModel& m = model_;
    coder_.SetTotalOfBits(PairModel::kClassBits);
    std::uint32_t c0 = static_cast<std::uint32_t>(m.classCount[kRingClass]);
    std::uint32_t c1 = static_cast<std::uint32_t>(m.classCount[kListClass]);
    std::uint32_t c2 = static_cast<std::uint32_t>(m.classCount[kFullClass]);
    SourceClass cls;
    if (coder_.TargetBelow(c0)) {
        cls = kRingClass;
        coder_.Commit(c0, 0);
    } else if (coder_.TargetBelow(c0 + c1)) {
        cls = kListClass;
        coder_.Commit(c1, c0);
    } else if (coder_.TargetBelow(c0 + c1 + c2)) {
        cls = kFullClass;
        coder_.Commit(c2, c0 + c1);
    } else {
        return false;
    }
    m.classCount[cls] += PairModel::kNewPairClassWeight;

    int source = -1;  // the ring node of a ring-class byte
    FrequencyModel* runModel = &m.runModels[0];
    if (cls == kRingClass) {
        source = DecodeRingNode();
        if (source < 0) return false;
        byte = m.ring[source].byte;
        runModel = &m.runModels[m.ring[source].runClass];
    } else if (cls == kListClass) {
        if (!DecodeListByte(byte)) return false;
    } else {
        if (!DecodeFullByte(byte)) return false;
    }

    int c = m.AdvanceCurrent(cls);
    if (!DecodeRun(*runModel, run)) return false;
    m.FinishPair(c, source, run, byte, first);
    return true;
}

}  // namespace zv
