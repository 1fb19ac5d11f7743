// Memory-backed read and write callbacks for the codec tests, with hooks to
// shorten or fail single calls, and whole-buffer compress / decompress helpers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec.h"
#include "codec/compressor.h"
#include "codec/decompressor.h"

namespace zv::test {

using Bytes = std::vector<unsigned char>;

// Delivers `data` in order. `limit(call, asked)` may cap a delivery (return
// the count to deliver, at most what is left) or fail it (a negative value).
struct MemoryReader {
    MemoryReader() = default;
    explicit MemoryReader(Bytes bytes) : data(std::move(bytes)) {}

    Bytes data;
    std::size_t pos = 0;
    std::vector<int> asked;  // count of every call
    std::function<int(int call, int asked)> limit;

    static int Read(unsigned char* buffer, int count, void* context) {
        auto* self = static_cast<MemoryReader*>(context);
        int call = static_cast<int>(self->asked.size());
        self->asked.push_back(count);
        int left = static_cast<int>(
            std::min<std::size_t>(self->data.size() - self->pos, static_cast<std::size_t>(count)));
        int give = left;
        if (self->limit) {
            int cap = self->limit(call, count);
            if (cap < 0) return cap;
            give = std::min(give, cap);
        }
        if (give > 0)
            std::memcpy(buffer, self->data.data() + self->pos, static_cast<std::size_t>(give));
        self->pos += static_cast<std::size_t>(give);
        return give;
    }
};

// Collects everything written; `result(call, count)` may override what a
// call returns (after the bytes are kept).
struct MemoryWriter {
    Bytes data;
    std::vector<int> calls;  // count of every call
    std::function<int(int call, int count)> result;

    static int Write(const unsigned char* buffer, int count, void* context) {
        auto* self = static_cast<MemoryWriter*>(context);
        int call = static_cast<int>(self->calls.size());
        self->calls.push_back(count);
        self->data.insert(self->data.end(), buffer, buffer + count);
        return self->result ? self->result(call, count) : count;
    }
};

inline Bytes CompressBytes(const Bytes& plain, int p, int* status = nullptr) {
    MemoryReader reader(plain);
    MemoryWriter writer;
    Compressor compressor;
    int s = compressor.Run(MemoryReader::Read, &reader, MemoryWriter::Write, &writer, p);
    if (status) *status = s;
    return writer.data;
}

inline Bytes DecompressBytes(const Bytes& stream, int* status = nullptr) {
    MemoryReader reader(stream);
    MemoryWriter writer;
    Decompressor decompressor;
    int s = decompressor.Run(MemoryReader::Read, &reader, MemoryWriter::Write, &writer);
    if (status) *status = s;
    return writer.data;
}

inline Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Deterministic test data.
struct Lcg {
    std::uint32_t state;
    explicit Lcg(std::uint32_t seed) : state(seed) {}
    std::uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

inline Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
    Lcg rng(seed);
    Bytes b(n);
    for (auto& c : b) c = static_cast<unsigned char>(rng.Next());
    return b;
}

// Words and punctuation: text-like data with a skewed byte distribution.
inline Bytes TextBytes(std::size_t n, std::uint32_t seed) {
    static const char* const kWords[] = {
        "the ",       "codec ", "block ",   "sorts ", "every ",    "position ",  "by ",
        "its ",       "left ",  "context ", "and ",   "codes ",    "runs\n",     "of ",
        "bytes, ",    "while ", "ring ",    "list ",  "full ",     "model ",     "(static) ",
        "{ int ",     "x; }\n", "return ",  "0;\n\t", "#include ", "<vector>\n", "std::",
        "namespace ", "zv ",    "// ",      "pair "};
    Lcg rng(seed);
    Bytes b;
    b.reserve(n + 16);
    while (b.size() < n) {
        const char* w = kWords[rng.Next() % (sizeof kWords / sizeof kWords[0])];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

}  // namespace zv::test
