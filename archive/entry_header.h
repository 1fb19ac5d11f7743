// The 512-byte entry header of the entry stream: building one from a file's
// attributes (octal fields, checksum over signed bytes), reading back the
// fields extraction needs, and the directory marker name "zvempty0".
//
// All functions work on a caller-owned array of exactly kEntryHeaderSize
// bytes and never touch bytes outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv {

inline constexpr std::size_t kEntryHeaderSize = 512;
inline constexpr const char kDirectoryMarkerName[] = "zvempty0";
// The longest name and prefix a header holds (one byte of each field stays 0).
inline constexpr std::size_t kHeaderNameMax = 99;
inline constexpr std::size_t kHeaderPrefixMax = 154;

enum class EntryKind { kRegular, kDirectory, kCharacterDevice, kOther };

// What a header records of a file besides its name and directory.
struct EntryAttributes {
    std::uint16_t mode = 0;
    std::int16_t uid = 0;
    std::int16_t gid = 0;
    std::uint32_t size = 0;
    std::int64_t mtime = 0;  // seconds since 1970-01-01 00:00 UTC
    EntryKind kind = EntryKind::kRegular;
};

// Writes value as `digits` octal digits (its low 3*digits bits, so a negative
// number comes out in two's complement), leading zeros but the last digit as
// spaces, then a space and a zero byte: digits + 2 bytes in all.
void WriteOctalField(unsigned char* field, int digits, std::int64_t value);

// Fills all 512 bytes: name cut to 99 bytes, prefix (the entry's directory,
// "\" separated) cut to 154 bytes, the attributes, and the checksum. Names and
// prefixes longer than the fields are cut here; callers that must not lose
// them check the lengths first.
void BuildEntryHeader(unsigned char* header, const char* name, const char* prefix,
                      const EntryAttributes& attributes);

// Replaces the prefix field (zero-filled, at most 154 bytes) and stores the
// checksum again.
void SetHeaderPrefix(unsigned char* header, const char* prefix);

// Sum of all 512 bytes taken as signed 8-bit values, with the checksum field
// counted as eight spaces whatever it holds.
std::int32_t ComputeHeaderChecksum(const unsigned char* header);
void StoreHeaderChecksum(unsigned char* header);
// True when the checksum field holds the checksum of the header's bytes.
bool HeaderChecksumMatches(const unsigned char* header);

// The name and prefix as texts up to the first zero byte within their fields.
std::string HeaderName(const unsigned char* header);
std::string HeaderPrefix(const unsigned char* header);

// The size field: every octal digit of its 11 bytes shifts the value left by
// three bits and adds the digit; other bytes are skipped. The value is signed
// 32-bit; 0 or less means that no content follows.
std::int32_t HeaderSize(const unsigned char* header);

// "zvempty0" compared without regard to ASCII letter case.
bool IsDirectoryMarkerName(const char* name);

}  // namespace zv
