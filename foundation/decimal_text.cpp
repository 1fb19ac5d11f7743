/*
 * Turns a signed 64-bit integer into decimal text by repeated subtraction. The table runs from the
 * highest power of ten down to 1, and the number of times a power fits into the remaining
 * magnitude is the digit at that place. The text goes into the caller's buffer, so calls share
 * nothing but the constant table.
 */
#include "foundation/decimal_text.h"

namespace zv {
namespace {

// Each digit comes from subtracting its power of ten, with no 64-bit
// division, which 32-bit code would take from a runtime helper.
constexpr std::uint64_t kPowersOfTen[] = {10000000000000000000ULL,
                                          1000000000000000000ULL,
                                          100000000000000000ULL,
                                          10000000000000000ULL,
                                          1000000000000000ULL,
                                          100000000000000ULL,
                                          10000000000000ULL,
                                          1000000000000ULL,
                                          100000000000ULL,
                                          10000000000ULL,
                                          1000000000ULL,
                                          100000000ULL,
                                          10000000ULL,
                                          1000000ULL,
                                          100000ULL,
                                          10000ULL,
                                          1000ULL,
                                          100ULL,
                                          10ULL,
                                          1ULL};

}  // namespace

// For -305 the sign is written first, the powers above 100 are skipped, then 100 fits three times,
// 10 not at all and 1 five times, giving "-305".
const char* FormatDecimal(std::int64_t value, char (&buffer)[kDecimalTextSize]) {
    // The magnitude in unsigned arithmetic, so that the smallest value has one.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::size_t length = 0;
    if (value < 0) buffer[length++] = '-';
    bool leading = true;
    for (const std::uint64_t power : kPowersOfTen) {
        char digit = '0';
        // Runs at most nine times: the previous power left a remainder below ten times this one,
        // and the largest magnitude, 2^63, is below the first power.
        while (magnitude >= power) {
            magnitude -= power;
            ++digit;
        }
        // The last power is exempt, so 0 still yields "0".
        if (leading && digit == '0' && power != 1) continue;
        leading = false;
        buffer[length++] = digit;
    }
    // The smallest value takes 20 characters, which puts the terminator at index 20, the buffer's
    // last place.
    buffer[length] = '\0';
    return buffer;
}

}  // namespace zv
