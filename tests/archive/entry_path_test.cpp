/*
 * Pairs path texts with the answer expected from IsUnsafeEntryPath. True is expected for rooted
 * paths, drive letters and levels made of dots and spaces with two or more dots, false for plain
 * names, "." and names such as "a..b". An empty text is accepted.
 */
#include "archive/entry_path.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(EntryPath, RefusesWhatCouldLeaveTheDestination) {
    struct Case {
        const char* text;
        bool unsafe;
    } cases[] = {
        {"", false},
        {"file.txt", false},
        {"dir\\sub", false},
        {"dir/sub", false},
        {".", false},
        {".\\dir", false},
        {"...x", false},
        {"a..b", false},
        {"\\abs", true},
        {"/abs", true},
        {"\\\\server\\share", true},
        {"C:", true},
        {"c:\\windows", true},
        {"C:rel", true},
        {"..", true},
        {"..\\x", true},
        {"a\\..\\b", true},
        {"a/../b", true},
        {"a\\..", true},
        {".. ", true},
        {"a\\...", true},
        {"a\\. .", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsUnsafeEntryPath(c.text), c.unsafe) << c.text;
}

}  // namespace
}  // namespace zv
