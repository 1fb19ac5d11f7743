// Compress then decompress with a small block-size setting (1..3, picked by
// the first input byte) and compare: the round trip must give the input back
// exactly. The compressor's banner line is sent to /dev/null.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/codec.h"
#include "codec/compressor.h"
#include "codec/decompressor.h"

namespace {

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// Serves the plain bytes and the coded stream alike. Run is not told the size, so a return of 0 is
// what marks the end of the data.
int Read(unsigned char* buffer, int count, void* context) {
    auto* s = static_cast<Source*>(context);
    std::size_t left = s->size - s->pos;
    std::size_t give =
        static_cast<std::size_t>(count) < left ? static_cast<std::size_t>(count) : left;
    std::memcpy(buffer, s->data + s->pos, give);
    s->pos += give;
    return static_cast<int>(give);
}

int Append(const unsigned char* buffer, int count, void* context) {
    auto* v = static_cast<std::vector<std::uint8_t>*>(context);
    v->insert(v->end(), buffer, buffer + count);
    return count;
}

}  // namespace

// libFuzzer calls this once before the first input. Only stdout is redirected, so reports on
// stderr stay visible.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // A first byte of 7 gives 7 % 3 = 1 and so p = 2.
    int p = 1 + data[0] % 3;
    Source plain{data + 1, size - 1, 0};
    std::vector<std::uint8_t> stream;
    zv::Compressor compressor;
    if (compressor.Run(Read, &plain, Append, &stream, p) != 0) std::abort();

    Source coded{stream.data(), stream.size(), 0};
    std::vector<std::uint8_t> out;
    zv::Decompressor decompressor;
    int status = decompressor.Run(Read, &coded, Append, &out);
    // The decoder must also use up the whole stream; leftover bytes abort even if the output would
    // match.
    if (status < 0 || coded.pos != stream.size()) std::abort();
    // An input of one byte is an empty round trip; memcmp is skipped then because data() of an
    // empty vector may be null.
    if (out.size() != size - 1 || (size > 1 && std::memcmp(out.data(), data + 1, size - 1) != 0)) {
        std::abort();
    }
    return 0;
}
