// The inverse block transform: the successor table of the transformed
// vector, walked from the origin (many walks at once for large blocks).
#include "codec/block_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/codec.h"
#include "codec/prefetch.h"

namespace zv {

namespace {

// Successor table: within the rows that carry one byte value the origin row
// comes first, the others follow in row order. With kWithBytes each entry
// also carries its row's byte: successor << 8 | L[r] (n < 2^24).
template <bool kWithBytes>
void FillSuccessors(const unsigned char* l, std::uint32_t* start, int n, std::uint32_t origin,
                    std::uint32_t* s) {
    auto store = [&](std::uint32_t r) {
        const unsigned char c = l[r];
        s[r] = kWithBytes ? start[c]++ << 8 | c : start[c]++;
    };
    // Rows from..to-1. Runs of one byte value are common, and each of their
    // rows would wait for the count of the row before: eight rows that carry
    // one value take eight counts at once (on 64-bit processors; elsewhere
    // the launcher's size counts for more).
    auto range = [&](std::uint32_t from, std::uint32_t to) {
        std::uint32_t r = from;
        if constexpr (sizeof(void*) >= 8) {
            for (; r + 8 <= to; r += 8) {
                std::uint64_t word;
                std::memcpy(&word, l + r, 8);
                const std::uint32_t c = static_cast<std::uint32_t>(word & 0xFF);
                if (word != c * 0x0101010101010101ull) {
                    for (std::uint32_t k = r; k < r + 8; ++k) store(k);
                    continue;
                }
                const std::uint32_t at = start[c];
                start[c] = at + 8;
                for (std::uint32_t k = 0; k < 8; ++k) {
                    s[r + k] = kWithBytes ? (at + k) << 8 | c : at + k;
                }
            }
        }
        for (; r < to; ++r) store(r);
    };
    store(origin);
    range(0, origin);
    range(origin + 1, static_cast<std::uint32_t>(n));
}

// The walk through the successor table is one chain of dependent loads from
// a table larger than the caches. Many walks at once overlap their loads:
// walks start at chosen rows and each ends where it meets the start row of
// another, so together they pass every row once. Each walk writes its bytes
// in order into chunks taken from a pool (the vector L, no longer needed
// once the table holds its bytes); once the walks' order around the cycle is
// known, the chunks are copied into the block walk by walk. The table is only
// read, and every write goes to the end of one of a few hundred chunks.
//
// A chunk is kChunk bytes: kPayload bytes of the walk, then the number of
// the walk's next chunk. The links and the walks' last, partly filled chunks
// make the pool run short near the end: a walk that then needs a chunk
// keeps only its place, walks on counting its steps, and its rest is walked
// again from that place when the bytes go into the block (all such rests
// side by side). This keeps the storage to the table, L and the block.
//
// Start rows: in each byte value's bucket the rows at offsets 0, 2^shift,
// 2 * 2^shift, ... from the bucket's first row; in the origin's bucket
// counted from the origin instead, so that the origin is one of them. The
// successor of a row with byte c lies in the bucket of c, so "is a start
// row" is one mask test.
constexpr int kParallelWalkMin = 1 << 16;
// More walks keep more loads in flight, above all near the end, when only
// the longest walks are left.
constexpr int kTargetWalks = 512;  // about n / 2^shift, plus one per byte value
// At most n / 2^shift (< kTargetWalks + 1) walks plus one per byte value.
constexpr int kMaxWalks = kTargetWalks + 257;

// The walks are too many for the processor to look ahead through them all:
// the entry that a later walk needs next is requested early, far enough
// ahead to cover a load from memory when the caches are shared with other
// work (32 walks: about 10% faster than 16 on a busy machine, as fast
// otherwise).
constexpr int kPrefetchAhead = 32;

// 128-byte chunks: 64 lose more to the links, 256 to the last chunks.
constexpr std::uint32_t kChunk = 128;
constexpr std::uint32_t kPayload = kChunk - 4;
constexpr std::uint32_t kNotSpilled = ~0u;
// Every walk starts with a chunk: at most n / 2^8 + 256 walks (shift >= 8).
static_assert(kParallelWalkMin / kChunk >= kParallelWalkMin / 256 + 256);

// A walk in progress, or the rest of a spilled walk being walked again.
struct Walk {
    std::uint32_t row;  // the next row to pass
    std::uint32_t id;
    unsigned char* out;
    unsigned char* end;
};

class ParallelWalks {
  public:
    // entry[r] = (successor of r) << 8 | L[r]; pool: n bytes of scratch.
    ParallelWalks(const std::uint32_t* entry, unsigned char* pool, int n)
        : entry_(entry), pool_(pool), poolChunks_(static_cast<std::uint32_t>(n) / kChunk) {
        while ((n >> shift_) > kTargetWalks) ++shift_;
        mask_ = (1u << shift_) - 1;
    }

