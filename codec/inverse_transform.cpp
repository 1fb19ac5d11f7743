// The inverse block transform: the successor table of the transformed
// vector, walked from the origin (many walks at once for large blocks).
#include "codec/block_decoder.h"

#include <cstring>
#include <new>

#include "codec/codec.h"
#include "codec/prefetch.h"

namespace zv {

namespace {

// Successor table: within the rows that carry one byte value the origin row
// comes first, the others follow in row order. On a run of one byte each
// slot count waits for the one before; where code may grow (64-bit
// processors), the first half of the rows counts its slots up from the
// bucket starts and the second half down from the bucket ends, side by side,
// two chains that overlap. The launcher (32-bit) keeps the one chain, for
// 600 bytes less code.
constexpr bool kTwoChains = sizeof(void*) >= 8;

// Each slot is stored as it goes into the table: with kMerged the slot's row
// << 8 | the byte value (the counts step by 256), else the row alone.
template <bool kMerged>
void FillSuccessors(const unsigned char* l, const std::uint32_t* start, const std::uint32_t* counts,
                    int n, std::uint32_t origin, std::uint32_t* s) {
    const std::uint32_t rows = static_cast<std::uint32_t>(n);
    const unsigned char originByte = l[origin];
    constexpr std::uint32_t kStep = kMerged ? 256 : 1;
    std::uint32_t up[256];
    for (std::uint32_t c = 0; c < 256; ++c) up[c] = kMerged ? start[c] << 8 | c : start[c];
    auto forward = [&](std::uint32_t a) {
        std::uint32_t& slot = up[l[a]];
        s[a] = slot;
        slot += kStep;
    };
    if constexpr (!kTwoChains) {
        forward(origin);
        for (std::uint32_t r = 0; r < origin; ++r) forward(r);
        for (std::uint32_t r = origin + 1; r < rows; ++r) forward(r);
        (void)counts;
    } else {
        std::uint32_t down[256];
        for (std::uint32_t c = 0; c < 256; ++c) down[c] = up[c] + counts[c] * kStep;
        const std::uint32_t originSlot = up[originByte];
        up[originByte] += kStep;  // the origin's slot; it takes none in its half
        const std::uint32_t half = rows / 2;
        auto backward = [&](std::uint32_t b) {
            std::uint32_t& slot = down[l[b]];
            slot -= kStep;
            s[b] = slot;
        };
        // Two rows of a chain at once: the second's slot is the first's next
        // one when they carry the same byte, so that a run waits for the
        // count in memory only every other row.
        auto forward2 = [&](std::uint32_t a) {
            const unsigned char c0 = l[a], c1 = l[a + 1];
            const std::uint32_t v0 = up[c0];
            const std::uint32_t x1 = up[c1];
            const std::uint32_t v1 = c1 == c0 ? v0 + kStep : x1;
            s[a] = v0;
            s[a + 1] = v1;
            up[c0] = v0 + kStep;
            up[c1] = v1 + kStep;
        };
        auto backward2 = [&](std::uint32_t b) {
            const unsigned char c0 = l[b], c1 = l[b - 1];
            const std::uint32_t v0 = down[c0] - kStep;
            const std::uint32_t x1 = down[c1] - kStep;
            const std::uint32_t v1 = c1 == c0 ? v0 - kStep : x1;
            s[b] = v0;
            s[b - 1] = v1;
            down[c0] = v0;
            down[c1] = v1;
        };
        // Row a and row rows - 1 - a side by side, in two stretches around
        // the pair of rows that holds the origin, of which only the other
        // one counts.
        auto stretch = [&](std::uint32_t from, std::uint32_t to) {
            std::uint32_t a = from;
            for (; a + 1 < to; a += 2) {
                forward2(a);
                backward2(rows - 1 - a);
            }
            if (a < to) {
                forward(a);
                backward(rows - 1 - a);
            }
        };
        const std::uint32_t pair = origin < half ? origin : rows - 1 - origin;
        const std::uint32_t before = pair < half ? pair : half;
        stretch(0, before);
        if (pair < half) {
            if (origin < half) {
                backward(rows - 1 - pair);
            } else {
                forward(pair);
            }
        }
        stretch(pair + 1, half);
        if ((rows & 1) != 0 && half != origin) forward(half);
        s[origin] = originSlot;
    }
}

// The walk through the successor table is one chain of dependent loads from
// a table larger than the caches. Many walks at once overlap their loads:
// walks start at chosen rows and each ends where it meets the start row of
// another, so together they pass every row once. The walks go in rounds, one
// step each per round. On 64-bit processors they write their bytes into
// chunks of 64: at every 64th round each walk still going takes the next
// chunk of a pool, so that the chunk and the place in it follow from the
// round alone; once the walks' order around the cycle is known, the chunks
// are copied into the block, and the table is only read. The launcher's
// 32-bit build (1 KB less code) has each walk leave its number and step in
// the entry of every row it passes instead, and one pass over the table puts
// every byte in place.
//
// Start rows: every 2^shift-th row, from (origin mod 2^shift) on, so that
// the origin is one of them, "is a start row" is one mask test on the entry
// with no table to look up, and the walk from row r is number r >> shift.
constexpr bool kChunkedWalks = sizeof(void*) >= 8;
constexpr int kParallelWalkMin = 1 << 16;
// Left in the table, the walk number and the step share a word.
constexpr int kStepBits = 22;
constexpr std::uint32_t kStepMask = (1u << kStepBits) - 1;
constexpr int kParallelWalkLimit = kChunkedWalks ? (1 << 24) - 1 : 1 << kStepBits;
// More walks keep more loads in flight, above all near the end, when only
// the longest walks are left.
constexpr int kTargetWalks = 512;
// At most n / 2^shift (<= kTargetWalks) rounded up.
constexpr int kMaxWalks = kTargetWalks + 1;
static_assert(kMaxWalks <= 1 << (32 - kStepBits), "walk numbers fit beside the step");

// The walks are too many for the processor to look ahead through them all:
// the entry that a later walk needs next is requested early, far enough
// ahead to cover a load from the shared cache. With the short steps of the
// chunked walks 16 walks ahead beat 32 by 2-5% on a busy machine (12 to 24
// are about as fast as 16); the launcher's build, which has no prefetch,
// keeps 32: the compiler sets up the 32 walks beyond the array's end in a
// loop but unrolls 16 (about 600 bytes more code).
constexpr int kPrefetchAhead = kChunkedWalks ? 16 : 32;

constexpr int kChunkBits = 6;
constexpr std::uint32_t kChunk = 1u << kChunkBits;
// The pool: L's bytes (free once the table holds them), then the block's
// own. Each walk leaves at most one chunk part empty, so L and the first
// (kMaxWalks + 2) chunks of the block always suffice.
static_assert((kMaxWalks + 2) * kChunk <= kParallelWalkMin, "the block holds the spare chunks");
// After the walks the table holds the block's chunks, then the list of all
// chunks (at most n / kChunk + kMaxWalks) in block order.
constexpr std::uint32_t kListStart = (kMaxWalks + 2) * kChunk / 4;
static_assert(kListStart + kParallelWalkMin / kChunk + kMaxWalks <= kParallelWalkMin,
              "the table holds the moved chunks and the list");

struct Walk {
    std::uint32_t row;
    std::uint32_t tag;   // walk number (<< kStepBits | steps taken, left in the table)
    unsigned char* out;  // this round's chunk
};

// Chunk c of the pool (L's whole chunks, then the block's).
class ChunkPool {
  public:
    ChunkPool(unsigned char* l, unsigned char* block, int n)
        : l_(l), block_(block), inL_(static_cast<std::uint32_t>(n) >> kChunkBits) {}
    unsigned char* At(std::uint32_t c) const {
        return c < inL_ ? l_ + (c << kChunkBits) : block_ + ((c - inL_) << kChunkBits);
    }
    // After the walks: the chunks in the block move out of its way, to
    // `spare`.
    void MoveOut(std::uint32_t used, unsigned char* spare) {
        std::memcpy(spare, block_, used > inL_ ? (used - inL_) << kChunkBits : 0);
        block_ = spare;
    }

