#include "codec/symbol_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/stream_format.h"

namespace zv {

namespace {

// The effect of PairModel::ReleaseBeyondLimit, for a caller that already
// holds `link`, the entry at position 15: the release starts right after it
// instead of walking the list from its head again.
void ReleaseAfter(PairModel& m, int link) {
    int e = m.slotNext[link];
    for (int pos = PairModel::kListedLimit; pos < m.confirmed; ++pos) {
        const int b = m.slotByte[e];
        m.full.Include(b);
        m.byteState[b] = kFreeByte;
        e = m.slotNext[e];
    }
    m.confirmed = PairModel::kListedLimit;
}

#if defined(__SSE2__)
// The sums of the first `count` (0..16) lanes of the 16 sums at `sums`
// (aligned), lane by lane: the two halves under a mask, added.
inline __m128i LanesOfFirst(const std::uint16_t* sums, int count) {
    const std::uint16_t* mask = kLeadingLanes + 16 - count;
    const __m128i low = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(sums)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)));
    const __m128i high = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(sums + 8)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + 8)));
    return _mm_add_epi16(low, high);
}
#else
// The sum of the first `count` (0..16) of 16 consecutive 16-bit sums, four
// at a time under a mask: no loop whose length the byte decides. The lanes
// cannot carry into each other: every sum of the model stays below 2^15.
inline std::uint32_t SumOfFirst(const std::uint16_t* sums, int count) {
    const std::uint16_t* mask = kLeadingLanes + 16 - count;
    std::uint64_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint64_t word;
        std::uint64_t keep;
        std::memcpy(&word, sums + 4 * i, 8);
        std::memcpy(&keep, mask + 4 * i, 8);
        sum += word & keep;
    }
    return static_cast<std::uint32_t>((sum * 0x0001000100010001u) >> 48);
}
#endif

// FullByteModel::Below(b) (the same sum) from the model's group sums and
// the effective frequencies of b's group, without its loops. With SSE2 both
// stretches are summed in one vector (the lanes stay below 2^15).
inline std::uint32_t FullBelow(const FullByteModel& full, int b) {
    static_assert(FullByteModel::kGroupSize == 16 && FullByteModel::kGroups == 16,
                  "the sums are taken as 16 groups of 16 bytes");
    const int group = b >> FullByteModel::kGroupBits;
    const std::uint16_t* groupSums = full.tree + FullByteModel::kGroupSums;
    const std::uint16_t* bytes = full.tree + (group << FullByteModel::kGroupBits);
#if defined(__SSE2__)
    const __m128i lanes =
        _mm_add_epi16(LanesOfFirst(groupSums, group), LanesOfFirst(bytes, b & 15));
    __m128i sum = _mm_madd_epi16(lanes, _mm_set1_epi16(1));  // four 32-bit sums
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
#else
    if constexpr (std::endian::native != std::endian::little) return full.Below(b);
    return SumOfFirst(groupSums, group) + SumOfFirst(bytes, b & 15);
#endif
}

// Bit k set where p[k] differs from p[k + 1], k = 0..63 (reads p[0..64]).
inline std::uint64_t Differences(const unsigned char* p) {
    std::uint64_t bits = 0;
#if defined(__SSE2__)
    for (int h = 0; h < 4; ++h) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * h));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * h + 1));
        const auto equal =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, next)));
        bits |= static_cast<std::uint64_t>(~equal & 0xFFFFu) << (16 * h);
    }
#else
    for (int k = 0; k < 64; ++k) bits |= static_cast<std::uint64_t>(p[k] != p[k + 1]) << k;
#endif
    return bits;
}

// The ends of the runs of l[0..n-1] in order (l[n] is a sentinel unlike
// l[n-1], so the last run ends at n), from masks of the places where a byte
// differs from the next, 64 places at a time: a pair costs a few bit steps
// rather than a search of its run with a test per word.
class RunEnds {
  public:
    RunEnds(const unsigned char* l, int n) : l_(l), n_(n) { Fill(0); }

    // The end of the next run: the first place after it that holds another byte.
    int Next() {
        while (ends_ == 0) Fill(base_ + kWindow);
        const int k = std::countr_zero(ends_);
        ends_ &= ends_ - 1;
        return base_ + k + 1;
    }

  private:
    static constexpr int kWindow = 64;

    // The window from `base` on (base < n).
    void Fill(int base) {
        base_ = base;
        if (base + kWindow <= n_) {
            ends_ = Differences(l_ + base);
            return;
        }
        // The last window, from a copy, so that nothing after the sentinel
        // is read. The places after n - 1 are never asked for: the block's
        // last run ends at n.
        const int left = n_ + 1 - base;  // l[base..n], at most 64 bytes
        unsigned char tail[kWindow + 1] = {};
        std::memcpy(tail, l_ + base, static_cast<std::size_t>(left));
        ends_ = Differences(tail);
    }

