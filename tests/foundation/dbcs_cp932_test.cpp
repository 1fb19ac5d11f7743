// The double-byte functions and the string operations built on them with the
// Japanese code page 932 (Shift-JIS), where 0x5C ('\\') occurs as the trail
// byte of double-byte characters such as 0x93 0x5C. Run under Wine with a
// Japanese locale; every test first checks that the code page really is 932.
#include <windows.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "foundation/dbcs.h"
#include "foundation/ref_string.h"
#include "foundation/string_map.h"

namespace zv {
namespace {

// Hiragana A (82 A0), the letter a, the kanji 93 5C whose trail byte is '\\',
// the letter b.
constexpr char kText[] =
    "\x82\xA0"
    "a"
    "\x93\x5C"
    "b";

class Cp932Test : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(GetACP(), 932u) << "the test needs the Japanese code page (LC_ALL=ja_JP.UTF-8)";
        ASSERT_NE(DbcsEnabled(), 0);
    }
};

TEST_F(Cp932Test, NextAndPrevStepWholeCharacters) {
    const char* p = kText;
    const int expected_steps[] = {2, 3, 5, 6};
    for (int step : expected_steps) {
        p = DbcsNext(p);
        EXPECT_EQ(p - kText, step);
    }
    EXPECT_EQ(DbcsNext(kText + 6), kText + 7);  // at the terminator: still advances

    EXPECT_EQ(DbcsPrev(kText, kText + 6), kText + 5);
    EXPECT_EQ(DbcsPrev(kText, kText + 5), kText + 3);
    EXPECT_EQ(DbcsPrev(kText, kText + 3), kText + 2);
    EXPECT_EQ(DbcsPrev(kText, kText + 2), kText);
}

TEST_F(Cp932Test, TrailBytesAreNeverFoundAsCharacters) {
    EXPECT_EQ(DbcsFindChar(kText, '\\'), nullptr);
    EXPECT_EQ(DbcsFindLastChar(kText, '\\'), nullptr);
    EXPECT_FALSE(DbcsIsByteChar(kText + 3, '\x93'));
    EXPECT_TRUE(DbcsIsByteChar(kText + 2, 'a'));

    const char path[] = "C:\\\x93\x5C\\\x93\x5C";  // C:\<kanji>\<kanji>
    EXPECT_EQ(DbcsFindChar(path, '\\'), path + 2);
    EXPECT_EQ(DbcsFindLastChar(path, '\\'), path + 5);

    const RefString s(path);
    EXPECT_EQ(s.Find('\\'), 2);
    EXPECT_EQ(s.FindLast('\\'), 5);
}

TEST_F(Cp932Test, FindStringMatchesOnlyOnCharacterBoundaries) {
    EXPECT_EQ(DbcsFindString(kText,
                             "\x5C"
                             "b"),
              nullptr);                                        // would start on a trail byte
    EXPECT_EQ(DbcsFindString("a\x93\x5C", "a\x93"), nullptr);  // would end inside a character
    EXPECT_EQ(DbcsFindString(kText, "a\x93\x5C"), kText + 2);
    EXPECT_EQ(DbcsFindString(kText, ""), kText);
    EXPECT_EQ(DbcsFindString("", ""), nullptr);
    EXPECT_EQ(RefString(kText).FindString("\x93\x5C"
                                          "b"),
              3);
}

TEST_F(Cp932Test, TrimsStepOverDoubleByteCharacters) {
    RefString end("\x93\x5C \t ");
    end.TrimEnd();
    EXPECT_STREQ(end.CStr(), "\x93\x5C");
    EXPECT_EQ(end.Length(), 2);

    RefString start("  \x82\xA0 ");
    start.TrimStart();
    EXPECT_STREQ(start.CStr(), "\x82\xA0 ");
    EXPECT_EQ(start.Length(), 3);
}

TEST_F(Cp932Test, ToUpperKeepsDoubleByteCharacters) {
    RefString s(
        "a\x93\x5C"
        "b");
    s.ToUpper();
    EXPECT_STREQ(s.CStr(),
                 "A\x93\x5C"
                 "B");
}

TEST_F(Cp932Test, MapHashSkipsTrailBytes) {
    // Characters 82A0, 'a', 935C: their first bytes -126, 97, -109 enter the hash.
    std::uint32_t h = 0;
    for (int first : {-126, 97, -109}) h = h * 33 + static_cast<std::uint32_t>(first);
    EXPECT_EQ(StringMap::HashKey(kText), h * 33 + 'b');

    StringMap map;
    map.ValueFor(kText) = "kana";
    RefString value;
    ASSERT_TRUE(map.Lookup(kText, value));
    EXPECT_STREQ(value.CStr(), "kana");
}

}  // namespace
}  // namespace zv
