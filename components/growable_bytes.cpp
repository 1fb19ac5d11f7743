// GrowableBytes: granule-sized growth with the contents carried over.
#include "components/growable_bytes.h"

#include <cstring>
#include <new>

namespace zv {

bool GrowableBytes::MakeRoom(std::uint32_t index) {
    if (Fits(index)) return true;
    // With granule 1024, index 1023 gives 1024 and index 1024 gives 2048. The product is 64-bit
    // because the top indexes round up to 2^32, which the next test refuses.
    const std::uint64_t capacity = std::uint64_t{granule_} * (index / granule_ + 1);
    if (capacity > UINT32_MAX) return false;
    auto* block = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity)];
    if (block == nullptr) return false;
    // Copies the whole old capacity, since the array does not track how much of it is in use.
    if (data_ != nullptr) std::memcpy(block, data_, capacity_);
    delete[] data_;
    data_ = block;
    capacity_ = static_cast<std::uint32_t>(capacity);
    return true;
}

bool GrowableBytes::WriteAt(std::uint32_t offset, const void* bytes, std::uint32_t count) {
    if (count == 0) return true;
    const std::uint64_t last = std::uint64_t{offset} + count - 1;
    if (last > UINT32_MAX || !MakeRoom(static_cast<std::uint32_t>(last))) return false;
    // bytes must not point into this array if it has to grow, as MakeRoom frees the old block.
    std::memcpy(data_ + offset, bytes, count);
    return true;
}

void GrowableBytes::Free() {
    delete[] data_;
    data_ = nullptr;
    capacity_ = 0;
}

}  // namespace zv
