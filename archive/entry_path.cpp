/*
 * Judges by the text alone, without looking at the disk, whether an entry's path could lead
 * outside the destination; an empty path passes.
 */
#include "archive/entry_path.h"

namespace zv {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsParentLevel(std::string_view level) {
    int dots = 0;
    for (char c : level) {
        if (c == '.')
            ++dots;
        else if (c != ' ')
            return false;
    }
    return dots >= 2;
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool IsUnsafeEntryPath(std::string_view text) {
    if (text.empty()) return false;
    if (IsSeparator(text[0])) return true;
    if (text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':') return true;
    std::size_t start = 0;
    // The equal case gives a path such as "a\" an empty last level; substr allows a start at
    // size(), and end + 1 then ends the loop.
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        if (IsParentLevel(text.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace zv
