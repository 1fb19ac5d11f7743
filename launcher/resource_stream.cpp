/*
 * Serves a block of memory piece by piece, calling the sink back from within each request. Read
 * and Seek share the cursor position_, which stays between 0 and size_. Init supplies the sink
 * before reading starts and Close lets it go; without a sink, Read and Seek still move the cursor
 * but nobody is told.
 */
#include "launcher/resource_stream.h"

#include "components/data_buffer.h"

namespace zv {

ResourceStream::ResourceStream(const std::uint8_t* data, std::uint32_t size, SetupShell* owner)
    : size_(size), owner_(owner), data_(data) {}

ResourceStream::~ResourceStream() {
    if (sink_ != nullptr) sink_->Release();
}

HResult ZV_STDCALL ResourceStream::QueryInterface(const Guid& iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualGuid(iid, IID_IUnknown) || IsEqualGuid(iid, IID_DataSource)) {
        *out = static_cast<DataSource*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t ZV_STDCALL ResourceStream::AddRef() {
    return static_cast<std::uint32_t>(AtomicIncrement(&references_));
}

std::uint32_t ZV_STDCALL ResourceStream::Release() {
    const CountWord count = AtomicDecrement(&references_);
    if (count > 0) return static_cast<std::uint32_t>(count);
    delete this;
    return 0;
}

HResult ZV_STDCALL ResourceStream::Init(std::uint32_t flags, DataSink* sink) {
    if ((flags & 1u) == 0) return E_NOT_ALLOWED;
    // The new sink is referenced before the old one is released, so calling Init again with the
    // same sink cannot drop its last reference.
    if (sink != nullptr) sink->AddRef();
    if (sink_ != nullptr) sink_->Release();
    sink_ = sink;
    if (sink_ != nullptr) sink_->InitDone(S_OK);
    return S_OK;
}

HResult ZV_STDCALL ResourceStream::Close() {
    if (DataSink* sink = sink_) {
        sink->CloseDone(S_OK);
        // Cleared before Release, which may destroy the sink, so that sink_ never points to a dead
        // object.
        sink_ = nullptr;
        sink->Release();
    }
    return S_OK;
}

HResult ZV_STDCALL ResourceStream::Read(std::uint32_t count) {
    const std::uint32_t left = size_ - position_;
    if (count > left) count = left;
    if (count == 0) {
        if (sink_ != nullptr) sink_->ReadDone(S_END_OF_DATA, nullptr);
        return S_END_OF_DATA;
    }
    DataBuffer* chunk = CreateDataBuffer();
    if (chunk == nullptr) return E_OUTOFMEMORY;
    chunk->AddRef();
    HResult status = chunk->Set(data_ + position_, count);
    if (Succeeded(status)) {
        // The cursor moves before the callback, so a Read made inside ReadDone continues with the
        // next bytes. If ReadDone fails, the bytes stay consumed.
        position_ += count;
        status = sink_ != nullptr ? sink_->ReadDone(S_OK, chunk) : S_OK;
    }
    chunk->Release();
    return status;
}

HResult ZV_STDCALL ResourceStream::Seek(std::int32_t offset, std::int32_t relative) {
    // The sum is signed and 64 bits wide: position 10 with offset -20 gives -10 and is refused,
    // where 32-bit unsigned arithmetic would wrap. A target equal to size_ is accepted, and the
    // next Read reports the end of the data.
    const std::int64_t target =
        (relative != 0 ? std::int64_t{position_} : 0) + std::int64_t{offset};
    const bool accepted = target >= 0 && target <= std::int64_t{size_};
    if (accepted) position_ = static_cast<std::uint32_t>(target);
    if (sink_ != nullptr) sink_->SeekDone(accepted ? S_OK : E_FAIL);
    return S_OK;
}

}  // namespace zv
