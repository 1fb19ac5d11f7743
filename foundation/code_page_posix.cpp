// Native side of the code page seam: single-byte text, ASCII upper-casing.
#include "foundation/code_page.h"

namespace zv {

int CodePageIsDoubleByte() {
    return 0;
}

const char* CodePageNext(const char* p) {
    return *p != '\0' ? p + 1 : p;
}

const char* CodePagePrev(const char* start, const char* p) {
    return p > start ? p - 1 : p;
}

void CodePageUpper(char* text) {
    for (; *text != '\0'; ++text) {
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
    }
}

}  // namespace zv
