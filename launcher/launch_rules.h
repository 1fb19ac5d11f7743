// Small rules of the launch sequence kept apart from the window system so that
// they can be tested on their own: the temporary directory names, the product
// name taken from the manifest, the free-space arithmetic and the bounded
// formatting of the launcher's messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv::launch {

// Base name of the temporary directory and the number of names tried.
inline constexpr const char* kTempBaseName = "~zvsetup";
inline constexpr unsigned kTempNameAttempts = 1000;

// After attempt i failed, writes i in decimal over the last characters of name
// (as many as i has digits), so the name keeps its length: "~zvsetup" becomes
// "~zvsetu0" after attempt 0, "~zvset10" after attempt 10, "~zvse100" after
// attempt 100. A name shorter than the digits is left unchanged.
void NumberTempName(std::string& name, unsigned attempt);

// The display name from a manifest text: after the first "PRODUCT" (the whole
// text when there is none), up to the first line feed, then up to the first
// "|", without leading white space. Trailing blanks and a carriage return stay.
std::string ProductNameFromManifest(std::string_view manifest);

// Bytes the extraction needs: archive size + total + 1 MiB of margin. The sum
// saturates at 0xFFFFFFFF instead of wrapping, so a huge total can never look
// small enough to pass the free-space check.
std::uint32_t RequiredSpace(std::uint32_t archiveSize, std::uint32_t totalBytes);

// Free bytes of a drive from its cluster geometry, saturating at 0xFFFFFFFF.
// A geometry with a zero factor gives 0.
std::uint32_t FreeBytes(std::uint32_t freeClusters, std::uint32_t sectorsPerCluster,
                        std::uint32_t bytesPerSector);

// Formats a message of the string table into out[0..capacity-1]: the first
// "%s" becomes argument (an empty text when argument is null), "%%" becomes
// "%". The result is cut to fit and always zero-terminated, whatever the
// lengths of format and argument (a product name may be 16 KB long).
// capacity 0 writes nothing.
void FormatBounded(char* out, std::size_t capacity, const char* format, const char* argument);

}  // namespace zv::launch
