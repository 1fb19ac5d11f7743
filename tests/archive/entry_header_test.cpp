/*
 * Pins down the byte layout of the 512-byte entry header and the behaviour of the functions that
 * write and read it. Most tests build a header with BuildEntryHeader and check it at fixed offsets
 * or through the reading functions; the size test writes raw bytes instead, to reach input the
 * builder would not produce. The checksum covers the whole block, so the tests that change a
 * header afterwards also look at whether it still matches.
 */
#include "archive/entry_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zv {
namespace {

// Takes an explicit length so that zero bytes inside a field are compared too.
std::string Bytes(const unsigned char* p, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

TEST(EntryHeader, OctalFieldsBlankLeadingZerosAndEndWithSpaceAndZero) {
    struct Case {
        int digits;
        std::int64_t value;
        const char* expected;  // digits + space; a zero byte follows
    } cases[] = {
        {6, 0, "     0 "},
        {6, 0644, "   644 "},
        {6, 0100644, "100644 "},
        {6, -1, "777777 "},
        {11, 0, "          0 "},
        {11, 1234, "       2322 "},
        {11, 0x1FFFFFFFFLL, "77777777777 "},
    };
    for (const Case& c : cases) {
        // The 'x' filling shows where writing stops: digits, a space and one zero byte, with
        // nothing touched beyond.
        unsigned char field[16];
        std::memset(field, 'x', sizeof field);
        WriteOctalField(field, c.digits, c.value);
        EXPECT_EQ(Bytes(field, c.digits + 1), c.expected) << c.value;
        EXPECT_EQ(field[c.digits + 1], 0);
        EXPECT_EQ(field[c.digits + 2], 'x');
    }
}

TEST(EntryHeader, BuildsFieldsInUstarPositions) {
    unsigned char h[kEntryHeaderSize];
    EntryAttributes a;
    a.mode = 0100644;
    a.uid = 1000;
    a.gid = -1;
    a.size = 5;
    a.mtime = 0x5F000000;
    BuildEntryHeader(h, "hello.txt", "dir\\sub", a);
    EXPECT_EQ(HeaderName(h), "hello.txt");
    EXPECT_EQ(HeaderPrefix(h), "dir\\sub");
    EXPECT_EQ(Bytes(h + 100, 8), std::string("100644 \0", 8));
    EXPECT_EQ(Bytes(h + 108, 8), std::string("  1750 \0", 8));
    EXPECT_EQ(Bytes(h + 116, 8), std::string("777777 \0", 8));
    // Eleven digits and the space fill all 12 bytes, leaving no room for a zero; the 8-byte fields
    // above hold six digits, the space and the zero.
    EXPECT_EQ(Bytes(h + 124, 12), "          5 ");
    EXPECT_EQ(Bytes(h + 136, 12), "13700000000 ");
    EXPECT_EQ(h[156], '0');
    // The literal is split because "\000" would be read as one octal escape, losing both '0'
    // characters.
    EXPECT_EQ(Bytes(h + 257, 8), std::string("ustar\0"
                                             "00",
                                             8));
    EXPECT_EQ(Bytes(h + 329, 16), std::string("     0 \0     0 \0", 16));
    EXPECT_EQ(HeaderSize(h), 5);
    EXPECT_TRUE(HeaderChecksumMatches(h));
    EXPECT_EQ(h[154], ' ');
    EXPECT_EQ(h[155], 0);
    // The prefix field starts at 345 and is 155 bytes long, so the header's unused tail begins at
    // 500.
    for (std::size_t i = 500; i < kEntryHeaderSize; ++i) EXPECT_EQ(h[i], 0);
}

TEST(EntryHeader, TypeflagFollowsKind) {
    struct Case {
        EntryKind kind;
        char flag;
    } cases[] = {{EntryKind::kRegular, '0'},
                 {EntryKind::kDirectory, '5'},
                 {EntryKind::kCharacterDevice, '3'},
                 {EntryKind::kOther, '0'}};
    for (const Case& c : cases) {
        unsigned char h[kEntryHeaderSize];
        EntryAttributes a;
        a.kind = c.kind;
        BuildEntryHeader(h, "x", "", a);
        EXPECT_EQ(h[156], c.flag);
    }
}

// As signed bytes the name adds -28 - 10 - 4 = -42; unsigned it would add 726. The eight checksum
// bytes count as spaces, 32 each, whatever they hold.
TEST(EntryHeader, ChecksumCountsBytesAsSigned) {
    unsigned char h[kEntryHeaderSize];
    EntryAttributes a;
    BuildEntryHeader(h, "\xE4\xF6\xFC", "", a);  // three bytes above 0x7F
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < kEntryHeaderSize; ++i)
        sum += (i >= 148 && i < 156) ? 32 : static_cast<signed char>(h[i]);
    EXPECT_EQ(ComputeHeaderChecksum(h), sum);
    EXPECT_TRUE(HeaderChecksumMatches(h));
    // Byte 10 lies behind the three-letter name and was zero, so the sum grows by one.
    h[10] = 1;
    EXPECT_FALSE(HeaderChecksumMatches(h));
}

TEST(EntryHeader, NamesAndPrefixesAreCutToTheirFields) {
    unsigned char h[kEntryHeaderSize];
    EntryAttributes a;
    std::string name99(99, 'n'), prefix154(154, 'p');
    BuildEntryHeader(h, name99.c_str(), prefix154.c_str(), a);
    EXPECT_EQ(HeaderName(h), name99);
    EXPECT_EQ(HeaderPrefix(h), prefix154);
    // One character more than fits: each field keeps its last byte for the terminating zero, so
    // 100 characters become 99 and 155 become 154.
    std::string name100(100, 'n'), prefix155(155, 'p');
    BuildEntryHeader(h, name100.c_str(), prefix155.c_str(), a);
    EXPECT_EQ(HeaderName(h), name99);
    EXPECT_EQ(HeaderPrefix(h), prefix154);
}

TEST(EntryHeader, SizeSkipsEverythingButOctalDigits) {
    unsigned char h[kEntryHeaderSize] = {};
    // The escape ends after three digits, so this is a zero byte followed by '3'. The 11 bytes
    // include the literal's own terminator, and the digits left over read 1234 in octal, which is
    // 668.
    std::memcpy(h + 124, " 1 2\0003 4  ", 11);
    EXPECT_EQ(HeaderSize(h), 01234);
    std::memcpy(h + 124, "37777777777", 11);  // reads as signed 32-bit
    EXPECT_EQ(HeaderSize(h), -1);
    std::memset(h + 124, 0, 11);
    EXPECT_EQ(HeaderSize(h), 0);
}

TEST(EntryHeader, PrefixReplacementKeepsChecksumValid) {
    unsigned char h[kEntryHeaderSize];
    EntryAttributes a;
    BuildEntryHeader(h, kDirectoryMarkerName, "long\\old\\prefix", a);
    SetHeaderPrefix(h, "new");
    EXPECT_EQ(HeaderPrefix(h), "new");
    EXPECT_EQ(h[345 + 3], 0);
    // Offset 10 held a letter of the longer old prefix, so the rest of the field must be cleared,
    // not just ended after "new".
    EXPECT_EQ(h[345 + 10], 0);
    EXPECT_TRUE(HeaderChecksumMatches(h));
}

TEST(EntryHeader, MarkerNameIgnoresAsciiCaseOnly) {
    EXPECT_TRUE(IsDirectoryMarkerName("zvempty0"));
    EXPECT_TRUE(IsDirectoryMarkerName("ZVEMPTY0"));
    EXPECT_TRUE(IsDirectoryMarkerName("zvEmPty0"));
    // The whole name has to match; neither a longer nor a shorter one counts, and null is accepted
    // as no marker.
    EXPECT_FALSE(IsDirectoryMarkerName("zvempty0.txt"));
    EXPECT_FALSE(IsDirectoryMarkerName("zvempty"));
    EXPECT_FALSE(IsDirectoryMarkerName(""));
    EXPECT_FALSE(IsDirectoryMarkerName(nullptr));
}

}  // namespace
}  // namespace zv
