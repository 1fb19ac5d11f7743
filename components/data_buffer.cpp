// DataBufferObject: inline storage for small contents, exact-size blocks for
// larger ones, changes refused while shared.
#include "components/data_buffer.h"

#include <cstring>
#include <new>

namespace zv {

DataBufferObject::~DataBufferObject() {
    FreeOwnBlock();
}

// Leaves capacity_ alone, so each caller that goes on using the buffer sets it afterwards.
void DataBufferObject::FreeOwnBlock() {
    if (data_ != nullptr && data_ != inline_) delete[] data_;
    data_ = nullptr;
}

HResult ZV_STDCALL DataBufferObject::Get(std::uint8_t** data, std::uint32_t* size) {
    if (data != nullptr) *data = data_;
    if (size != nullptr) *size = size_;
    return S_OK;
}

HResult ZV_STDCALL DataBufferObject::Set(const void* bytes, std::uint32_t length) {
    if (IsShared()) return E_NOT_ALLOWED;
    if (bytes == nullptr && length > 0) return E_POINTER;
    // Inline storage is dropped first so that the choice between inline and block is made afresh
    // for the new length. A block that is large enough is kept, even for a short text.
    if (data_ == inline_) {
        data_ = nullptr;
        capacity_ = 0;
    } else if (data_ != nullptr && capacity_ < length) {
        FreeOwnBlock();
    }
    if (data_ == nullptr) {
        data_ = length > kInlineSize ? new (std::nothrow) std::uint8_t[length] : inline_;
        // For inline storage too this records the requested length, not 16.
        capacity_ = length;
    }
    if (data_ == nullptr) {
        capacity_ = 0;
        size_ = 0;
        return E_OUTOFMEMORY;
    }
    // memmove, because bytes may point into this buffer's own storage.
    if (length > 0) std::memmove(data_, bytes, length);
    size_ = length;
    return S_OK;
}

HResult ZV_STDCALL DataBufferObject::SetSize(std::uint32_t length) {
    if (IsShared()) return E_NOT_ALLOWED;
    // Growing from 5 to 12 stays in inline_, so nothing is copied or freed and only the capacity
    // rises. From 12 to 20 a block is allocated and filled before the old storage is let go, which
    // keeps the contents if the allocation fails.
    if (capacity_ < length) {
        std::uint8_t* larger =
            length > kInlineSize ? new (std::nothrow) std::uint8_t[length] : inline_;
        if (larger == nullptr) return E_OUTOFMEMORY;
        if (larger != data_ && size_ > 0) std::memcpy(larger, data_, size_);
        if (larger != data_) FreeOwnBlock();
        data_ = larger;
        capacity_ = length;
    }
    size_ = length;
    return S_OK;
}

DataBuffer* CreateDataBuffer() {
    return new (std::nothrow) DataBufferObject;
}

DataBuffer* CreateDataBufferWith(const void* bytes, std::uint32_t length) {
    DataBuffer* buffer = CreateDataBuffer();
    if (buffer == nullptr) return nullptr;
    // Set still works with this one reference, and on failure Release destroys the buffer. Null
    // bytes with a non-zero length also end in null.
    buffer->AddRef();
    if (Failed(buffer->Set(bytes, length))) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

}  // namespace zv
