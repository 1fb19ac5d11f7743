// PointerArray: a growable array of untyped pointers with the growth rule the
// codec component's byte queues rely on. The array owns its slots, not what
// they point to.
#pragma once

#include <cstdint>

namespace zv {

class PointerArray {
  public:
    PointerArray() = default;
    ~PointerArray();
    PointerArray(const PointerArray&) = delete;
    PointerArray& operator=(const PointerArray&) = delete;

    // Sets the number of slots in use; growBy -1 keeps the stored grow-by
    // (0 means automatic: size / 8, clamped to 4..1024). Size 0 releases the
    // slots; a first allocation takes exactly newSize slots; growing past the
    // capacity adds grow-by slots, or goes to newSize when that is larger.
    // New slots are null. Returns false (array unchanged but for the stored
    // grow-by) when newSize is negative or the slots cannot be allocated.
    bool SetSize(std::int32_t newSize, std::int32_t growBy = -1);

    // Stores pointer at index (>= 0), growing the array to index + 1 first
    // when needed. False when it cannot grow.
    bool SetAtGrow(std::int32_t index, void* pointer);

    // Removes count slots from index on; later slots move down. Indexes
    // outside the array are clipped.
    void RemoveAt(std::int32_t index, std::int32_t count = 1);

    void* At(std::int32_t index) const { return data_[index]; }
    std::int32_t Size() const { return size_; }
    std::int32_t Capacity() const { return capacity_; }

  private:
    void** data_ = nullptr;
    std::int32_t size_ = 0;
    std::int32_t capacity_ = 0;
    std::int32_t growBy_ = 0;
};

}  // namespace zv
