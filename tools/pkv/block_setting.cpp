#include "tools/pkv/payload_recode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codec/codec.h"

namespace zv::pkv {
namespace {

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

int ReadMemory(unsigned char* buffer, int count, void* context) {
    auto* reader = static_cast<MemoryReader*>(context);
    const std::size_t n =
        std::min(static_cast<std::size_t>(count), reader->size - reader->position);
    if (n) std::memcpy(buffer, reader->data + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

int AppendToVector(const unsigned char* buffer, int count, void* context) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), buffer, buffer + count);
    return count;
}

}  // namespace

bool ParseBlockSetting(const std::string& text, int* setting) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 128) return false;
    *setting = static_cast<int>(value);
    return true;
}

bool RecodePayload(const std::vector<std::uint8_t>& payload, int setting,
                   std::vector<std::uint8_t>* recoded, std::string* problem) {
    recoded->clear();
    MemoryReader reader{payload.data(), payload.size()};
    std::vector<std::uint8_t> plain;
    int stream = 0;
    while (reader.position < payload.size()) {
        ++stream;
        plain.clear();
        const std::size_t start = reader.position;
        const int decoded = Decompress(ReadMemory, &reader, AppendToVector, &plain);
        if (decoded == CODEC_SUSPENDED) CancelDecompress();
        if (decoded < 0 || reader.position == start) {
            *problem = "stream " + std::to_string(stream) + " of the payload does not decode" +
                       (decoded == CODEC_SUSPENDED ? " (cut short)" : "");
            return false;
        }
        MemoryReader again{plain.data(), plain.size()};
        const int encoded = Compress(ReadMemory, &again, AppendToVector, recoded, setting);
        if (encoded != 0) {
            *problem = "stream " + std::to_string(stream) +
                       " could not be encoded again: codec status " + std::to_string(encoded);
            return false;
        }
    }
    return true;
}

}  // namespace zv::pkv
