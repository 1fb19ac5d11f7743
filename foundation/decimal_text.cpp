#include "foundation/decimal_text.h"

namespace zv {

const char* FormatDecimal(std::int64_t value, char (&buffer)[kDecimalTextSize]) {
    // The magnitude in unsigned arithmetic, so that the smallest value has one.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char digits[kDecimalTextSize];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::size_t length = 0;
    if (value < 0) buffer[length++] = '-';
    while (count > 0) buffer[length++] = digits[--count];
    buffer[length] = '\0';
    return buffer;
}

}  // namespace zv
