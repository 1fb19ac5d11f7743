// PointerArray growth: exact first allocation, then steps of the grow-by.
#include "codec/pointer_array.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace zv {

// Keeps a heap block of pointer slots, of which the first size_ are in use and capacity_ are
// allocated. SetSize does all the allocating, and SetAtGrow relies on it before storing past the
// end. RemoveAt only closes the gap, so capacity stays for later growth.
PointerArray::~PointerArray() {
    delete[] data_;
}

bool PointerArray::SetSize(std::int32_t newSize, std::int32_t growBy) {
    if (growBy != -1) growBy_ = growBy;
    if (newSize < 0) return false;
    if (newSize == 0) {
        delete[] data_;
        data_ = nullptr;
        size_ = capacity_ = 0;
        return true;
    }
    if (data_ == nullptr) {
        data_ = new (std::nothrow) void*[static_cast<std::size_t>(newSize)]();
        if (data_ == nullptr) return false;
        size_ = capacity_ = newSize;
        return true;
    }
    if (newSize <= capacity_) {
        // Slots past size_ may still hold pointers from before a shrink or RemoveAt.
        if (newSize > size_) std::fill(data_ + size_, data_ + newSize, nullptr);
        size_ = newSize;
        return true;
    }
    std::int32_t step = growBy_;
    // With size and capacity 100, the step is 12, so asking for 101 slots allocates 112.
    if (step == 0) step = std::clamp(size_ / 8, 4, 1024);
    std::int32_t newCapacity = std::max(newSize, capacity_ + step);
    void** grown = new (std::nothrow) void*[static_cast<std::size_t>(newCapacity)]();
    // The old block is still in place here, so a failure loses nothing.
    if (grown == nullptr) return false;
    std::copy(data_, data_ + size_, grown);
    delete[] data_;
    data_ = grown;
    size_ = newSize;
    capacity_ = newCapacity;
    return true;
}

bool PointerArray::SetAtGrow(std::int32_t index, void* pointer) {
    if (index < 0) return false;
    if (index >= size_ && !SetSize(index + 1)) return false;
    data_[index] = pointer;
    return true;
}

void PointerArray::RemoveAt(std::int32_t index, std::int32_t count) {
    if (index < 0 || index >= size_ || count <= 0) return;
    // With size 10, index 8 and count 5, only 2 are removed.
    count = std::min(count, size_ - index);
    std::copy(data_ + index + count, data_ + size_, data_ + index);
    size_ -= count;
}

}  // namespace zv
