// The double-byte functions on a single-byte system: plain byte stepping and
// searching (the native build, and Windows with a single-byte code page).
#include "foundation/dbcs.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// Pins down the double-byte functions where no double-byte code page is active: stepping moves one
// byte, and a byte that would be a trail byte elsewhere counts as a character of its own. The
// first test establishes that mode, on which the expected offsets of the others depend.
TEST(DbcsSingleByteTest, IsSingleByte) {
    EXPECT_EQ(DbcsEnabled(), 0);
}

TEST(DbcsSingleByteTest, StepsOneByteEvenAtTheTerminator) {
    const char text[] = "\x82\xA0z";
    EXPECT_EQ(DbcsNext(text), text + 1);
    // Offset 3 is the terminator, and the result is one past the array. A loop must therefore test
    // for the terminator before it steps.
    EXPECT_EQ(DbcsNext(text + 3), text + 4);
    EXPECT_EQ(DbcsPrev(text, text + 2), text + 1);
    EXPECT_EQ(DbcsNext(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(DbcsPrev(text, static_cast<const char*>(nullptr)), nullptr);
}

TEST(DbcsSingleByteTest, EveryByteIsACharacter) {
    const char text[] =
        "a\x93\x5C"
        "b";
    // The 5C after 93 is found here as a real backslash.
    EXPECT_TRUE(DbcsIsByteChar(text + 2, '\\'));
    EXPECT_FALSE(DbcsIsByteChar(text + 1, '\\'));
    EXPECT_FALSE(DbcsIsByteChar(nullptr, 'a'));
    EXPECT_EQ(DbcsFindChar(text, '\\'), text + 2);
    EXPECT_EQ(DbcsFindChar(text, '?'), nullptr);
    EXPECT_EQ(DbcsFindChar(static_cast<const char*>(nullptr), 'a'), nullptr);
    EXPECT_EQ(DbcsFindString(text,
                             "\x5C"
                             "b"),
              text + 2);
    EXPECT_EQ(DbcsFindString(text, "bb"), nullptr);
}

TEST(DbcsSingleByteTest, FindLastFindsTheLastSeparator) {
    const char path[] = "C:\\a\\b";
    EXPECT_EQ(DbcsFindLastChar(path, '\\'), path + 4);
    EXPECT_EQ(DbcsFindLastChar(path, '/'), nullptr);
}

}  // namespace
}  // namespace zv
