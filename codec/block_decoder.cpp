// The block decoder's steps around the pair decoding and the inverse
// transform: storage, start, resumption, release (once per block, so built
// for size in the launcher).
#include "codec/block_decoder.h"

#include <cstring>
#include <new>

#include "codec/codec.h"
#include "codec/pair_decoder.h"

namespace zv {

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
    int pairStatus = pairs.DecodeInto(l, n_, filled_, firstPair_, counts_, reader_);
    if (pairStatus == CODEC_SUSPENDED) return pairStatus;
    if (pairStatus != 0) return Fail(pairStatus);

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
