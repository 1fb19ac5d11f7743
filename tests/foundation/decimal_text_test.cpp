// FormatDecimal: the decimal text of the extreme and the ordinary values.
#include "foundation/decimal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace zv {
namespace {

// Converts boundary values into a caller-supplied buffer of kDecimalTextSize bytes and compares
// the text.
TEST(DecimalTextTest, WritesEveryValueLikeTheCLibrary) {
    struct Case {
        std::int64_t value;
        const char* text;
    };
    // The minimum is the hard case: its magnitude does not fit in int64_t, so plain negation would
    // overflow. Its text needs 20 characters plus the terminator.
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {10, "10"},
        {-1, "-1"},
        {4294967295LL, "4294967295"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        char buffer[kDecimalTextSize];
        EXPECT_STREQ(FormatDecimal(c.value, buffer), c.text) << c.value;
    }
}

}  // namespace
}  // namespace zv
