#include "codec/pair_decoder.h"

#include <cstdint>
#include <cstring>

#include "codec/codec.h"
#include "codec/small_division.h"

// The per-pair steps are inlined into Decode, so that the coder's registers
// are local values there.
#if defined(__GNUC__)
#define ZV_PAIR_STEP inline __attribute__((always_inline))
#else
#define ZV_PAIR_STEP inline
#endif

namespace zv {

template <int N>
ZV_PAIR_STEP bool PairDecoder::DecodeSymbol(Coder& coder, FrequencyModel& model, int& s) {
    coder.SetTotalOfBits(FrequencyModel::kTotalBits);
    // Bound tests instead of the target itself: a division less per symbol.
    if (!coder.TargetBelow(FrequencyModel::kTotal)) return false;
    s = model.SymbolAmong<N>([&](std::uint32_t b) { return coder.TargetBelow(b); });
    coder.Commit(model.Size(s), model.Low(s));
    // The bound tests need no lookup table: a rescale only halves the counts.
    model.UpdateCounts(s);
    return true;
}

ZV_PAIR_STEP bool PairDecoder::DecodeRun(Coder& coder, FrequencyModel& model, int& run,
                                         int& runClass) {
    int s;
    if (!DecodeSymbol<PairModel::kRunSymbols>(coder, model, s)) return false;
    // The run's class follows from the symbol alone: 1, 2, 2, 3, 3, 4, 4.
    runClass = static_cast<int>((0x4433221u >> (4 * s)) & 0xFu);
    std::uint32_t v;
    switch (s) {
        case 4:
            if (!coder.Uniform(2, v)) return false;
            run = 5 + static_cast<int>(v);
            return true;
        case 5:
            if (!coder.Uniform(3, v)) return false;
            run = 9 + static_cast<int>(v);
            return true;
        case 6: {
            if (!coder.Uniform(5, v)) return false;
            if (v >= 17) {
                run = static_cast<int>(v);
                return true;
            }
            int k = static_cast<int>(v) + 5;
            std::uint32_t w;
            if (!coder.Uniform(k, w)) return false;
            run = (1 << k) + static_cast<int>(w);
            return true;
        }
        default:
            run = s + 1;
            return true;
    }
}

ZV_PAIR_STEP const RingNode* PairDecoder::DecodeRingNode(Coder& coder, const PairModel& model,
                                                         const SmallTotal& total) {
    if (static_cast<int>(total.total) <= 0) return nullptr;
    // Mostly a few dozen: the coders' tabled reciprocal instead of the divide.
    coder.SetTotalBy(total.total,
                     [&](std::uint32_t r, std::uint32_t) { return DivideBy(r, total); });
    if (!coder.TargetBelow(total.total)) return nullptr;
    std::uint32_t lt;
    const RingNode* node =
        model.RingNodeAt([&](std::uint32_t b) { return coder.TargetBelow(b); }, lt);
    if (node == nullptr) return nullptr;
    coder.Commit(node->weight, lt);
    return node;
}

// The entry at position s, confirming entries up to it; the list never
// follows a link beyond its live entries.
ZV_PAIR_STEP bool PairDecoder::TakeListEntry(PairModel& m, int s, int& byte) {
    if (m.confirmed == 0) {
        if (m.listLength == 0 || !m.Confirm(-1)) return false;
    }
    int e;
    if (s == 0) {
        e = m.Unlink(-1, 0);
    } else {
        int link;
        if (s < m.confirmed) {
            link = m.front[s - 1];
        } else {
            link = m.front[m.confirmed - 1];
            while (m.confirmed < s) {
                if (m.listLength <= m.confirmed || !m.Confirm(link)) return false;
                link = m.slotNext[link];
            }
            if (m.listLength <= m.confirmed || !m.Confirm(link)) return false;
        }
        e = m.Unlink(link, s);
    }
    byte = m.slotByte[e];
    --m.confirmed;
    --m.listLength;
    return true;
}

ZV_PAIR_STEP bool PairDecoder::DecodeListByte(Coder& coder, PairModel& m, int& byte) {
    int s;
    if (!DecodeSymbol<PairModel::kPositionSymbols>(coder, m.positionModel, s)) return false;
    return TakeListEntry(m, s, byte);
}

ZV_PAIR_STEP bool PairDecoder::DecodeFullByte(Coder& coder, PairModel& m, int& byte) {
    m.Trim();
    FullByteModel& full = m.full;
    if (full.total <= 0) return false;
    std::uint32_t total = static_cast<std::uint32_t>(full.total);
    // The total is at most 10,240: the scale by the tabled reciprocal.
    coder.SetTotalBy(total,
                     [](std::uint32_t r, std::uint32_t t) { return DivideBySmallTotal(r, t); });
    if (!coder.TargetBelow(total)) return false;
    // One division for the target, then two short searches of the sums.
    std::uint32_t lt;
    byte = full.Find(coder.Target(), lt);
    coder.Commit(static_cast<std::uint32_t>(full.Frequency(byte)), lt);
    full.Coded(byte);
    return true;
}

ZV_PAIR_STEP bool PairDecoder::DecodePair(Coder& coder, PairModel& m, bool first, int& byte,
                                          int& run) {
    // The ring's total and its multiplier are looked up before the class is
    // known, so that these loads do not wait for the class's test, which
    // often misses.
    const SmallTotal ringTotal = PrepareSmallTotal(m.RingCodingTotal());
    coder.SetTotalOfBits(PairModel::kClassBits);
    std::uint32_t c0 = static_cast<std::uint32_t>(m.classCount[kRingClass]);
    std::uint32_t c1 = static_cast<std::uint32_t>(m.classCount[kListClass]);
    std::uint32_t c2 = static_cast<std::uint32_t>(m.classCount[kFullClass]);
    SourceClass cls;
    if (coder.TargetBelow(c0)) {
        cls = kRingClass;
        coder.Commit(c0, 0);
    } else if (coder.TargetBelow(c0 + c1)) {
        cls = kListClass;
        coder.Commit(c1, c0);
    } else if (coder.TargetBelow(c0 + c1 + c2)) {
        cls = kFullClass;
        coder.Commit(c2, c0 + c1);
    } else {
        return false;
    }
    m.classCount[cls] += PairModel::kNewPairClassWeight;

    int source = -1;  // the ring node of a ring-class byte
    FrequencyModel* runModel = &m.runModels[0];
    if (cls == kRingClass) {
        const RingNode* node = DecodeRingNode(coder, m, ringTotal);
        if (node == nullptr) return false;
        byte = node->byte;
        runModel = &m.runModels[node->runClass];
        source = static_cast<int>(node - m.ring);
    } else if (cls == kListClass) {
        if (!DecodeListByte(coder, m, byte)) return false;
    } else {
        if (!DecodeFullByte(coder, m, byte)) return false;
    }

    int c = m.AdvanceCurrent(cls);
    int runClass;
    if (!DecodeRun(coder, *runModel, run, runClass)) return false;
    m.FinishPairOfRunClass(c, source, runClass, byte, first);
    return true;
}

namespace {

// Writes run copies of a byte. Most runs are short: eight copies go out at
// once when the vector has room, the ones beyond the run being overwritten
// by the pairs that follow.
inline void FillRun(unsigned char* to, int byte, int run, int room) {
    if (run <= 8 && room >= 8) {
        std::uint64_t eight = 0x0101010101010101ull * static_cast<unsigned char>(byte);
        std::memcpy(to, &eight, 8);
    } else {
        std::memset(to, byte, static_cast<std::size_t>(run));
    }
}

}  // namespace

int PairDecoder::DecodeInto(unsigned char* l, int n, int& filled, bool& first,
                            std::uint32_t* counts, ChunkReader& reader) {
    // One copy of the coder's registers for the whole stretch of pairs.
    Coder coder = coder_;
    PairModel& model = model_;
    int status = 0;
    int at = filled;
    bool firstPair = first;
    while (at < n) {
        int byte = 0;
        int run = 0;
        bool ok = DecodePair(coder, model, firstPair, byte, run);
        if (reader.error() != 0) {
            status = reader.error();
            break;
        }
        if (!ok || run > n - at) {
            status = CODEC_ERR_DATA;
            break;
        }
        FillRun(l + at, byte, run, n - at);
        counts[byte] += static_cast<std::uint32_t>(run);
        at += run;
        if (firstPair) {
            firstPair = false;
        } else if (reader.suspendRequested()) {
            reader.ClearSuspendRequest();
            status = CODEC_SUSPENDED;
            break;
        }
    }
    filled = at;
    first = firstPair;
    coder_.low = coder.low;
    coder_.range = coder.range;
    coder_.scale = coder.scale;
    coder_.last = coder.last;
    return status;
}

bool PairDecoder::Decode(bool first, int& byte, int& run) {
    Coder coder = coder_;
    bool ok = DecodePair(coder, model_, first, byte, run);
    coder_.low = coder.low;
    coder_.range = coder.range;
    coder_.scale = coder.scale;
    coder_.last = coder.last;
    return ok;
}

}  // namespace zv
