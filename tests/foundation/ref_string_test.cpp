// RefString: growth rule, sharing and copy on write, the shared empty buffer,
// substrings, searches, trims, direct writing and formatting.
#include "foundation/ref_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zv {
namespace {

// Covers a string class whose copies share one counted buffer until one of them changes. The tests
// compare CStr addresses to see whether a buffer is shared, reused or replaced, and read
// ShareCount and Capacity to check ownership and growth. Empty strings use a common buffer whose
// count stays at a fixed marker value. Later tests cover substrings, searches, trimming, direct
// writes between BeginWrite and EndWrite, and formatting.
TEST(RefStringTest, DefaultAndEmptyTextsShareTheUncountedEmptyBuffer) {
    RefString a;
    RefString b("");
    RefString c(nullptr);
    EXPECT_EQ(a.CStr(), b.CStr());
    EXPECT_EQ(a.CStr(), c.CStr());
    EXPECT_STREQ(a.CStr(), "");
    EXPECT_EQ(a.Length(), 0);
    EXPECT_EQ(a.Capacity(), 0);
    {
        RefString copies[5] = {a, a, b, c, RefString()};
        RefString assigned;
        assigned = a;
        assigned.Clear();
        (void)copies;
    }
    // Copies, assignments, Clear and destructors have all run on the empty buffer by now, and its
    // count must not have moved.
    EXPECT_EQ(a.ShareCount(), kEmptyRefStringCount);
}

TEST(RefStringTest, GrowthRuleForConstruction) {
    // The capacity is twice the length but at least 32, and from 2048 on it is the length plus 16.
    // So 17 gives 34, 2047 gives 4094, and 2048 drops to 2064.
    const struct {
        int length;
        int capacity;
    } cases[] = {{1, 32}, {16, 32}, {17, 34}, {2047, 4094}, {2048, 2064}, {5000, 5016}};
    for (const auto& c : cases) {
        const std::string text(static_cast<std::size_t>(c.length), 'x');
        RefString s(text.c_str());
        EXPECT_EQ(s.Length(), c.length);
        EXPECT_EQ(s.Capacity(), c.capacity) << "length " << c.length;
        EXPECT_EQ(s.ShareCount(), 1);
    }
}

TEST(RefStringTest, CopySharesAndLastHolderFrees) {
    RefString a("shared text");
    {
        RefString b(a);
        EXPECT_EQ(b.CStr(), a.CStr());
        EXPECT_EQ(a.ShareCount(), 2);
        RefString c;
        c = b;
        EXPECT_EQ(a.ShareCount(), 3);
    }
    // The end of the block released b and c, so the count falls from 3 to 1 and the text stays
    // with a.
    EXPECT_EQ(a.ShareCount(), 1);
}

TEST(RefStringTest, ChangingACopyLeavesTheOriginal) {
    // Each entry is one way to modify a string. They run on a copy that shares its buffer, so an
    // operation that forgot to separate first would show up in the original.
    const struct {
        const char* name;
        void (*change)(RefString&);
    } changes[] = {
        {"ToUpper", [](RefString& s) { s.ToUpper(); }},
        {"TrimStart", [](RefString& s) { s.TrimStart(); }},
        {"TrimEnd", [](RefString& s) { s.TrimEnd(); }},
        {"Append", [](RefString& s) { s.Append("more"); }},
        {"BeginWrite", [](RefString& s) { s.BeginWrite(10)[0] = 'X'; }},
        {"AssignChars", [](RefString& s) { s.AssignChars(2, "zz"); }},
        {"EndWrite", [](RefString& s) { s.EndWrite(1); }},
    };
    for (const auto& c : changes) {
        // Blanks at both ends and mixed case give the trims and ToUpper something to change. The
        // length is 2 + 5 + 1 + 4 + 2 = 14.
        RefString original("  mixed Case  ");
        RefString copy(original);
        c.change(copy);
        EXPECT_STREQ(original.CStr(), "  mixed Case  ") << c.name;
        EXPECT_EQ(original.Length(), 14) << c.name;
        EXPECT_NE(copy.CStr(), original.CStr()) << c.name;
        // The copy must also give up its share when it moves to a new buffer, or the old one would
        // never be freed.
        EXPECT_EQ(original.ShareCount(), 1) << c.name;
    }
}

TEST(RefStringTest, AssigningEmptyKeepsAnOwnBufferButDropsASharedOne) {
    RefString owned("a string of some length");
    const int capacity = owned.Capacity();
    owned = "";
    EXPECT_EQ(owned.Length(), 0);
    EXPECT_EQ(owned.Capacity(), capacity);
    EXPECT_EQ(owned.ShareCount(), 1);

    RefString shared("shared");
    RefString other(shared);
    // A shared buffer cannot be emptied in place, since the other holder still reads it, so this
    // string moves to the common empty buffer.
    other = "";
    EXPECT_EQ(other.ShareCount(), kEmptyRefStringCount);
    EXPECT_STREQ(shared.CStr(), "shared");
    EXPECT_EQ(shared.ShareCount(), 1);
}

TEST(RefStringTest, AssignmentReusesOrAllocatesExactly) {
    RefString s("a fairly long text to start with");
    const char* buffer = s.CStr();
    s = "short";
    EXPECT_EQ(s.CStr(), buffer);  // unshared and large enough
    EXPECT_STREQ(s.CStr(), "short");

    RefString small("ab");
    small.AssignChars(40, "0123456789012345678901234567890123456789");
    // Assignment that needs more room allocates exactly the length, 40, and not the 80 that the
    // growth rule for construction would give.
    EXPECT_EQ(small.Capacity(), 40);
    EXPECT_EQ(small.Length(), 40);

    // A copy of an own buffer that was emptied is a copy of characters, not a
    // share of the empty buffer; copying a string into itself changes nothing.
    small = small;
    EXPECT_EQ(small.Length(), 40);
    // The source lies inside the string's own buffer, at offsets 35 to 39, so the characters must
    // survive being moved within it.
    small.AssignChars(5, small.CStr() + 35);
    EXPECT_STREQ(small.CStr(), "56789");
}

TEST(RefStringTest, ConcatenationAndAppend) {
    RefString a("abc");
    RefString b("def");
    RefString ab = a + b;
    EXPECT_STREQ(ab.CStr(), "abcdef");
    EXPECT_EQ(ab.Capacity(), 32);
    EXPECT_STREQ((a + "xyz").CStr(), "abcxyz");
    // Joining two empty texts yields the common empty buffer rather than an allocation of its own.
    EXPECT_EQ((RefString() + "").ShareCount(), kEmptyRefStringCount);

    RefString s("0123456789");  // capacity 32: appends stay in place
    const char* buffer = s.CStr();
    s.Append("0123456789");
    s.Append(nullptr);
    s.Append("");
    EXPECT_EQ(s.CStr(), buffer);
    EXPECT_EQ(s.Length(), 20);
    // The argument points into the buffer being replaced, so the old buffer must stay valid until
    // its 20 characters are copied. The new capacity is 2 * 40 = 80.
    s.Append(s.CStr());  // 40 > 32: a new buffer by the growth rule
    EXPECT_EQ(s.Length(), 40);
    EXPECT_EQ(s.Capacity(), 80);
    EXPECT_STREQ(s.CStr(), "0123456789012345678901234567890123456789");

    RefString empty;
    empty.Append("x");
    EXPECT_STREQ(empty.CStr(), "x");
    EXPECT_EQ(empty.Capacity(), 32);
}

TEST(RefStringTest, SubstringHeadAndTailBounds) {
    const RefString s("abcdefghijkl");  // 12 characters
    // Counts are cut to what is left, so Substring(10, 5) gives two characters. A start past the
    // end gives an empty text, a negative start counts as 0, and a negative head length gives
    // nothing.
    const struct {
        RefString result;
        const char* expected;
    } cases[] = {
        {s.Substring(10, 5), "kl"}, {s.Substring(13, 1), ""},
        {s.Substring(12, 3), ""},   {s.Substring(2, 3), "cde"},
        {s.Substring(0, 0), ""},    {s.Head(20), "abcdefghijkl"},
        {s.Head(3), "abc"},         {s.Head(0), ""},
        {s.Tail(2), "kl"},          {s.Tail(30), "abcdefghijkl"},
        {s.Substring(-1, 2), "ab"}, {s.Head(-5), ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.result.CStr(), c.expected);
        if (c.expected[0] == '\0') {
            EXPECT_EQ(c.result.ShareCount(), kEmptyRefStringCount);
        }
    }
    // Twelve characters doubled make 24, which is below the minimum capacity of 32.
    EXPECT_EQ(s.Substring(0, 12).Capacity(), 32);
}

TEST(RefStringTest, SearchesGiveByteIndexesOrMinusOne) {
    const RefString s("C:\\dir\\file.txt");
    // The backslashes are at offsets 2 and 6, so the two search directions must give different
    // results.
    EXPECT_EQ(s.Find('\\'), 2);
    EXPECT_EQ(s.FindLast('\\'), 6);
    EXPECT_EQ(s.Find('?'), -1);
    EXPECT_EQ(s.FindLast('?'), -1);
    EXPECT_EQ(s.FindString("file"), 7);
    EXPECT_EQ(s.FindString("files"), -1);
    EXPECT_EQ(RefString().Find('a'), -1);
}

TEST(RefStringTest, TrimsRemoveSingleByteWhiteSpace) {
    const struct {
        const char* text;
        const char* trimmed_end;
        const char* trimmed_start;
    } cases[] = {
        {"abc \t ", "abc", "abc \t "},
        {"  abc", "  abc", "abc"},
        {" \t\n\v\f\r", "", ""},
        {"a b", "a b", "a b"},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},  // high bytes are never white space
        {"", "", ""},
    };
    for (const auto& c : cases) {
        RefString end(c.text);
        end.TrimEnd();
        EXPECT_STREQ(end.CStr(), c.trimmed_end);
        // Length is checked apart from the text because the comparison above stops at the first
        // terminator and would not notice a stale length.
        EXPECT_EQ(end.Length(), static_cast<int>(std::string(c.trimmed_end).size()));
        RefString start(c.text);
        start.TrimStart();
        EXPECT_STREQ(start.CStr(), c.trimmed_start);
        EXPECT_EQ(start.Length(), static_cast<int>(std::string(c.trimmed_start).size()));
    }
}

