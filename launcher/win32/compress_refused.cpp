// The launcher never compresses. Its codec component's Write slots are the
// only way to Compress, so here Compress refuses, and the encoder (the
// forward transform with its suffix sort, the symbol encoder) stays out of
// the launcher executables. This file goes into the launcher executables
// only; the codec library keeps the real Compress for pkv and the tests.
#include "codec/codec.h"

namespace zv {

int Compress(CodecRead, void*, CodecWrite, void*, int) {
    return CODEC_ERR_SETTING;
}

}  // namespace zv
