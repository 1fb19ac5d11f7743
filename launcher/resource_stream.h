// ResourceStream: a DataSource over bytes in memory (the launcher's locked
// ARCHIVE resource). It pushes every result to its DataSink before the call
// returns; Read hands out copies of the bytes as DataBuffer chunks.
//
// Ownership: the stream does not own the bytes (they must outlive it) and
// holds no reference on its owner; it holds one reference on its sink from
// Init until Close. Reference counted: a new stream has count 0, the creator
// adds the first reference; the last Release deletes it.
#pragma once

#include <cstdint>

#include "archive/interfaces.h"
#include "foundation/interlocked.h"

namespace zv {

class SetupShell;

class ResourceStream final : public DataSource {
  public:
    ResourceStream(const std::uint8_t* data, std::uint32_t size, SetupShell* owner);
    ResourceStream(const ResourceStream&) = delete;
    ResourceStream& operator=(const ResourceStream&) = delete;

    // IUnknown and IID_DataSource yield the stream (AddRef'd); anything else
    // null and E_NOINTERFACE; a null out pointer gives E_POINTER.
    HResult ZV_STDCALL QueryInterface(const Guid& iid, void** out) override;
    std::uint32_t ZV_STDCALL AddRef() override;
    std::uint32_t ZV_STDCALL Release() override;
    // E_NOT_ALLOWED when bit 0 of flags is clear; otherwise keeps the sink
    // (a reference when not null), calls its InitDone(S_OK) and returns S_OK.
    HResult ZV_STDCALL Init(std::uint32_t flags, DataSink* sink) override;
    HResult ZV_STDCALL Reserved1() override { return E_NOT_ALLOWED; }
    // Calls the sink's CloseDone(S_OK) and drops it; S_OK.
    HResult ZV_STDCALL Close() override;
    // Delivers min(count, bytes left) bytes through ReadDone(S_OK, chunk) and
    // returns ReadDone's result (S_OK without a sink); with nothing left,
    // ReadDone(S_END_OF_DATA, null) and S_END_OF_DATA. E_OUTOFMEMORY when no
    // chunk buffer can be made.
    HResult ZV_STDCALL Read(std::uint32_t count) override;
    HResult ZV_STDCALL Reserved2() override { return E_NOT_ALLOWED; }
    // Moves to offset (from the current position when relative is non-zero);
    // a target beyond the end keeps the position and reports E_FAIL through
    // SeekDone. Always returns S_OK.
    HResult ZV_STDCALL Seek(std::int32_t offset, std::int32_t relative) override;
    HResult ZV_STDCALL Reserved3() override { return E_NOT_ALLOWED; }

    std::uint32_t Position() const { return position_; }
    SetupShell* Owner() const { return owner_; }

  private:
    ~ResourceStream();

    CountWord references_ = 0;
    DataSink* sink_ = nullptr;
    std::uint32_t size_;
    std::uint32_t position_ = 0;
    SetupShell* owner_;  // no reference held
    const std::uint8_t* data_;
};

}  // namespace zv
