// ByteReader, the serialisation reader: reads ByteWriter's encodings back
// from a byte range the caller owns, and lets Serializable objects read
// themselves. ByteReaderObject is the component (on ComponentBase) that
// implements it; Parse lays it over a range and reads one object.
//
// Safety: no read ever touches a byte outside the attached range. A read that
// needs more bytes than remain after the position returns 0, leaves the
// position where it was and its out value unchanged (the *Copy reads store
// null). Every successful read returns at least 1 (but ReadBytes of 0 bytes),
// so a Serializable tells a truncated range by a result of 0.
//
// The range must stay valid and unchanged while attached; the reader never
// frees it.
#pragma once

#include <cstdint>

#include "components/serializable.h"
#include "foundation/component_base.h"
#include "foundation/ref_string.h"
#include "foundation/unknown.h"

namespace zv {

struct ByteReader : IUnknown {
    // [3] Takes the range (null data: an empty range); position 0. S_OK.
    virtual HResult ZV_STDCALL Attach(const void* data, std::uint32_t size) = 0;
    // [4] No range; size and position 0. S_OK.
    virtual HResult ZV_STDCALL Detach() = 0;
    // [5], [6] Calls object's Read with this reader: the bytes it consumed, or
    // 0 when Read did not return S_OK (or object is null).
    virtual std::uint32_t ZV_STDCALL ReadObject(Serializable& object) = 0;
    virtual std::uint32_t ZV_STDCALL ReadObject(Serializable* object) = 0;
    // [7] .. [9] 1, 2, 4 (big-endian), or 0.
    virtual std::uint32_t ZV_STDCALL ReadU8(std::uint8_t* value) = 0;
    virtual std::uint32_t ZV_STDCALL ReadU16(std::uint16_t* value) = 0;
    virtual std::uint32_t ZV_STDCALL ReadU32(std::uint32_t* value) = 0;
    // [10] Short string: length + 1. The text ends at its first zero byte,
    // but the whole length is consumed.
    virtual std::uint32_t ZV_STDCALL ReadString(RefString* text) = 0;
    // [11] Short string into a new zero-terminated array of length + 1 bytes
    // (free it with delete[]): length + 1.
    virtual std::uint32_t ZV_STDCALL ReadStringCopy(char** text) = 0;
    // [12], [13] Long string (16-bit big-endian length): length + 2.
    virtual std::uint32_t ZV_STDCALL ReadLongString(RefString* text) = 0;
    virtual std::uint32_t ZV_STDCALL ReadLongStringCopy(char** text) = 0;
    // [14] Copies count bytes: count.
    virtual std::uint32_t ZV_STDCALL ReadBytes(void* destination, std::uint32_t count) = 0;
    // [15] True when the range is shorter than 4 bytes or fewer than 4 bytes
    // remain after the position.
    virtual bool ZV_STDCALL IsAtEnd() = 0;
    // [16] Moves to offset unless it lies beyond the size. S_OK.
    virtual HResult ZV_STDCALL SetPosition(std::uint32_t offset) = 0;
    // [17] Moves on by count, at most to the size. S_OK.
    virtual HResult ZV_STDCALL Skip(std::uint32_t count) = 0;
    // [18] .. [20]
    virtual std::uint32_t ZV_STDCALL GetPosition() = 0;
    virtual const std::uint8_t* ZV_STDCALL GetData() = 0;
    virtual std::uint32_t ZV_STDCALL GetSize() = 0;
};

// The reader component. Create it with new (count 0) and AddRef it, or keep it
// in a scope as ScopedComponent<ByteReaderObject> (as a file-table parse does).
class ByteReaderObject : public Component<ByteReader, IID_ByteReader> {
  public:
    ByteReaderObject() = default;

    HResult ZV_STDCALL Attach(const void* data, std::uint32_t size) override;
    HResult ZV_STDCALL Detach() override;
    std::uint32_t ZV_STDCALL ReadObject(Serializable& object) override;
    std::uint32_t ZV_STDCALL ReadObject(Serializable* object) override;
    std::uint32_t ZV_STDCALL ReadU8(std::uint8_t* value) override;
    std::uint32_t ZV_STDCALL ReadU16(std::uint16_t* value) override;
    std::uint32_t ZV_STDCALL ReadU32(std::uint32_t* value) override;
    std::uint32_t ZV_STDCALL ReadString(RefString* text) override;
    std::uint32_t ZV_STDCALL ReadStringCopy(char** text) override;
    std::uint32_t ZV_STDCALL ReadLongString(RefString* text) override;
    std::uint32_t ZV_STDCALL ReadLongStringCopy(char** text) override;
    std::uint32_t ZV_STDCALL ReadBytes(void* destination, std::uint32_t count) override;
    bool ZV_STDCALL IsAtEnd() override;
    HResult ZV_STDCALL SetPosition(std::uint32_t offset) override;
    HResult ZV_STDCALL Skip(std::uint32_t count) override;
    std::uint32_t ZV_STDCALL GetPosition() override { return position_; }
    const std::uint8_t* ZV_STDCALL GetData() override { return data_; }
    std::uint32_t ZV_STDCALL GetSize() override { return size_; }

    // With null data 0; else Detach, take the range and read object: 1 when
    // ReadObject reports a non-zero number of bytes consumed, else 0.
    int Parse(const void* data, std::uint32_t size, Serializable* object);

  private:
    // Bytes left after the position.
    std::uint32_t Remaining() const { return size_ - position_; }
    // The length-prefixed text at the position: its bytes and length, and the
    // bytes the whole string takes. False when it runs past the end.
    bool PeekString(std::uint32_t prefix, const std::uint8_t** bytes, std::uint32_t* length,
                    std::uint32_t* total) const;
    std::uint32_t ReadText(std::uint32_t prefix, RefString* text);
    std::uint32_t ReadTextCopy(std::uint32_t prefix, char** text);

    const std::uint8_t* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t position_ = 0;
};

}  // namespace zv
