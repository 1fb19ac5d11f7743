// Entry header layout: the POSIX ustar field positions, written in field order
// so that the zero byte after size and mtime lands on the next field's first
// byte and is overwritten there.
#include "archive/entry_header.h"

#include <cstring>

namespace zv {
namespace {

constexpr std::size_t kNameOffset = 0, kNameLength = 100;
constexpr std::size_t kModeOffset = 100;
constexpr std::size_t kUidOffset = 108;
constexpr std::size_t kGidOffset = 116;
constexpr std::size_t kSizeOffset = 124, kSizeDigits = 11;
constexpr std::size_t kMtimeOffset = 136;
constexpr std::size_t kChecksumOffset = 148, kChecksumLength = 8;
constexpr std::size_t kTypeflagOffset = 156;
constexpr std::size_t kMagicOffset = 257;
constexpr std::size_t kVersionOffset = 263;
constexpr std::size_t kDevMajorOffset = 329;
constexpr std::size_t kDevMinorOffset = 337;
constexpr std::size_t kPrefixOffset = 345, kPrefixLength = 155;

// A field filled to its last byte has no zero, so the search is bounded by the length and the
// whole field is then the text.
std::string FieldText(const unsigned char* field, std::size_t length) {
    const void* zero = std::memchr(field, 0, length);
    std::size_t n = zero ? static_cast<const unsigned char*>(zero) - field : length;
    return std::string(reinterpret_cast<const char*>(field), n);
}

// Zero-fills the field and copies at most maxLength bytes of text into it.
void WriteTextField(unsigned char* field, std::size_t fieldLength, const char* text,
                    std::size_t maxLength) {
    // Clearing the whole field first keeps the tail of a longer old prefix from surviving in
    // SetHeaderPrefix.
    std::memset(field, 0, fieldLength);
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > maxLength) n = maxLength;
    if (n) std::memcpy(field, text, n);
}

char TypeflagFor(EntryKind kind) {
    switch (kind) {
        case EntryKind::kDirectory:
            return '5';
        case EntryKind::kCharacterDevice:
            return '3';
        // kOther is recorded like a regular file.
        default:
            return '0';
    }
}

}  // namespace

// With 6 digits, 420 (octal 644) becomes three spaces, "644", a space and a zero byte.
void WriteOctalField(unsigned char* field, int digits, std::int64_t value) {
    // Unsigned, so that the shifts bring in zeros. A uid of -1 fills its six digits as "777777".
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = digits - 1; i >= 0; --i) {
        field[i] = static_cast<unsigned char>('0' + (bits & 7));
        bits >>= 3;
    }
    // Stops before the last digit, so that the value 0 still shows one "0".
    for (int i = 0; i < digits - 1 && field[i] == '0'; ++i) field[i] = ' ';
    field[digits] = ' ';
    field[digits + 1] = 0;
}

void BuildEntryHeader(unsigned char* header, const char* name, const char* prefix,
                      const EntryAttributes& attributes) {
    std::memset(header, 0, kEntryHeaderSize);
    WriteTextField(header + kNameOffset, kNameLength, name, kHeaderNameMax);
    WriteOctalField(header + kModeOffset, 6, attributes.mode);
    WriteOctalField(header + kUidOffset, 6, attributes.uid);
    WriteOctalField(header + kGidOffset, 6, attributes.gid);
    WriteOctalField(header + kSizeOffset, 11, attributes.size);
    WriteOctalField(header + kMtimeOffset, 11, attributes.mtime);
    // Also covers the zero byte that ends mtime, which lands on offset 148, the first byte of this
    // field.
    std::memset(header + kChecksumOffset, ' ', kChecksumLength);
    header[kTypeflagOffset] = static_cast<unsigned char>(TypeflagFor(attributes.kind));
    // The sixth byte is the literal's closing zero; the version after it is two characters without
    // one.
    std::memcpy(header + kMagicOffset, "ustar", 6);
    std::memcpy(header + kVersionOffset, "00", 2);
    WriteOctalField(header + kDevMajorOffset, 6, 0);
    WriteOctalField(header + kDevMinorOffset, 6, 0);
    WriteTextField(header + kPrefixOffset, kPrefixLength, prefix, kHeaderPrefixMax);
    // Must stay last, since the sum covers all the other fields.
    StoreHeaderChecksum(header);
}

void SetHeaderPrefix(unsigned char* header, const char* prefix) {
    WriteTextField(header + kPrefixOffset, kPrefixLength, prefix, kHeaderPrefixMax);
    StoreHeaderChecksum(header);
}

std::int32_t ComputeHeaderChecksum(const unsigned char* header) {
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < kEntryHeaderSize; ++i) {
        bool inChecksum = i >= kChecksumOffset && i < kChecksumOffset + kChecksumLength;
        // Bytes from 0x80 up count as negative: 0xE9 adds -23, not 233. The eight assumed spaces
        // add 256, so the result is the same before and after the checksum is stored.
        sum += inChecksum ? ' ' : static_cast<signed char>(header[i]);
    }
    return sum;
}

void StoreHeaderChecksum(unsigned char* header) {
    WriteOctalField(header + kChecksumOffset, 6, ComputeHeaderChecksum(header));
}

bool HeaderChecksumMatches(const unsigned char* header) {
    unsigned char expected[kChecksumLength];
    // Compares the formatted text, not the number: a field with the right value but leading zeros
    // in place of spaces does not match.
    WriteOctalField(expected, 6, ComputeHeaderChecksum(header));
    return std::memcmp(expected, header + kChecksumOffset, kChecksumLength) == 0;
}

std::string HeaderName(const unsigned char* header) {
    return FieldText(header + kNameOffset, kNameLength);
}

std::string HeaderPrefix(const unsigned char* header) {
    return FieldText(header + kPrefixOffset, kPrefixLength);
}

// The padding spaces fall out as non-digits, so "2000" after seven spaces gives 1024. A stored
// 37777777777 fills all 32 bits and comes back as -1.
std::int32_t HeaderSize(const unsigned char* header) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < kSizeDigits; ++i) {
        unsigned char c = header[kSizeOffset + i];
        if (c >= '0' && c <= '7') value = (value << 3) + (c - '0');
    }
    return static_cast<std::int32_t>(value);
}

bool IsDirectoryMarkerName(const char* name) {
    if (!name) return false;
    const char* marker = kDirectoryMarkerName;
    // A shorter name fails at its own closing zero, so the loop does not read past its end.
    for (; *marker; ++name, ++marker) {
        char c = *name;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *marker) return false;
    }
    // Refuses longer names such as "zvempty01".
    return *name == 0;
}

}  // namespace zv