    const unsigned char* l_;
    int n_;
    int base_ = 0;
    std::uint64_t ends_ = 0;
};

// How a run below 32 is coded, from a table instead of a chain of tests on
// the run: the run model's symbol, the width of the one extra value (0 for
// none) and what the run loses to give it, and the run's class.
struct ShortRunCode {
    std::uint8_t symbol;
    std::uint8_t bits;
    std::uint8_t offset;
    std::uint8_t runClass;
};

constexpr int kShortRuns = 32;

constexpr ShortRunCode ShortRunCodeOf(int run) {
    const auto runClass = static_cast<std::uint8_t>(RunClassOf(run));
    if (run <= 4) return {static_cast<std::uint8_t>(run - 1), 0, 0, runClass};
    if (run <= 8) return {4, 2, 5, runClass};
    if (run <= 16) return {5, 3, 9, runClass};
    return {6, 5, 0, runClass};
}

constexpr auto kShortRunCodes = [] {
    std::array<ShortRunCode, kShortRuns> table{};
    for (int run = 1; run < kShortRuns; ++run) table[run] = ShortRunCodeOf(run);
    return table;
}();

// The encoder's copies of the ring weights and of the front's bytes hear of
// each weight the model's steps change and of each byte they push.
struct EncoderCopies {
    RingWeights& weights;
    FrontBytes& front;
    void Weight(int k, std::uint8_t w) const { weights.Set(k, w); }
    void Pushed(int b) const { front.Push(b); }
};

// PairModel::Unlink, with the front's bytes closed up as the model's front is.
inline int UnlinkEntry(PairModel& m, FrontBytes& front, int link, int pos) {
    const int e = m.Unlink(link, pos);
    if (pos < PairModel::kListedLimit)
        front.CloseUp(pos, m.slotByte[m.front[PairModel::kListedLimit - 1]]);
    return e;
}

}  // namespace

namespace {

// SearchList, inlined into the pair coding.
[[gnu::always_inline]] inline int FindInList(PairModel& m, FrontBytes& front, int byte, int& link) {
    constexpr int kLimit = PairModel::kListedLimit;
    link = -1;
    // Confirmed entries hold listed bytes only: a free byte is not among
    // them, and the search over them has no side effects to keep.
    if (m.byteState[byte] == kListedByte) {
        const int seen = std::min(m.confirmed, kLimit);
        const int found = front.Find(byte, seen);
        if (found >= 0) {
            if (found > 0) link = m.front[found - 1];
            return found;
        }
        if (seen > 0) link = m.front[seen - 1];
        if (m.confirmed > kLimit) {
            ReleaseAfter(m, link);  // link is the entry at position 15
            return -1;
        }
    } else if (m.confirmed > 0 && m.confirmed < kLimit) {
        link = m.front[m.confirmed - 1];
    }
    if (m.confirmed < kLimit) {
        // Confirm further entries up to the first 16 live ones.
        int c = std::min(m.listLength, kLimit);
        int pos = m.confirmed;
        m.confirmed = c;
        while (pos < c) {
            int e = m.EntryAfter(link);
            int b = m.slotByte[e];
            if (m.byteState[b] == kFreeByte) {
                m.full.Exclude(b);
                m.byteState[b] = kListedByte;
                if (b == byte) {
                    m.confirmed = pos + 1;
                    return pos;
                }
                link = e;
                ++pos;
            } else {
                UnlinkEntry(m, front, link, pos);  // stale
                --m.listLength;
                if (m.listLength < c) {
                    c = m.listLength;
                    m.confirmed = c;
                }
            }
        }
    }
    if (m.confirmed > kLimit) m.ReleaseBeyondLimit();
    return -1;
}

}  // namespace

int SearchList(PairModel& m, int byte, int& link) {
    FrontBytes front;
    front.Load(m);
    return FindInList(m, front, byte, link);
}

[[gnu::always_inline]] inline void PairEncoder::EncodeSymbol(Coder& coder, FrequencyModel& model,
                                                             int s) {
    coder.EncodeOfBits(model.Size(s), model.Low(s), FrequencyModel::kTotalBits);
    model.UpdateCounts(s);  // an encoding model needs no lookup table
}

