// ByteWriterObject: the encodings, written whole or not at all.
#include "components/byte_writer.h"

#include <cstring>

namespace zv {
namespace {

constexpr std::uint32_t kShortStringMax = 255;
constexpr std::uint32_t kLongStringMax = 65535;

// size_t is kept so the callers can compare the true length with their limits before narrowing it
// to 32 bits.
std::size_t TextLength(const char* text) {
    return text != nullptr ? std::strlen(text) : 0;
}

}  // namespace

HResult ZV_STDCALL ByteWriterObject::Reset() {
    bytes_.Free();
    position_ = 0;
    return S_OK;
}

std::uint32_t ZV_STDCALL ByteWriterObject::WriteObject(Serializable& object) {
    return WriteObject(&object);
}

// Measures the object by how far position_ moved during its Write, so nested WriteObject calls are
// counted in the outer result. A failing Write yields 0, but position_ is not wound back: bytes it
// had already added stay in the output.
std::uint32_t ZV_STDCALL ByteWriterObject::WriteObject(Serializable* object) {
    if (object == nullptr) return 0;
    const std::uint32_t start = position_;
    if (object->Write(this) != S_OK) return 0;
    return position_ - start;
}

std::uint32_t ByteWriterObject::SerializeObject(Serializable* object) {
    Reset();
    return WriteObject(object);
}

// MakeRoom takes the index of the last byte needed, not a size: position 1020 and count 8 ask for
// index 1027. The sum is 64-bit so it cannot wrap, and the UINT32_MAX test keeps position_ + count
// representable once the caller advances. The returned pointer lasts only until the next growth,
// which replaces the block.
std::uint8_t* ByteWriterObject::Reserve(std::uint32_t count) {
    if (count == 0) return nullptr;
    const std::uint64_t last = std::uint64_t{position_} + count - 1;
    if (last >= UINT32_MAX || !bytes_.MakeRoom(static_cast<std::uint32_t>(last))) return nullptr;
    return bytes_.Data() + position_;
}

// position_ advances only after the copy, so a refused reservation leaves the output as it was.
std::uint32_t ByteWriterObject::Put(const std::uint8_t* bytes, std::uint32_t count) {
    std::uint8_t* at = Reserve(count);
    if (at == nullptr) return 0;
    std::memcpy(at, bytes, count);
    position_ += count;
    return count;
}

std::uint32_t ZV_STDCALL ByteWriterObject::WriteU8(std::uint8_t value) {
    return Put(&value, 1);
}

std::uint32_t ZV_STDCALL ByteWriterObject::WriteU16(std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value)};
    return Put(bytes, 2);
}

std::uint32_t ZV_STDCALL ByteWriterObject::WriteU32(std::uint32_t value) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return Put(bytes, 4);
}

std::uint32_t ZV_STDCALL ByteWriterObject::WriteString(const char* text) {
    // Tested on the full length, before WriteString3 reduces it modulo 65536: a text of 65541
    // bytes would otherwise pass there as one of 5.
    if (TextLength(text) > kShortStringMax) return 0;
    return WriteString3(text, nullptr, nullptr);
}

std::uint32_t ZV_STDCALL ByteWriterObject::WriteString3(const char* first, const char* second,
                                                        const char* third) {
    const char* texts[3] = {first, second, third};
    std::uint32_t lengths[3];
    std::uint32_t sum = 0;
    for (int i = 0; i < 3; ++i) {
        // Each length is at most 65535 after the modulo, so the sum of three cannot overflow 32
        // bits.
        lengths[i] = static_cast<std::uint32_t>(TextLength(texts[i]) % 65536);
        sum += lengths[i];
    }
    // A longer text cannot be told by its length byte; a reader would lose
    // its place in everything that follows.
    if (sum > kShortStringMax) return 0;
    // Length byte and texts are reserved together, so a string is never left half written. For
    // "ab", null and "c" the sum is 3: the bytes are 3, 'a', 'b', 'c' and the result is 4.
    std::uint8_t* at = Reserve(sum + 1);
    if (at == nullptr) return 0;
    *at++ = static_cast<std::uint8_t>(sum);
    for (int i = 0; i < 3; ++i) {
        // Also keeps a null text, whose length is 0, away from memcpy.
        if (lengths[i] == 0) continue;
        std::memcpy(at, texts[i], lengths[i]);
        at += lengths[i];
    }
    position_ += sum + 1;
    return sum + 1;
}

std::uint32_t ZV_STDCALL ByteWriterObject::WriteLongString(const char* text) {
    const std::size_t length = TextLength(text);
    if (length > kLongStringMax) return 0;
    const auto n = static_cast<std::uint32_t>(length);
    std::uint8_t* at = Reserve(n + 2);
    if (at == nullptr) return 0;
    // High byte first: a length of 300 is stored as 1, 44 and the call returns 302.
    at[0] = static_cast<std::uint8_t>(n >> 8);
    at[1] = static_cast<std::uint8_t>(n);
    if (n > 0) std::memcpy(at + 2, text, n);
    position_ += n + 2;
    return n + 2;
}

std::uint32_t ZV_STDCALL ByteWriterObject::WriteBytes(const void* bytes, std::uint32_t count) {
    if (count == 0) return 0;
    std::uint8_t* at = Reserve(count);
    if (at == nullptr) return 0;
    if (bytes != nullptr) {
        std::memcpy(at, bytes, count);
    } else {
        // A new block is not cleared when it is allocated, so the zeros have to be written.
        std::memset(at, 0, count);
    }
    position_ += count;
    return count;
}

std::uint32_t ByteWriterObject::Patch(std::uint32_t offset, const std::uint8_t* bytes,
                                      std::uint32_t count) {
    // The bound is the array's capacity, not position_, and it is tested on the last byte: with
    // capacity 1024, a 4-byte patch fits at offset 1020 but not at 1021. count must be at least 1;
    // the callers pass 2 or 4.
    if (!bytes_.Fits(std::uint64_t{offset} + count - 1)) return 0;
    std::memcpy(bytes_.Data() + offset, bytes, count);
    return count;
}

std::uint32_t ZV_STDCALL ByteWriterObject::PatchU16(std::uint32_t offset, std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value)};
    return Patch(offset, bytes, 2);
}

std::uint32_t ZV_STDCALL ByteWriterObject::PatchU32(std::uint32_t offset, std::uint32_t value) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return Patch(offset, bytes, 4);
}

}  // namespace zv
