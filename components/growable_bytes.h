// GrowableBytes, the byte array behind ByteWriter: it grows in whole granules
// (1024 bytes unless told otherwise) and owns its block.
#pragma once

#include <cstdint>

namespace zv {

class GrowableBytes {
  public:
    static constexpr std::uint32_t kDefaultGranule = 1024;

    explicit GrowableBytes(std::uint32_t granule = kDefaultGranule)
        : granule_(granule != 0 ? granule : kDefaultGranule) {}
    GrowableBytes(const GrowableBytes&) = delete;
    GrowableBytes& operator=(const GrowableBytes&) = delete;
    ~GrowableBytes() { Free(); }

    // index is below the capacity.
    bool Fits(std::uint64_t index) const { return index < capacity_; }
    // Makes index fit: the capacity becomes granule * (index / granule + 1),
    // the contents are moved to the new block. False (nothing changed) when
    // the block cannot be had or would exceed 32 bits.
    bool MakeRoom(std::uint32_t index);
    // Copies count bytes to offset, growing as needed; nothing for a count of
    // 0. False (nothing changed) when the array cannot grow.
    bool WriteAt(std::uint32_t offset, const void* bytes, std::uint32_t count);
    // Frees the block; capacity 0.
    void Free();

    std::uint8_t* Data() const { return data_; }  // null until the first growth
    std::uint32_t Capacity() const { return capacity_; }
    std::uint32_t Granule() const { return granule_; }

  private:
    std::uint32_t capacity_ = 0;
    std::uint8_t* data_ = nullptr;
    std::uint32_t granule_;
};

}  // namespace zv
