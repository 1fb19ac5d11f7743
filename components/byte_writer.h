// ByteWriter, the serialisation writer: big-endian integers, length-prefixed
// strings and raw bytes appended to a growing array in memory, and objects
// that write themselves (Serializable). ByteWriterObject is the component
// (aggregatable, on ComponentBase) that implements it; ByteReader reads every
// encoding back.
//
// Encodings: U8 one byte; U16 and U32 big-endian; a short string is one length
// byte and the bytes (at most 255); a long string a big-endian 16-bit length
// and the bytes (at most 65535). Texts end at their first zero byte; a null
// text is the empty text.
//
// Results: every write returns the bytes it added, or 0 when it added nothing
// because the array could not grow or the text is too long for its length
// field; the output is never reported longer than the array holding it.
// GetData stays valid until the next write, Reset or destruction.
#pragma once

#include <cstdint>

#include "components/growable_bytes.h"
#include "components/serializable.h"
#include "foundation/component_base.h"
#include "foundation/unknown.h"

namespace zv {

struct ByteWriter : IUnknown {
    // [3] Frees the array; position 0. S_OK.
    virtual HResult ZV_STDCALL Reset() = 0;
    // [4], [5] Calls object's Write with this writer: the bytes it added, or 0
    // when Write did not return S_OK (or object is null).
    virtual std::uint32_t ZV_STDCALL WriteObject(Serializable& object) = 0;
    virtual std::uint32_t ZV_STDCALL WriteObject(Serializable* object) = 0;
    // [6] .. [8] 1, 2, 4.
    virtual std::uint32_t ZV_STDCALL WriteU8(std::uint8_t value) = 0;
    virtual std::uint32_t ZV_STDCALL WriteU16(std::uint16_t value) = 0;
    virtual std::uint32_t ZV_STDCALL WriteU32(std::uint32_t value) = 0;
    // [9] Short string: length + 1; 0 for a text over 255 bytes.
    virtual std::uint32_t ZV_STDCALL WriteString(const char* text) = 0;
    // [10] One short string of the three texts one after another (each length
    // taken modulo 65536): summed length + 1; 0 when the sum is over 255.
    virtual std::uint32_t ZV_STDCALL WriteString3(const char* first, const char* second,
                                                  const char* third) = 0;
    // [11] Long string: length + 2; 0 for a text over 65535 bytes.
    virtual std::uint32_t ZV_STDCALL WriteLongString(const char* text) = 0;
    // [12] The count bytes; with null bytes, count zero bytes. count.
    virtual std::uint32_t ZV_STDCALL WriteBytes(const void* bytes, std::uint32_t count) = 0;
    // [13], [14] Overwrite 2 / 4 bytes big-endian at offset, position kept: 2 /
    // 4 when those bytes lie inside the array, else 0 and nothing written.
    virtual std::uint32_t ZV_STDCALL PatchU16(std::uint32_t offset, std::uint16_t value) = 0;
    virtual std::uint32_t ZV_STDCALL PatchU32(std::uint32_t offset, std::uint32_t value) = 0;
    // [15] The first byte of the output (null before the first write).
    virtual std::uint8_t* ZV_STDCALL GetData() = 0;
    // [16], [17] The output length, which is the position.
    virtual std::uint32_t ZV_STDCALL GetLength() = 0;
    virtual std::uint32_t ZV_STDCALL GetPosition() = 0;
};

// The writer component. Create it with new (count 0) and AddRef it, or keep it
// in a scope as ScopedComponent<ByteWriterObject>.
class ByteWriterObject : public Component<ByteWriter, IID_ByteWriter> {
  public:
    ByteWriterObject() = default;

    HResult ZV_STDCALL Reset() override;
    std::uint32_t ZV_STDCALL WriteObject(Serializable& object) override;
    std::uint32_t ZV_STDCALL WriteObject(Serializable* object) override;
    std::uint32_t ZV_STDCALL WriteU8(std::uint8_t value) override;
    std::uint32_t ZV_STDCALL WriteU16(std::uint16_t value) override;
    std::uint32_t ZV_STDCALL WriteU32(std::uint32_t value) override;
    std::uint32_t ZV_STDCALL WriteString(const char* text) override;
    std::uint32_t ZV_STDCALL WriteString3(const char* first, const char* second,
                                          const char* third) override;
    std::uint32_t ZV_STDCALL WriteLongString(const char* text) override;
    std::uint32_t ZV_STDCALL WriteBytes(const void* bytes, std::uint32_t count) override;
    std::uint32_t ZV_STDCALL PatchU16(std::uint32_t offset, std::uint16_t value) override;
    std::uint32_t ZV_STDCALL PatchU32(std::uint32_t offset, std::uint32_t value) override;
    std::uint8_t* ZV_STDCALL GetData() override { return bytes_.Data(); }
    std::uint32_t ZV_STDCALL GetLength() override { return position_; }
    std::uint32_t ZV_STDCALL GetPosition() override { return position_; }

    // Reset, then WriteObject(object); returns what WriteObject returns.
    std::uint32_t SerializeObject(Serializable* object);

    std::uint32_t Capacity() const { return bytes_.Capacity(); }

  private:
    // Room for count bytes at the position (the position does not move), or
    // null when the array cannot grow that far.
    std::uint8_t* Reserve(std::uint32_t count);
    std::uint32_t Put(const std::uint8_t* bytes, std::uint32_t count);
    std::uint32_t Patch(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count);

    GrowableBytes bytes_;
    std::uint32_t position_ = 0;
};

}  // namespace zv
