// The double-byte functions: stepping through and searching 8-bit text one
// character at a time, so that the trail byte of a double-byte character (which
// may equal '\\' or any other ASCII byte in Shift-JIS and similar code pages)
// is never taken for a character of its own. On a single-byte system (and
// always in the native build) they are the plain byte functions.
//
// All take zero-terminated text owned by the caller and keep no pointer to it.
// Results point into the given text; the non-const overloads only spare the
// caller a cast.
#pragma once

namespace zv {

// Non-zero when the system runs a double-byte character set. Asked once per
// process (GetSystemMetrics(SM_DBCSENABLED) on Windows) and cached.
int DbcsEnabled();

// The next character; always advances, also at the terminator (p + 1 there),
// so a caller must stop at the terminator itself. Null gives null.
const char* DbcsNext(const char* p);

// The character before p; always retreats. Callers pass p > start. Null p
// gives null.
const char* DbcsPrev(const char* start, const char* p);

// True when the character at p is a single-byte character equal to b. False
// for a null p.
bool DbcsIsByteChar(const char* p, char b);

// First single-byte character equal to b, or null. As strchr, searching for
// '\0' finds the terminator on a single-byte system (not on a double-byte one).
const char* DbcsFindChar(const char* s, char b);

// Last single-byte character equal to b, or null.
const char* DbcsFindLastChar(const char* s, char b);

// First position where text occurs starting and ending on character
// boundaries, or null. On a double-byte system an empty text matches at s
// only when s is not empty.
const char* DbcsFindString(const char* s, const char* text);

inline char* DbcsNext(char* p) {
    return const_cast<char*>(DbcsNext(static_cast<const char*>(p)));
}
inline char* DbcsPrev(char* start, char* p) {
    return const_cast<char*>(DbcsPrev(static_cast<const char*>(start), p));
}
inline char* DbcsFindChar(char* s, char b) {
    return const_cast<char*>(DbcsFindChar(static_cast<const char*>(s), b));
}
inline char* DbcsFindLastChar(char* s, char b) {
    return const_cast<char*>(DbcsFindLastChar(static_cast<const char*>(s), b));
}
inline char* DbcsFindString(char* s, const char* text) {
    return const_cast<char*>(DbcsFindString(static_cast<const char*>(s), text));
}

}  // namespace zv
