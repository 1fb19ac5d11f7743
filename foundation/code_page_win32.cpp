// Windows side of the code page seam: the active ANSI code page decides.
#include <windows.h>

#include "foundation/code_page.h"

namespace zv {

int CodePageIsDoubleByte() {
    return GetSystemMetrics(SM_DBCSENABLED);
}

const char* CodePageNext(const char* p) {
    return CharNextA(p);
}

const char* CodePagePrev(const char* start, const char* p) {
    return CharPrevA(start, p);
}

void CodePageUpper(char* text) {
    CharUpperA(text);
}

}  // namespace zv