    // bucket[c] = first row of byte value c. False if the rows do not form
    // one cycle through the origin.
    bool Run(const std::uint32_t* counts, const std::uint32_t* bucket, int n, std::uint32_t origin,
             unsigned char* block);

  private:
    // Steps the walks side by side until each meets a start row. The rests
    // of spilled walks go through here too: their bytes go straight into
    // the block, and each is already spilled, so that reaching its end
    // takes no chunk.
    void Advance(Walk* walks, int count);

    const std::uint32_t* entry_;
    unsigned char* pool_;
    std::uint32_t poolChunks_;
    std::uint32_t nextChunk_ = 0;
    int shift_ = 8;
    std::uint32_t mask_ = 0;
    std::uint32_t base_[256];       // row from which start rows are counted
    std::uint32_t firstWalk_[256];  // number of the walk starting at base
    std::uint32_t firstChunk_[kMaxWalks];
    std::uint32_t steps_[kMaxWalks];  // in the chunks filled so far
    std::uint32_t spillRow_[kMaxWalks];
    std::uint32_t kept_[kMaxWalks];  // bytes in chunks, of a spilled walk
    std::uint32_t length_[kMaxWalks];
    std::uint32_t next_[kMaxWalks];
    alignas(16) unsigned char sink_[kPayload];  // the bytes of spilled walks
};

void ParallelWalks::Advance(Walk* walks, int count) {
    // Members in locals: the byte stores may alias anything in this object
    // as far as the compiler knows, and would make it load them again.
    const std::uint32_t* entry = entry_;
    unsigned char* pool = pool_;
    unsigned char* sink = sink_;
    const std::uint32_t* base = base_;
    const std::uint32_t mask = mask_;
    const int shift = shift_;
    const std::uint32_t poolChunks = poolChunks_;
    std::uint32_t nextChunk = nextChunk_;
    // kPrefetchAhead more, so that every walk requests a later entry without
    // a test: those beyond the walks still active name row 0 or the rows of
    // finished walks, which do no harm.
    for (int a = count; a < count + kPrefetchAhead; ++a) walks[a] = {0, 0, nullptr, nullptr};
    // Few steps a walk, so that many of them fit the processor's window of
    // pending loads: a finished walk gives its place to the last active one.
    Walk* end = walks + count;
    while (end != walks) {
        for (Walk* w = walks; w != end;) {
            PrefetchForRead(&entry[w[kPrefetchAhead].row]);
            const std::uint32_t e = entry[w->row];
            *w->out++ = static_cast<unsigned char>(e);
            w->row = e >> 8;
            if (w->out == w->end) [[unlikely]] {
                const std::uint32_t id = w->id;
                steps_[id] += kPayload;
                if (spillRow_[id] == kNotSpilled && nextChunk < poolChunks) {
                    const std::uint32_t chunk = nextChunk++;
                    std::memcpy(w->end, &chunk, 4);
                    w->out = pool + chunk * kChunk;
                } else {
                    if (spillRow_[id] == kNotSpilled) {
                        spillRow_[id] = w->row;
                        kept_[id] = steps_[id];
                    }
                    w->out = sink;
                }
                w->end = w->out + kPayload;
            }
            // Wraps below base: never 0 mod 2^shift.
            const std::uint32_t offset = w->row - base[e & 0xFF];
            if ((offset & mask) == 0) [[unlikely]] {
                const std::uint32_t id = w->id;
                length_[id] = steps_[id] + static_cast<std::uint32_t>(kPayload - (w->end - w->out));
                next_[id] = firstWalk_[e & 0xFF] + (offset >> shift);
                *w = *--end;
            } else {
                ++w;
            }
        }
    }
    nextChunk_ = nextChunk;
}

bool ParallelWalks::Run(const std::uint32_t* counts, const std::uint32_t* bucket, int n,
                        std::uint32_t origin, unsigned char* block) {
    int originByte = 255;
    while (bucket[originByte] > origin) --originByte;
    Walk walks[kMaxWalks + kPrefetchAhead];
    int count = 0;
    for (int c = 0; c < 256; ++c) {
        std::uint32_t phase = c == originByte ? (origin - bucket[c]) & mask_ : 0;
        base_[c] = bucket[c] + phase;
        firstWalk_[c] = static_cast<std::uint32_t>(count);
        for (std::uint32_t offset = phase; offset < counts[c]; offset += mask_ + 1) {
            const std::uint32_t chunk = nextChunk_++;
            unsigned char* at = pool_ + chunk * kChunk;
            walks[count] = {bucket[c] + offset, static_cast<std::uint32_t>(count), at,
                            at + kPayload};
            firstChunk_[count] = chunk;
            steps_[count] = 0;
            spillRow_[count] = kNotSpilled;
            ++count;
        }
    }
    const std::uint32_t originWalk =
        firstWalk_[originByte] + ((origin - base_[originByte]) >> shift_);
    Advance(walks, count);

    // Around the cycle from the origin's walk: each walk's chunks go in
    // place, and the rests of spilled walks are gathered to be walked again.
    int restCount = 0;
    std::uint32_t total = 0;
    std::uint32_t w = originWalk;
    for (int hop = 0; hop < count; ++hop) {
        const std::uint32_t size = length_[w];
        if (size > static_cast<std::uint32_t>(n) - total) return false;
        unsigned char* to = block + total;
        total += size;
        std::uint32_t left = spillRow_[w] == kNotSpilled ? size : kept_[w];
        for (std::uint32_t chunk = firstChunk_[w]; left > 0;) {
            const unsigned char* from = pool_ + chunk * kChunk;
            const std::uint32_t take = left < kPayload ? left : kPayload;
            std::memcpy(to, from, take);
            to += take;
            left -= take;
            if (left > 0) std::memcpy(&chunk, from + kPayload, 4);
        }
        if (to != block + total) walks[restCount++] = {spillRow_[w], w, to, block + total};
        const std::uint32_t after = next_[w];
        w = after;
        if (w == originWalk) break;
    }
    if (w != originWalk || total != static_cast<std::uint32_t>(n)) return false;
    Advance(walks, restCount);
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
    std::uint32_t bucket[256];
    std::memcpy(bucket, start, sizeof bucket);

    std::unique_ptr<std::uint32_t[]> successor(new (std::nothrow) std::uint32_t[n]);
    if (!successor) return CODEC_ERR_MEMORY;
    std::uint32_t* s = successor.get();
    // Below 2^24 rows, successor row and byte merged into one word: one
    // memory access per step.
    const bool withBytes = n < (1 << 24);
    if (withBytes) {
        FillSuccessors<true>(l, start, n, origin, s);
    } else {
        FillSuccessors<false>(l, start, n, origin, s);
    }
    if (withBytes && n >= kParallelWalkMin) {
        ParallelWalks walks(s, l, n);
        return walks.Run(counts, bucket, n, origin, block) ? 0 : CODEC_ERR_DATA;
    }
    std::uint32_t j = origin;
    for (int k = 0; k < n; ++k) {
        const std::uint32_t entry = s[j];
        block[k] = withBytes ? static_cast<unsigned char>(entry) : l[j];
        j = withBytes ? entry >> 8 : entry;
    }
    return j == origin ? 0 : CODEC_ERR_DATA;
}

}  // namespace zv
