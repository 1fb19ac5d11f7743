// Arbitrary bytes into a Decompressor instance. The first input byte picks
// how the read callback hands out the rest: whole reads, payload pieces of
// 256 bytes or more as the codec component delivers them (suspension and
// resumption), or pieces shorter than a pair; its bit 2 has coded blocks
// decoded side by side on worker threads. Streams back to back are
// decoded on until the input ends or a call fails. Nothing may crash, leak
// or touch memory outside the decoder's tables.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/codec.h"
#include "codec/decompressor.h"

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
    std::uint8_t mode;
    std::uint32_t rng;
};

int Read(unsigned char* buffer, int count, void* context) {
    auto* in = static_cast<Input*>(context);
    std::size_t left = in->size - in->pos;
    std::size_t give =
        static_cast<std::size_t>(count) < left ? static_cast<std::size_t>(count) : left;
    if (count > 256 || (in->mode & 3) == 3) {
        in->rng = in->rng * 1664525u + 1013904223u;
        std::size_t piece = give;
        switch (in->mode & 3) {
            case 1:  // pieces of 256 bytes
                piece = 256;
                break;
            case 2:  // component-like: 256 up to the count
                piece = 256 + (in->rng >> 8) % static_cast<std::uint32_t>(count - 255);
                break;
            case 3:  // shorter than a pair, for every read above 4 bytes
                piece = count > 4 ? 1 + (in->rng >> 8) % 16 : give;
                break;
            default:
                break;
        }
        if (piece < give) give = piece;
    }
    std::memcpy(buffer, in->data + in->pos, give);
    in->pos += give;
    return static_cast<int>(give);
}

int Write(const unsigned char* buffer, int count, void* context) {
    auto* sum = static_cast<std::uint32_t*>(context);
    for (int i = 0; i < count; ++i) *sum = *sum * 31 + buffer[i];
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Input in{data + 1, size - 1, 0, data[0], data[0]};
    std::uint32_t sum = 0;
    zv::Decompressor decompressor;
    if (data[0] & 4) decompressor.SetWorkers(3);
    bool resumedAtEnd = false;
    for (int call = 0; call < 100000; ++call) {
        std::size_t before = in.pos;
        int status = decompressor.Run(Read, &in, Write, &sum);
        if (status == zv::CODEC_SUSPENDED) {
            // Suspended with the input used up: a truncated stream. Resume
            // once more without input, then drop it.
            if (in.pos == in.size) {
                if (resumedAtEnd) break;
                resumedAtEnd = true;
            }
            continue;
        }
        if (status < 0 || in.pos == in.size || in.pos == before) break;
    }
    decompressor.Cancel();
    return 0;
}
