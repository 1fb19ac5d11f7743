// ByteReaderObject: bounds-checked reads of the serialisation encodings.
#include "components/byte_reader.h"

#include <cstring>
#include <new>

namespace zv {

// Keeps the pointer without copying, so the data must stay alive while it is read. Null data
// counts as size 0, whatever the caller passed.
HResult ZV_STDCALL ByteReaderObject::Attach(const void* data, std::uint32_t size) {
    data_ = static_cast<const std::uint8_t*>(data);
    size_ = data_ != nullptr ? size : 0;
    position_ = 0;
    return S_OK;
}

HResult ZV_STDCALL ByteReaderObject::Detach() {
    data_ = nullptr;
    size_ = 0;
    position_ = 0;
    return S_OK;
}

std::uint32_t ZV_STDCALL ByteReaderObject::ReadObject(Serializable& object) {
    return ReadObject(&object);
}

// The result is how far the object's Read moved position_, so 0 can also mean that it succeeded
// without consuming anything. A failed Read leaves the position where it stopped.
std::uint32_t ZV_STDCALL ByteReaderObject::ReadObject(Serializable* object) {
    if (object == nullptr) return 0;
    const std::uint32_t start = position_;
    if (object->Read(this) != S_OK) return 0;
    return position_ - start;
}

int ByteReaderObject::Parse(const void* data, std::uint32_t size, Serializable* object) {
    if (data == nullptr) return 0;
    Detach();
    Attach(data, size);
    return ReadObject(object) != 0 ? 1 : 0;
}

std::uint32_t ZV_STDCALL ByteReaderObject::ReadU8(std::uint8_t* value) {
    if (value == nullptr || Remaining() < 1) return 0;
    *value = data_[position_];
    position_ += 1;
    return 1;
}

std::uint32_t ZV_STDCALL ByteReaderObject::ReadU16(std::uint16_t* value) {
    if (value == nullptr || Remaining() < 2) return 0;
    // High byte first: 01 02 gives 258.
    const std::uint8_t* p = data_ + position_;
    *value = static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    position_ += 2;
    return 2;
}

std::uint32_t ZV_STDCALL ByteReaderObject::ReadU32(std::uint32_t* value) {
    if (value == nullptr || Remaining() < 4) return 0;
    // Each byte is widened before its shift; as a promoted int, a first byte of 0x80 or more would
    // not fit after shifting by 24.
    const std::uint8_t* p = data_ + position_;
    *value = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
             (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    position_ += 4;
    return 4;
}

// Looks at a string field whose length takes `prefix` bytes (1, or 2 with the high byte first)
// without moving the position. The outputs are set only on success: with prefix 2, 00 03 gives
// length 3 and total 5.
bool ByteReaderObject::PeekString(std::uint32_t prefix, const std::uint8_t** bytes,
                                  std::uint32_t* length, std::uint32_t* total) const {
    if (Remaining() < prefix) return false;
    const std::uint8_t* p = data_ + position_;
    const std::uint32_t n = prefix == 1 ? p[0] : (std::uint32_t{p[0]} << 8) | p[1];
    // The test above keeps this subtraction from wrapping.
    if (Remaining() - prefix < n) return false;
    *bytes = p + prefix;
    *length = n;
    *total = prefix + n;
    return true;
}

std::uint32_t ByteReaderObject::ReadText(std::uint32_t prefix, RefString* text) {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    std::uint32_t total = 0;
    if (text == nullptr || !PeekString(prefix, &bytes, &length, &total)) return 0;
    // The text ends at its first zero byte, whatever the length said.
    const void* nul = std::memchr(bytes, 0, length);
    const auto chars =
        nul != nullptr ? static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - bytes)
                       : length;
    text->AssignChars(static_cast<int>(chars), reinterpret_cast<const char*>(bytes));
    // Moves past the whole field even when a zero byte cut the text short: 05 'a' 'b' 00 'c' 'd'
    // assigns 2 characters and advances 6.
    position_ += total;
    return total;
}

// On success the caller owns the copy, made with new[]; on failure *text is null and the position
// stays put. Unlike ReadText, it copies all the bytes, zeros inside the text included. An empty
// string still returns its prefix size, so 0 always means failure.
std::uint32_t ByteReaderObject::ReadTextCopy(std::uint32_t prefix, char** text) {
    if (text == nullptr) return 0;
    *text = nullptr;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    std::uint32_t total = 0;
    if (!PeekString(prefix, &bytes, &length, &total)) return 0;
    char* copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr) return 0;
    if (length > 0) std::memcpy(copy, bytes, length);
    copy[length] = '\0';
    *text = copy;
    position_ += total;
    return total;
}

std::uint32_t ZV_STDCALL ByteReaderObject::ReadString(RefString* text) {
    return ReadText(1, text);
}

std::uint32_t ZV_STDCALL ByteReaderObject::ReadStringCopy(char** text) {
    return ReadTextCopy(1, text);
}

std::uint32_t ZV_STDCALL ByteReaderObject::ReadLongString(RefString* text) {
    return ReadText(2, text);
}

std::uint32_t ZV_STDCALL ByteReaderObject::ReadLongStringCopy(char** text) {
    return ReadTextCopy(2, text);
}

std::uint32_t ZV_STDCALL ByteReaderObject::ReadBytes(void* destination, std::uint32_t count) {
    if (count == 0 || destination == nullptr || Remaining() < count) return 0;
    std::memcpy(destination, data_ + position_, count);
    position_ += count;
    return count;
}

// True once fewer than 4 bytes are left: with size 10, position 6 gives false and position 7 true.
// Sizes below 4 are tested first because size_ - 4 would wrap.
bool ZV_STDCALL ByteReaderObject::IsAtEnd() {
    return size_ < 4 || size_ - 4 < position_;
}

HResult ZV_STDCALL ByteReaderObject::SetPosition(std::uint32_t offset) {
    // The end itself is allowed; a larger offset leaves the position alone, still with S_OK.
    if (offset <= size_) position_ = offset;
    return S_OK;
}

HResult ZV_STDCALL ByteReaderObject::Skip(std::uint32_t count) {
    // Comparing with what is left, before adding, keeps a huge count from wrapping; too large a
    // skip stops at the end.
    position_ = count < Remaining() ? position_ + count : size_;
    return S_OK;
}

}  // namespace zv