TEST(RefStringTest, ToUpperAsciiLetters) {
    RefString s("abc-XYZ_09z");
    s.ToUpper();
    EXPECT_STREQ(s.CStr(), "ABC-XYZ_09Z");
}

TEST(RefStringTest, BeginWriteAndEndWrite) {
    RefString s;
    char* buffer = s.BeginWrite(100);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(s.Capacity(), 100);
    // Copies ten bytes with a terminator in the middle. EndWrite(-1) then measures up to that
    // terminator and gets 5, while an explicit length would be taken as given.
    std::memcpy(buffer, "hello\0junk", 10);
    s.EndWrite(-1);
    EXPECT_EQ(s.Length(), 5);
    EXPECT_STREQ(s.CStr(), "hello");

    s.BeginWrite(10);  // large enough: same buffer, text kept
    EXPECT_EQ(s.Capacity(), 100);
    // An explicit length also places the terminator, which cuts hello down to hel.
    s.EndWrite(3);
    EXPECT_STREQ(s.CStr(), "hel");

    s.EndWrite(500);  // clipped to the capacity
    EXPECT_EQ(s.Length(), 100);

    RefString t("keep");
    RefString u(t);
    // The text has 4 characters, so the request for 2 is raised to 4 and the shared text is not
    // cut off.
    char* own = u.BeginWrite(2);  // shared: exactly max(2, length)
    EXPECT_EQ(u.Capacity(), 4);
    EXPECT_STREQ(own, "keep");
}

