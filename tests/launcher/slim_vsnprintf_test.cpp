// The launcher's own vsnprintf (win32/slim_runtime.cpp) keeps the C99 result
// over the system's _vsnprintf: the whole text's length, whatever fits
// written with its terminator.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Format(char* buffer, std::size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

struct Case {
    const char* name;
    std::size_t size;  // of the buffer given
    std::string text;  // formatted with "%s"
};

TEST(SlimVsnprintf, ReturnsTheWholeLengthAndWritesWhatFits) {
    const Case cases[] = {
        {"fits", 16, "abc-12"},
        {"one short of the terminator", 7, "1234567"},
        {"truncated", 8, "abcdef-1234"},
        {"beyond the first scratch block", 600, std::string(3000, 'x')},
        {"single byte buffer", 1, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer(c.size, '#');
        EXPECT_EQ(Format(buffer.data(), c.size, "%s", c.text.c_str()),
                  static_cast<int>(c.text.size()));
        const std::size_t kept = std::min(c.size - 1, c.text.size());
        EXPECT_EQ(std::strlen(buffer.c_str()), kept);
        EXPECT_EQ(std::string(buffer.c_str()), c.text.substr(0, kept));
    }
}

TEST(SlimVsnprintf, MeasuresWithoutABuffer) {
    EXPECT_EQ(Format(nullptr, 0, "%s-%d", "abc", 1234), 8);
    EXPECT_EQ(Format(nullptr, 0, "%s", std::string(5000, 'y').c_str()), 5000);
}

}  // namespace