// Returns the run's class.
[[gnu::always_inline]] inline int PairEncoder::EncodeRun(Coder& coder, FrequencyModel& model,
                                                         int run) {
    if (run < kShortRuns) {
        const ShortRunCode code = kShortRunCodes[run];
        EncodeSymbol(coder, model, code.symbol);
        if (code.bits != 0)
            coder.EncodeUniform(static_cast<std::uint32_t>(run - code.offset), code.bits);
        return code.runClass;
    }
    // 2^k + w, k = 5..21: k - 5 in 5 bits, then w in k bits.
    const RunCode code = RunToCode(run);
    EncodeSymbol(coder, model, code.symbol);
    coder.EncodeUniform(code.first, code.firstBits);
    coder.EncodeUniform(code.second, code.secondBits);
    return RunClassOf(run);
}

// The pair coding proper, inlined into the block loop (a call per pair and
// its register saves were a visible part of the coding time).
[[gnu::always_inline]] inline void PairEncoder::EncodePair(Coder& coder, bool first, int byte,
                                                           int run) {
    PairModel& m = model_;
    // The class counts are read where each class codes with them (the list
    // search leaves them as they are): read at the start, they were kept on
    // the stack across the search for want of registers.
    const auto count = [&m](SourceClass cls) {
        return static_cast<std::uint32_t>(m.classCount[cls]);
    };
    constexpr int kBits = PairModel::kClassBits;

    // The run and the update follow in each class's own copy (ringed, or
    // not), so that the processor meets no second test of the class there.
    if (m.byteState[byte] == kRingedByte) {
        const int source = m.liveNode[byte];  // the byte's live ring node
        coder.EncodeOfBits(count(kRingClass), 0, kBits);
        m.classCount[kRingClass] += PairModel::kNewPairClassWeight;
        coder.EncodeSmallTotal(m.ring[source].weight, weights_.SumBetween(source, m.current),
                               m.RingCodingTotal());
        FrequencyModel& runModel = m.runModels[m.ring[source].runClass];
        const int c = m.AdvanceCurrent(kRingClass);
        const int runClass = EncodeRun(coder, runModel, run);
        m.FinishPairOfRunClass(c, source, runClass, byte, first, EncoderCopies{weights_, front_});
    } else {
        SourceClass cls;
        int link;
        int position = FindInList(m, front_, byte, link);
        if (position >= 0) {
            cls = kListClass;
            coder.EncodeOfBits(count(kListClass), count(kRingClass), kBits);
            m.classCount[cls] += PairModel::kNewPairClassWeight;
            EncodeSymbol(coder, m.positionModel, position);
            UnlinkEntry(m, front_, link, position);
            --m.confirmed;
            --m.listLength;
        } else {
            cls = kFullClass;
            coder.EncodeOfBits(count(kFullClass), count(kRingClass) + count(kListClass), kBits);
            m.classCount[cls] += PairModel::kNewPairClassWeight;
            FullByteModel& full = m.full;
            // The total is at most 10,240: the tabled reciprocal, not the divide.
            coder.EncodeSmallTotal(static_cast<std::uint32_t>(full.Frequency(byte)),
                                   FullBelow(full, byte), static_cast<std::uint32_t>(full.total));
            full.Coded(byte);
        }
        const int c = m.AdvanceCurrent(cls);
        const int runClass = EncodeRun(coder, m.runModels[0], run);
        m.FinishPairOfRunClass(c, -1, runClass, byte, first, EncoderCopies{weights_, front_});
    }
    coder.Drain();
}

void PairEncoder::Encode(bool first, int byte, int run) {
    Coder coder = coder_;
    EncodePair(coder, first, byte, run);
    coder_.TakeRegisters(coder);
}

int LongestRun(const unsigned char* l, int n) {
    int longest = 0;
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && l[j] == l[i]) ++j;
        longest = std::max(longest, j - i);
        i = j;
    }
    return longest;
}

int SymbolEncoder::EncodeBlock(unsigned char* l, int n) {
    std::unique_ptr<PairModel> model(new (std::nothrow) PairModel);
    if (!model) return CODEC_ERR_MEMORY;
    PairEncoder::Coder started(buffer_);
    started.Start();
    model->Reset();
    PairEncoder pairs(started, *model);
    // The pairs are coded with a copy of the coder whose address is never
    // stored anywhere, so that its registers can stay in processor
    // registers across the model's byte stores.
    PairEncoder::Coder coder = started;

    // The sentinel differs from the last byte, so the last run ends at n.
    l[n] = static_cast<unsigned char>(~l[n - 1]);
    bool first = true;
    RunEnds ends(l, n);
    for (int i = 0; i < n;) {
        const unsigned char b = l[i];
        const int j = ends.Next();
        if (j - i > kMaxCodedRun) return CODEC_ERR_DATA;
        pairs.EncodePair(coder, first, b, j - i);
        first = false;
        i = j;
    }
    // A failed write shows only here: the writer drops the bytes after it.
    coder.Flush();
    return writer_.error();
}

}  // namespace zv
