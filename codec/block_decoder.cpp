#include "codec/block_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/codec.h"
#include "codec/pair_decoder.h"

namespace zv {

namespace {

// Successor table: within the rows that carry one byte value the origin row
// comes first, the others follow in row order.
template <class Store>
void FillSuccessors(const unsigned char* l, std::uint32_t* start, int n, std::uint32_t origin,
                    Store store) {
    store(origin, start[l[origin]]++);
    for (std::uint32_t r = 0; r < origin; ++r) store(r, start[l[r]]++);
    for (std::uint32_t r = origin + 1; r < static_cast<std::uint32_t>(n); ++r) {
        store(r, start[l[r]]++);
    }
}

// The walk through the successor table is one chain of dependent loads from
// a table larger than the caches. Many walks at once overlap their loads:
// walks start at chosen rows and each ends where it meets the start row of
// another, so together they pass every row once. Each walk leaves in the
// entry of every row it passes its number and step; once the walks' order
// around the cycle is known, one sequential pass puts every byte in place.
//
// Start rows: the rows at offsets 0, 2^shift, 2 * 2^shift, ... within each
// byte value's bucket, plus the origin. A successor of a row with byte c
// lies in the bucket of c, so "is a start row" is one mask test.
constexpr int kParallelWalkMin = 1 << 16;
constexpr int kParallelWalkLimit = 1 << 22;  // steps and walk numbers share a word
constexpr int kStepBits = 22;
constexpr std::uint32_t kStepMask = (1u << kStepBits) - 1;
constexpr int kWalksPerRow = 256;  // about n / 2^shift
constexpr int kMaxWalks = kWalksPerRow + 256 + 1;

struct Walk {
    std::uint32_t row;
    std::uint32_t step;
    std::uint32_t id;
};

// entry[r] = (successor of r) << 8 | L[r] on entry, clobbered on return;
// bucket[c] = first row of byte value c. False if the rows do not form one
// cycle through the origin.
bool ParallelWalk(std::uint32_t* entry, const unsigned char* l, const std::uint32_t* counts,
                  const std::uint32_t* bucket, int n, std::uint32_t origin, unsigned char* block) {
    int shift = 8;
    while ((n >> shift) > kWalksPerRow) ++shift;
    const std::uint32_t mask = (1u << shift) - 1;

    Walk walks[kMaxWalks];
    std::uint32_t firstWalk[256];
    int count = 0;
    for (int c = 0; c < 256; ++c) {
        firstWalk[c] = static_cast<std::uint32_t>(count);
        for (std::uint32_t offset = 0; offset < counts[c]; offset += mask + 1) {
            walks[count] = {bucket[c] + offset, 0, static_cast<std::uint32_t>(count)};
            ++count;
        }
    }
    int originByte = 255;
    while (bucket[originByte] > origin) --originByte;
    std::uint32_t originWalk;
    if (((origin - bucket[originByte]) & mask) == 0) {
        originWalk = firstWalk[originByte] + ((origin - bucket[originByte]) >> shift);
    } else {
        originWalk = static_cast<std::uint32_t>(count);
        walks[count] = {origin, 0, originWalk};
        ++count;
    }

    std::uint32_t length[kMaxWalks];
    std::uint32_t next[kMaxWalks];
    int active = count;
    while (active > 0) {
        for (int a = 0; a < active;) {
            Walk& w = walks[a];
            std::uint32_t e = entry[w.row];
            entry[w.row] = (w.id << kStepBits) | w.step;
            ++w.step;
            w.row = e >> 8;
            unsigned c = e & 0xFF;
            std::uint32_t offset = w.row - bucket[c];
            if (w.row == origin || (offset & mask) == 0) {
                length[w.id] = w.step;
                next[w.id] = w.row == origin ? originWalk : firstWalk[c] + (offset >> shift);
                w = walks[--active];
            } else {
                ++a;
            }
        }
    }

    // Around the cycle from the origin's walk: where each walk's bytes begin.
    std::uint32_t position[kMaxWalks];
    std::uint32_t total = 0;
    std::uint32_t w = originWalk;
    for (int hop = 0; hop < count; ++hop) {
        position[w] = total;
        total += length[w];
        w = next[w];
        if (w == originWalk) break;
    }
    if (w != originWalk || total != static_cast<std::uint32_t>(n)) return false;

    for (int r = 0; r < n; ++r) {
        std::uint32_t e = entry[r];
        block[position[e >> kStepBits] + (e & kStepMask)] = l[r];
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
    std::uint32_t bucket[256];
    std::memcpy(bucket, start, sizeof bucket);

    std::unique_ptr<std::uint32_t[]> successor(new (std::nothrow) std::uint32_t[n]);
    if (!successor) return CODEC_ERR_MEMORY;
    std::uint32_t* s = successor.get();
    if (n < (1 << 24)) {
        // Successor row and byte merged into one word: one memory access per step.
        FillSuccessors(l, start, n, origin,
                       [&](std::uint32_t r, std::uint32_t next) { s[r] = (next << 8) | l[r]; });
        if (n >= kParallelWalkMin && n <= kParallelWalkLimit) {
            return ParallelWalk(s, l, counts, bucket, n, origin, block) ? 0 : CODEC_ERR_DATA;
        }
        std::uint32_t j = origin;
        for (int k = 0; k < n; ++k) {
            std::uint32_t entry = s[j];
            block[k] = static_cast<unsigned char>(entry);
            j = entry >> 8;
        }
        return j == origin ? 0 : CODEC_ERR_DATA;
    }
    FillSuccessors(l, start, n, origin, [&](std::uint32_t r, std::uint32_t next) { s[r] = next; });
    std::uint32_t j = origin;
    for (int k = 0; k < n; ++k) {
        block[k] = l[j];
        j = s[j];
    }
    return j == origin ? 0 : CODEC_ERR_DATA;
}

void BlockDecoder::Release() {
    model_.reset();
    vector_.reset();
}

int BlockDecoder::Begin(int n, std::uint32_t origin, unsigned char* block) {
    model_.reset(new (std::nothrow) PairModel);
    vector_.reset(new (std::nothrow) unsigned char[n]);
    if (!model_ || !vector_) return Fail(CODEC_ERR_MEMORY);
    block_ = block;
    n_ = n;
    origin_ = origin;
    filled_ = 0;
    firstPair_ = true;
    std::memset(counts_, 0, sizeof counts_);
    coder_.Start();
    model_->Reset();
    return DecodePairs();
}

int BlockDecoder::Continue() {
    reader_.ReadMissing();
    if (reader_.error() != 0) return Fail(reader_.error());
    return DecodePairs();
}

int BlockDecoder::DecodePairs() {
    PairDecoder pairs(coder_, *model_);
    unsigned char* l = vector_.get();
    while (filled_ < n_) {
        int byte = 0;
        int run = 0;
        bool ok = pairs.Decode(firstPair_, byte, run);
        if (reader_.error() != 0) return Fail(reader_.error());
        if (!ok || run > n_ - filled_) return Fail(CODEC_ERR_DATA);
        unsigned char* to = l + filled_;
        for (int k = 0; k < run; ++k) to[k] = static_cast<unsigned char>(byte);
        counts_[byte] += static_cast<std::uint32_t>(run);
        filled_ += run;
        if (firstPair_) {
            firstPair_ = false;
        } else if (reader_.suspendRequested()) {
            reader_.ClearSuspendRequest();
            return CODEC_SUSPENDED;
        }
    }

    int status = InverseTransform(l, counts_, n_, origin_, block_);
    vector_.reset();
    if (status != 0) return Fail(status);
    coder_.Finish();
    reader_.EndBlock();
    if (reader_.error() != 0) return Fail(reader_.error());
    Release();
    return 0;
}

}  // namespace zv