TEST(RefStringTest, FormatFitsAndNeverOverflows) {
    RefString s;
    s.Format("%s %d", "Version", 6);
    EXPECT_STREQ(s.CStr(), "Version 6");
    // Format provides room for 512 characters even though this result needs 9.
    EXPECT_EQ(s.Capacity(), 512);

    const std::string long_name(3000, 'N');
    // The result has 3000 + 2 characters, far beyond those 512, and must arrive complete.
    s.Format("[%s]", long_name.c_str());
    EXPECT_EQ(s.Length(), 3002);
    EXPECT_EQ(std::string(s.CStr()), "[" + long_name + "]");

    RefString self("abc");
    // The arguments point into the string that receives the result, so its old text must remain
    // intact until formatting is done.
    self.Format("%s%s", self.CStr(), self.CStr());
    EXPECT_STREQ(self.CStr(), "abcabc");
}

TEST(RefStringTest, Equality) {
    const RefString a("Key");
    EXPECT_TRUE(a == "Key");
    EXPECT_TRUE("Key" == a);
    EXPECT_FALSE(a == "key");
    EXPECT_TRUE(a == RefString("Key"));
    EXPECT_TRUE(RefString() == "");
    EXPECT_TRUE(a != "Ke");
}

TEST(RefStringTest, MoveLeavesTheSourceEmpty) {
    RefString a("moved");
    RefString b(std::move(a));
    EXPECT_STREQ(b.CStr(), "moved");
    // The source gives up its buffer and falls back to the common empty one, so both destructors
    // can run without releasing the same buffer twice.
    EXPECT_EQ(a.ShareCount(), kEmptyRefStringCount);  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace zv
