// Temporary directory names, the product name rule, the free-space arithmetic
// and the bounded message formatting.
#include "launcher/launch_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zv::launch {
namespace {

// Pins down the launcher's small rules with fixed inputs and exact results: the sequence of
// temporary names, the product name taken from manifest text, disk space sums and products that
// stop at the 32-bit maximum, and formatting into a limited buffer. AllTempNames rebuilds the name
// sequence by feeding one string back into NumberTempName and recording it before each change.
std::vector<std::string> AllTempNames() {
    std::vector<std::string> names;
    std::string name = kTempBaseName;
    for (unsigned attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        names.push_back(name);
        // The name is edited in place after being recorded, so names[n] carries the number n - 1:
        // attempt 0 turns "~zvsetup" into "~zvsetu0".
        NumberTempName(name, attempt);
    }
    return names;
}

TEST(TempNames, ThousandDistinctEightCharacterNames) {
    const std::vector<std::string> names = AllTempNames();
    ASSERT_EQ(names.size(), 1000u);
    EXPECT_EQ(names[0], "~zvsetup");
    EXPECT_EQ(names[1], "~zvsetu0");
    EXPECT_EQ(names[10], "~zvsetu9");
    // A longer number displaces one more letter of the base, which keeps the length at eight.
    EXPECT_EQ(names[11], "~zvset10");
    EXPECT_EQ(names[100], "~zvset99");
    EXPECT_EQ(names[101], "~zvse100");
    EXPECT_EQ(names[999], "~zvse998");
    for (const std::string& n : names) EXPECT_EQ(n.size(), 8u) << n;
    // A set drops duplicates, so an unchanged count proves the names distinct.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 1000u);
}

struct ManifestCase {
    const char* manifest;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup and shows the expected name in place of the
// raw bytes.
void PrintTo(const ManifestCase& c, std::ostream* os) {
    *os << c.name;
}

class ProductName : public testing::TestWithParam<ManifestCase> {};

TEST_P(ProductName, FollowsTheProductLineRule) {
    EXPECT_EQ(ProductNameFromManifest(GetParam().manifest), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, ProductName,
    testing::Values(ManifestCase{"PRODUCT Zelvanor Office|zvoffice\nCOMPONENT a|1.0.0.0|a.dll\n",
                                 "Zelvanor Office"},
                    // Leading blanks go, trailing blanks before "|" stay.
                    ManifestCase{"PRODUCT    Name  |short\n", "Name  "},
                    // Without "|" a carriage return before the line feed stays.
                    ManifestCase{"PRODUCT Name\r\nCOMPONENT x|1.2.3.4|x\n", "Name\r"},
                    // The first occurrence anywhere counts, case-sensitively.
                    ManifestCase{"product lower\nPRODUCT Upper|u\n", "Upper"},
                    ManifestCase{"COMPONENT PRODUCTS|1.0.0.0|p\n", "S"},
                    // Without the keyword the whole text, less leading white space.
                    ManifestCase{"  \nplain text\nmore", "plain text\nmore"},
                    ManifestCase{"PRODUCT |short\n", ""}, ManifestCase{"", ""}));

TEST(RequiredSpace, AddsMarginAndSaturatesInsteadOfWrapping) {
    EXPECT_EQ(RequiredSpace(1000, 5000), 1000u + 5000u + 0x100000u);
    EXPECT_EQ(RequiredSpace(0, 0), 0x100000u);
    // A total near 4 GiB would wrap to a tiny sum in 32-bit arithmetic.
    EXPECT_EQ(RequiredSpace(0x1000, 0xFFFFF000u), 0xFFFFFFFFu);
    EXPECT_EQ(RequiredSpace(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);
    // The sum is exactly 0xFFFFFFFF, the largest value that fits.
    EXPECT_EQ(RequiredSpace(0, 0xFFFFFFFFu - 0x100000u), 0xFFFFFFFFu);
}

TEST(FreeBytes, MultipliesAndSaturates) {
    EXPECT_EQ(FreeBytes(100, 8, 512), 100u * 8u * 512u);
    EXPECT_EQ(FreeBytes(0, 8, 512), 0u);
    EXPECT_EQ(FreeBytes(0x20000000u, 8, 512), 0xFFFFFFFFu);  // 4 TiB
    // 2^24 * 2^3 * 2^9 is 2^36, whose low 32 bits are zero, so plain 32-bit arithmetic would
    // report no free space at all.
    EXPECT_EQ(FreeBytes(0x1000000u, 8, 512), 0xFFFFFFFFu);   // exactly 64 GiB
    EXPECT_EQ(FreeBytes(0xFFFFFFFFu, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(FreeBytes(5, 0, 512), 0u);
    EXPECT_EQ(FreeBytes(5, 8, 0), 0u);
}

TEST(FormatBounded, SubstitutesTheArgument) {
    char out[256];
    FormatBounded(out, sizeof out, "Die Installation von %s wird vorbereitet", "Produkt");
    EXPECT_STREQ(out, "Die Installation von Produkt wird vorbereitet");
    FormatBounded(out, sizeof out, "Verzeichnis %s fehlt", nullptr);
    EXPECT_STREQ(out, "Verzeichnis  fehlt");
    // "%%" becomes "%", the first "%s" takes the argument and the second is copied as it stands.
    FormatBounded(out, sizeof out, "100%% %s %s", "a");
    EXPECT_STREQ(out, "100% a %s");
    FormatBounded(out, sizeof out, "no argument", "x");
    EXPECT_STREQ(out, "no argument");
}

TEST(FormatBounded, CutsLongTextsWithoutOverflowing) {
    const std::string longName(16384, 'N');
    // The 16 bytes past the stated size are guard space that must keep its '#'.
    char out[256 + 16];
    std::fill(std::begin(out), std::end(out), '#');
    FormatBounded(out, 256, "Die Installation von %s wird vorbereitet", longName.c_str());
    // The text before the name has 21 characters and the terminator takes one of the 256 bytes,
    // leaving 234 for the name.
    EXPECT_EQ(std::string(out), "Die Installation von " + std::string(255 - 21, 'N'));
    for (std::size_t i = 256; i < sizeof out; ++i) EXPECT_EQ(out[i], '#');
    FormatBounded(out, 1, "abc", "x");
    EXPECT_STREQ(out, "");
    out[0] = '#';
    // Size 0 leaves no room even for a terminator, so the buffer stays untouched.
    FormatBounded(out, 0, "abc", "x");
    EXPECT_EQ(out[0], '#');
}

}  // namespace
}  // namespace zv::launch
