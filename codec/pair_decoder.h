// Decoding of one (byte, run) pair of a coded block from the range decoder
// with the pair model: the source class, the byte's identity within the class
// (ring walk, list position, full byte model), the run, then the model update.
//
// Decode returns false when the coded data are damaged in a way that would
// lead outside the model's tables (a target at or above its total, a uniform
// value beyond its width, a list position beyond the live entries, a ring
// walk beyond the ring); the block is then to be rejected with CODEC_ERR_DATA.
// Read failures are reported by the ChunkReader, not here.
#pragma once

#include <cstdint>

#include "codec/chunk_reader.h"
#include "codec/frequency_model.h"
#include "codec/pair_model.h"
#include "codec/range_decoder.h"
#include "codec/small_division.h"

namespace zv {

class PairDecoder {
  public:
    using Coder = RangeDecoder<ChunkReader>;

    PairDecoder(Coder& coder, PairModel& model) : coder_(coder), model_(model) {}

    // The next pair; `first` for the block's first pair.
    bool Decode(bool first, int& byte, int& run);

    // The pairs of a block, written out as runs into the transformed vector:
    // from l[filled] on until l[0..n-1] is full or, after a pair other than
    // the block's first, `reader` asks to suspend (its request is cleared).
    // Adds each run to counts[byte]; updates `filled` and `first` (true until
    // the block's first pair is done) as it goes. `reader` is the coder's
    // source. Returns 0 when the vector is full, CODEC_SUSPENDED,
    // CODEC_ERR_DATA (damaged data, or a run longer than the rest of the
    // vector), or the reader's error.
    int DecodeInto(unsigned char* l, int n, int& filled, bool& first, std::uint32_t* counts,
                   ChunkReader& reader);

  private:
    // The steps of one pair work on a copy of the coder's registers that
    // Decode takes and gives back, so that they stay in processor registers
    // instead of being reloaded after every store into the model; the model
    // is passed along for the same reason (the member would be reloaded).
    bool DecodePair(Coder& coder, PairModel& m, bool first, int& byte, int& run);
    template <int N>  // the model's number of symbols
    bool DecodeSymbol(Coder& coder, FrequencyModel& model, int& s);
    bool DecodeRun(Coder& coder, FrequencyModel& model, int& run, int& runClass);
    // Null on damaged data.
    const RingNode* DecodeRingNode(Coder& coder, const PairModel& m, const SmallTotal& total);
    bool DecodeListByte(Coder& coder, PairModel& m, int& byte);
    bool DecodeFullByte(Coder& coder, PairModel& m, int& byte);
    bool TakeListEntry(PairModel& m, int s, int& byte);

    Coder& coder_;
    PairModel& model_;
};

}  // namespace zv
