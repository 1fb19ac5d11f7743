// Decimal text of an integer without the printf family, for the code that
// travels in setup.exe (where the runtime's own formatter would be the
// largest part of the executable).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv {

// Room for any 64-bit value: a sign, 19 digits and the terminator.
inline constexpr std::size_t kDecimalTextSize = 21;

// Writes value in decimal ("-" before a negative one, no leading zeros) with
// a terminator into buffer and returns buffer.
const char* FormatDecimal(std::int64_t value, char (&buffer)[kDecimalTextSize]);

}  // namespace zv
