// Windows-style wildcards of the POSIX directory search.
#include "platform/posix/wildcard.h"

#include <gtest/gtest.h>

namespace zv::posix {
namespace {

// Checks MatchesWildcard against a table of patterns and names: the whole name has to match, case
// counts, ? takes exactly one character, and *.* also accepts a name without a dot.
TEST(PosixWildcard, MatchesAsAWindowsSearchDoes) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*", "anything", true},    {"*", ".hidden", true},     {"*.*", "noext", true},
        {"*.*", "a.b", true},       {"*.txt", "a.txt", true},   {"*.txt", "a.txt.bak", false},
        {"*.txt", "txt", false},    {"a?c", "abc", true},       {"a?c", "ac", false},
        {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false}, {"exact", "exact", true},
        {"exact", "Exact", false},  {"**x", "yx", true},        {"", "", true},
        {"", "a", false},
    };
    for (const auto& c : cases) {
        // The message names the pair, since each row fails at this same line.
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
    }
}

}  // namespace
}  // namespace zv::posix
