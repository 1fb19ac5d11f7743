// SetCompressWorkers with the compression that packing's workers run: a
// Compressor of the batch's own. Kept apart from the component so that only
// programs that set compress workers link the compressor this way.
#include <memory>
#include <new>

#include "codec/codec_component.h"
#include "codec/compressor.h"

namespace zv {
namespace {

int CompressWithOwnCompressor(CodecRead read, void* readContext, CodecWrite write,
                              void* writeContext, int p) {
    std::unique_ptr<Compressor> compressor(new (std::nothrow) Compressor);
    if (!compressor) return CODEC_ERR_MEMORY;
    return compressor->Run(read, readContext, write, writeContext, p);
}

}  // namespace

void SetCompressWorkers(int workers) {
    SetCompressWorkers(workers, CompressWithOwnCompressor);
}

}  // namespace zv
