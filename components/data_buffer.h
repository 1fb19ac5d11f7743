// DataBuffer, the reference-counted byte buffer that components hand to one
// another and to the setup engine library, and DataBufferObject, its one
// implementation (16 bytes of inline storage, a block of its own beyond that).
//
// The interface crosses module boundaries: the slot order below is binary
// (every slot ZV_STDCALL, the destructor only as the last slot), and its
// identifier is IID_DataBuffer.
//
// Ownership: a creator makes a buffer (count 0), AddRefs it, fills it and
// passes it on; a holder that keeps it AddRefs it. While more than one
// reference is held the buffer is shared and read-only: Set and SetSize answer
// E_NOT_ALLOWED and change nothing. The last Release destroys it. The data
// pointer stays valid until the next Set / SetSize or the destruction.
#pragma once

#include <cstdint>

#include "foundation/component_base.h"
#include "foundation/unknown.h"

namespace zv {

struct DataBuffer : IUnknown {
    // [3] S_OK; stores the data pointer (null for a new buffer) and the size
    // in the non-null out parameters.
    virtual HResult ZV_STDCALL Get(std::uint8_t** data, std::uint32_t* size) = 0;
    // [4] Replaces the contents with a copy of length bytes. S_OK,
    // E_NOT_ALLOWED (shared), E_OUTOFMEMORY (the buffer is then empty) or
    // E_POINTER (null bytes with a non-zero length).
    virtual HResult ZV_STDCALL Set(const void* bytes, std::uint32_t length) = 0;
    // [5] Makes the size length, keeping the contents that fit; bytes beyond
    // the old size are not cleared. S_OK, E_NOT_ALLOWED (shared) or
    // E_OUTOFMEMORY (nothing changed).
    virtual HResult ZV_STDCALL SetSize(std::uint32_t length) = 0;
    // [6] Bytes in use.
    virtual std::uint32_t ZV_STDCALL GetSize() = 0;
    // [7] The data pointer; null for a new buffer.
    virtual std::uint8_t* ZV_STDCALL GetBuffer() = 0;

  protected:
    // [8] Last slot; only the buffer's own Release destroys it.
    virtual ~DataBuffer() = default;
};

class DataBufferObject final : public SimpleComponent<DataBuffer, IID_DataBuffer> {
  public:
    static constexpr std::uint32_t kInlineSize = 16;

    DataBufferObject() = default;

    HResult ZV_STDCALL Get(std::uint8_t** data, std::uint32_t* size) override;
    HResult ZV_STDCALL Set(const void* bytes, std::uint32_t length) override;
    HResult ZV_STDCALL SetSize(std::uint32_t length) override;
    std::uint32_t ZV_STDCALL GetSize() override { return size_; }
    std::uint8_t* ZV_STDCALL GetBuffer() override { return data_; }

    // Bytes usable at the data pointer, and whether they are the inline ones.
    std::uint32_t Capacity() const { return capacity_; }
    bool UsesInlineStorage() const { return data_ == inline_; }

  private:
    ~DataBufferObject() override;
    void FreeOwnBlock();

    std::uint8_t* data_ = nullptr;  // null, inline_, or a block of our own
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    std::uint8_t inline_[kInlineSize] = {};
};

// A new, empty buffer with count 0 (the caller AddRefs it), or null when no
// memory is left.
DataBuffer* CreateDataBuffer();

// A new buffer holding a copy of length bytes, already AddRef'd once for the
// caller; null when no memory is left.
DataBuffer* CreateDataBufferWith(const void* bytes, std::uint32_t length);

}  // namespace zv
