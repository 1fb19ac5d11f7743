// Little-endian field access for the PE writer. Reads are bounds-checked and
// report failure instead of touching bytes outside the span; writes go to
// offsets the caller has already made room for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zv::pe {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// True when [offset, offset + count) lies inside a buffer of `size` bytes;
// 64-bit arithmetic, so hostile 32-bit offsets cannot wrap.
inline bool InBounds(std::uint64_t size, std::uint64_t offset, std::uint64_t count) {
    return offset <= size && count <= size - offset;
}

inline bool ReadU16(ByteSpan bytes, std::uint64_t offset, std::uint16_t& value) {
    if (!InBounds(bytes.size(), offset, 2)) return false;
    value = static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    return true;
}

inline bool ReadU32(ByteSpan bytes, std::uint64_t offset, std::uint32_t& value) {
    if (!InBounds(bytes.size(), offset, 4)) return false;
    value = static_cast<std::uint32_t>(bytes[offset]) |
            (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
            (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
            (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
    return true;
}

inline void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Rounds up to a power-of-two alignment; 64-bit so the caller can test the
// result against 32-bit limits.
inline std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace zv::pe
