// The platform seam of the double-byte functions: whether the active code page
// is a double-byte one, stepping by one character, and upper-casing. Windows
// answers with GetSystemMetrics(SM_DBCSENABLED), CharNextA, CharPrevA and
// CharUpperA; the native build has no double-byte code page, steps by one byte
// and upper-cases the ASCII letters only. Use the Dbcs* functions of
// foundation/dbcs.h instead of calling these directly.
#pragma once

namespace zv {

// Non-zero when the system runs a double-byte character set. Asks the system
// every time; foundation/dbcs.h caches the answer.
int CodePageIsDoubleByte();

// The next character after p (p itself when p is at the terminator).
const char* CodePageNext(const char* p);

// The character before p, not before start (may return p when p == start).
const char* CodePagePrev(const char* start, const char* p);

// Upper-cases the zero-terminated text in place.
void CodePageUpper(char* text);

}  // namespace zv