  private:
    unsigned char* l_;
    unsigned char* block_;
    std::uint32_t inL_;
};

// entry[r] = (successor of r) << 8 | L[r] on entry, clobbered on return; l
// is clobbered too (chunked walks). False if the rows do not form one cycle
// through the origin.
bool ParallelWalk(std::uint32_t* entry, unsigned char* l, int n, std::uint32_t origin,
                  unsigned char* block) {
    int shift = 8;
    while ((n >> shift) > kTargetWalks) ++shift;
    const std::uint32_t mask = (1u << shift) - 1;
    // The start row test looks at the successor's bits of the entry.
    const std::uint32_t originTag = origin << 8;
    const std::uint32_t maskTag = mask << 8;

    // kPrefetchAhead more, so that every walk requests a later entry without
    // a test: those beyond the walks still active name row 0 or the rows of
    // finished walks, which do no harm.
    Walk walks[kMaxWalks + kPrefetchAhead];
    const int tagShift = kChunkedWalks ? 0 : kStepBits;
    const std::uint32_t phase = origin & mask;
    const int count = static_cast<int>(((static_cast<std::uint32_t>(n) - 1 - phase) >> shift) + 1);
    for (int a = 0; a < count; ++a) {
        walks[a] = {phase + (static_cast<std::uint32_t>(a) << shift),
                    static_cast<std::uint32_t>(a) << tagShift, nullptr};
    }
    const std::uint32_t originWalk = origin >> shift;
    for (int a = count; a < count + kPrefetchAhead; ++a) walks[a] = {0, 0, nullptr};

    ChunkPool pool(l, block, n);
    std::uint32_t chunks = 0;
    std::uint32_t length[kMaxWalks];
    std::uint32_t next[kMaxWalks];
    // The places in the walk array that finished walks gave up, in order: the
    // array's every state can be replayed from them (chunked walks).
    std::uint16_t left[kMaxWalks];
    int finished = 0;
    // Few steps a walk, so that many of them fit the processor's window of
    // pending loads: a finished walk gives its place to the last active one.
    Walk* end = walks + count;
    for (std::uint32_t round = 0; end != walks; ++round) {
        const std::uint32_t place = round & (kChunk - 1);
        if (kChunkedWalks && place == 0) {
            for (Walk* w = walks; w != end; ++w) w->out = pool.At(chunks++);
        }
        // No walk before them requests the entries of the round's first
        // walks: requested in a row here, they are on their way sooner (the
        // launcher's build has no prefetch).
        if constexpr (kChunkedWalks) {
            for (Walk* w = walks; w != walks + kPrefetchAhead; ++w) {
                PrefetchForRead(&entry[w->row]);
            }
        }
        for (Walk* w = walks; w != end;) {
            PrefetchForRead(&entry[w[kPrefetchAhead].row]);
            const std::uint32_t e = entry[w->row];
            if constexpr (kChunkedWalks) {
                w->out[place] = static_cast<unsigned char>(e);
            } else {
                entry[w->row] = w->tag++;
            }
            w->row = e >> 8;
            if (((e ^ originTag) & maskTag) == 0) [[unlikely]] {
                const std::uint32_t id = w->tag >> tagShift;
                length[id] = kChunkedWalks ? round + 1 : w->tag & kStepMask;
                next[id] = w->row >> shift;
                if constexpr (kChunkedWalks)
                    left[finished++] = static_cast<std::uint16_t>(w - walks);
                *w = *--end;
            } else {
                ++w;
            }
        }
    }

    // Around the cycle from the origin's walk: where each walk's bytes begin.
    std::uint32_t position[kMaxWalks];
    std::uint32_t firstOf[kMaxWalks];  // place of the walk's first chunk in the list
    std::uint32_t total = 0;
    std::uint32_t listed = 0;
    std::uint32_t w = originWalk;
    for (int hop = 0; hop < count; ++hop) {
        position[w] = total;
        total += length[w];
        firstOf[w] = listed;
        listed += (length[w] + kChunk - 1) >> kChunkBits;
        w = next[w];
        if (w == originWalk) break;
    }
    if (w != originWalk || total != static_cast<std::uint32_t>(n)) return false;

    if constexpr (!kChunkedWalks) {
        for (int r = 0; r < n; ++r) {
            std::uint32_t e = entry[r];
            block[position[e >> kStepBits] + (e & kStepMask)] = l[r];
        }
        return true;
    }
    // The chunks in the block move to the table, which is no longer needed;
    // then the walk array is replayed (at each 64th round its walks took
    // chunks in array order) to list the chunks in block order, behind the
    // moved ones in the table, and the block is written front to back.
    pool.MoveOut(chunks, reinterpret_cast<unsigned char*>(entry));
    std::uint32_t* list = entry + kListStart;
    std::uint16_t order[kMaxWalks];
    for (int a = 0; a < count; ++a) order[a] = static_cast<std::uint16_t>(a);
    int active = count;
    int replayed = 0;
    std::uint32_t chunk = 0;
    for (std::uint32_t from = 0; active > 0; from += kChunk) {
        for (int a = 0; a < active; ++a) list[firstOf[order[a]]++] = chunk++;
        while (replayed < finished && length[order[left[replayed]]] <= from + kChunk) {
            order[left[replayed++]] = order[--active];
        }
    }
    // Whole chunks by a copy of fixed length, which needs no call.
    w = originWalk;
    std::uint32_t at = 0;
    unsigned char* to = block;
    for (int hop = 0; hop < count; ++hop) {
        unsigned char* const end = block + position[w] + length[w];
        for (; end - to >= static_cast<std::ptrdiff_t>(kChunk); to += kChunk) {
            std::memcpy(to, pool.At(list[at++]), kChunk);
        }
        if (to != end) {
            std::memcpy(to, pool.At(list[at++]), static_cast<std::size_t>(end - to));
            to = end;
        }
        w = next[w];
    }
    return true;
}

}  // namespace

int InverseTransform(unsigned char* l, const std::uint32_t* counts, int n, std::uint32_t origin,
                     unsigned char* block) {
    std::uint32_t start[256];
    std::uint32_t running = static_cast<std::uint32_t>(n);
    for (int c = 255; c >= 0; --c) {
        running -= counts[c];
        start[c] = running;
    }
    if (running != 0 || origin >= static_cast<std::uint32_t>(n)) return CODEC_ERR_DATA;

    std::unique_ptr<std::uint32_t[]> successor(new (std::nothrow) std::uint32_t[n]);
    if (!successor) return CODEC_ERR_MEMORY;
    std::uint32_t* s = successor.get();
    if (n < (1 << 24)) {
        // Successor row and byte merged into one word: one memory access per step.
        FillSuccessors<true>(l, start, counts, n, origin, s);
        if (n >= kParallelWalkMin && n <= kParallelWalkLimit) {
            return ParallelWalk(s, l, n, origin, block) ? 0 : CODEC_ERR_DATA;
        }
        std::uint32_t j = origin;
        for (int k = 0; k < n; ++k) {
            std::uint32_t entry = s[j];
            block[k] = static_cast<unsigned char>(entry);
            j = entry >> 8;
        }
        return j == origin ? 0 : CODEC_ERR_DATA;
    }
    FillSuccessors<false>(l, start, counts, n, origin, s);
    std::uint32_t j = origin;
    for (int k = 0; k < n; ++k) {
        block[k] = l[j];
        j = s[j];
    }
    return j == origin ? 0 : CODEC_ERR_DATA;
}

}  // namespace zv
