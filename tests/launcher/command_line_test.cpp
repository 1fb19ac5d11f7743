// The option test and the path helpers of the launcher's command line.
#include "launcher/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace zv::command_line {
namespace {

struct OptionCase {
    const char* line;
    const char* name;
    bool present;
    const char* value;  // expected value when present
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << '"' << c.line << "\" " << c.name;
}

class HasOptionTable : public testing::TestWithParam<OptionCase> {};

TEST_P(HasOptionTable, FindsWordStartingOptionAndItsValue) {
    const OptionCase& c = GetParam();
    std::string value = "stale";
    EXPECT_EQ(HasOption(c.line, c.name, &value), c.present) << c.line << " / " << c.name;
    if (c.present) {
        EXPECT_EQ(value, c.value) << c.line << " / " << c.name;
    }
    EXPECT_EQ(HasOption(c.line, c.name, nullptr), c.present);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, HasOptionTable,
    testing::Values(
        // Options must stand alone as words.
        OptionCase{"-s", "-s", true, ""}, OptionCase{"-silent", "-s", false, ""},
        OptionCase{"-p -s", "-s", true, ""}, OptionCase{"", "-s", false, ""},
        // Only the first word-starting occurrence counts.
        OptionCase{"-postponereboot -p", "-p", false, ""},
        OptionCase{"-p -postponereboot", "-p", true, ""},
        OptionCase{"-p -postponereboot", "-postponereboot", true, ""},
        // An occurrence inside a word is skipped, a later word is found.
        OptionCase{"x-s -s", "-s", true, ""},
        OptionCase{"a-dest b -dest C:\\x", "-dest", true, "C:\\x"},
        // Case-sensitive.
        OptionCase{"-S", "-s", false, ""},
        // Values run to the next " -" and are trimmed on both sides.
        OptionCase{"-dest C:\\Program Files\\App -s", "-dest", true, "C:\\Program Files\\App"},
        OptionCase{"-dest C:\\Program Files\\App -s", "-s", true, ""},
        OptionCase{"-dest    D:\\a b   ", "-dest", true, "D:\\a b"},
        OptionCase{"-cfg C:\\my -dir\\cfg.ini", "-cfg", true, "C:\\my"},
        OptionCase{"-cfg C:\\a-b\\cfg.ini -s", "-cfg", true, "C:\\a-b\\cfg.ini"},
        OptionCase{"-dest \"C:\\Program Files\\App\"", "-dest", true, "\"C:\\Program Files\\App\""},
        // Without a value, at the very end, after a tab.
        OptionCase{"-s -dest", "-dest", true, ""}, OptionCase{"-dest -s", "-dest", true, ""},
        // The next option is never a value, also after several blanks.
        OptionCase{"-cfg   -s", "-cfg", true, ""}, OptionCase{"-cfg \t-s", "-cfg", true, "-s"},
        OptionCase{"-p -s", "-s", true, ""}, OptionCase{"-p\t-s", "-s", false, ""},
        OptionCase{"\t-s", "-s", false, ""}));

TEST(HasOption, ValueIsOptionalAndLineUnchanged) {
    const std::string line = "-dest  X  -s";
    EXPECT_TRUE(HasOption(line, "-dest", nullptr));
    std::string value;
    EXPECT_TRUE(HasOption(line, "-dest", &value));
    EXPECT_EQ(value, "X");
    EXPECT_EQ(line, "-dest  X  -s");
}

TEST(IsAbsolutePath, ColonAnywhereOrTwoLeadingBackslashes) {
    EXPECT_TRUE(IsAbsolutePath("C:\\cfg.txt"));
    EXPECT_TRUE(IsAbsolutePath("C:cfg.txt"));
    EXPECT_TRUE(IsAbsolutePath("odd:name"));
    EXPECT_TRUE(IsAbsolutePath("\\\\server\\share\\cfg.txt"));
    EXPECT_FALSE(IsAbsolutePath("\\cfg.txt"));
    EXPECT_FALSE(IsAbsolutePath("cfg.txt"));
    EXPECT_FALSE(IsAbsolutePath("sub\\cfg.txt"));
    EXPECT_FALSE(IsAbsolutePath(""));
}

TEST(MakeAbsolutePath, DriveRootedOrRelativeToBase) {
    EXPECT_EQ(MakeAbsolutePath("\\cfg.txt", "D:\\work"), "D:\\cfg.txt");
    EXPECT_EQ(MakeAbsolutePath("/cfg.txt", "D:\\work"), "D:/cfg.txt");
    EXPECT_EQ(MakeAbsolutePath("cfg.txt", "D:\\work"), "D:\\work\\cfg.txt");
    EXPECT_EQ(MakeAbsolutePath("cfg.txt", "D:\\"), "D:\\\\cfg.txt");
    // A base without a drive gets the plain join even for a rooted path.
    EXPECT_EQ(MakeAbsolutePath("\\cfg.txt", "work"), "work\\\\cfg.txt");
}

}  // namespace
}  // namespace zv::command_line
