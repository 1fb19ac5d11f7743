// Symbol encoding of coded blocks, the mirror of the pair decoder: the
// transformed vector L is cut into maximal runs, each run is one (byte, run)
// pair, and each pair is coded with the pair model and the range encoder
// (BufferedRangeEncoder, through the SymbolEncoder's CarryBuffer); the bytes
// go out as coded chunks through the ChunkWriter.
//
// PairEncoder codes one pair (tests drive it pair by pair to hold its model
// against the decoder's); SymbolEncoder codes a whole block. Neither can
// express a run above kMaxCodedRun (4,194,303): the caller keeps such blocks
// away (see Compressor).
//
// The encoder runs the model's own steps; it passes its copies of the ring
// weights and of the list front's bytes to hear of each weight they change
// and each byte they push, and updates its frequency models without the
// decoding lookup table (FrequencyModel::UpdateCounts: an encoding model's
// table is left stale).
#pragma once

#include "codec/buffered_range_encoder.h"
#include "codec/chunk_writer.h"
#include "codec/frequency_model.h"
#include "codec/front_bytes.h"
#include "codec/pair_model.h"
#include "codec/ring_weights.h"

namespace zv {

// Searches the recency list for a byte that is not ringed, with exactly the
// side effects that the decoder's list and full classes have: confirms the
// entries before it (dropping stale ones) up to the first 16 live entries,
// and when it is not found there, releases confirmed entries beyond position
// 15. Returns its position (0..15) and the link before it, or -1.
int SearchList(PairModel& model, int byte, int& link);

class PairEncoder {
  public:
    using Coder = BufferedRangeEncoder;

    // `model` must not change but through this encoder from here on.
    PairEncoder(Coder& coder, PairModel& model) : coder_(coder), model_(model) {
        weights_.Load(model);
        front_.Load(model);
    }

    // Codes the pair (byte, run), 1 <= run <= kMaxCodedRun; `first` for the
    // block's first pair. Consecutive pairs must carry different bytes.
    // The coder's bytes are drained after the pair.
    void Encode(bool first, int byte, int run);

  private:
    friend class SymbolEncoder;  // codes its blocks through the inlined EncodePair
    // The steps of a pair work on a copy of the coder's registers (see
    // SymbolEncoder::EncodeBlock and Encode).
    void EncodePair(Coder& coder, bool first, int byte, int run);
    void EncodeSymbol(Coder& coder, FrequencyModel& model, int s);
    int EncodeRun(Coder& coder, FrequencyModel& model, int run);

    Coder& coder_;
    PairModel& model_;
    RingWeights weights_;
    FrontBytes front_;
};

class SymbolEncoder {
  public:
    explicit SymbolEncoder(ChunkWriter& writer) : buffer_(writer), writer_(writer) {}

    // Codes l[0..n-1] (n >= 1; l[n] is overwritten by a sentinel) as one
    // coded block: lead byte, pairs, flush, last chunk. Returns 0,
    // CODEC_ERR_MEMORY (pair model), or CODEC_ERR_DATA (a chunk write failed,
    // or a run above kMaxCodedRun).
    int EncodeBlock(unsigned char* l, int n);

  private:
    CarryBuffer buffer_;
    ChunkWriter& writer_;
};

// The longest run of one byte in l[0..n-1].
int LongestRun(const unsigned char* l, int n);

}  // namespace zv
