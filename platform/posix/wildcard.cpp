// Wildcard matching with one backtracking point: after a "*" fails further
// on, the "*" takes one more byte and the rest is tried again.
#include "platform/posix/wildcard.h"

#include <cstring>

namespace zv::posix {

bool MatchesWildcard(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) return true;
    const char* p = pattern;
    const char* n = name;
    const char* starPattern = nullptr;  // just after the last "*" seen
    const char* starName = nullptr;     // where that "*" would resume
    while (*n != '\0') {
        if (*p == '*') {
            starPattern = ++p;
            starName = n;
        } else if (*p != '\0' && (*p == '?' || *p == *n)) {
            ++p;
            ++n;
        } else if (starPattern != nullptr) {
            p = starPattern;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

}  // namespace zv::posix
