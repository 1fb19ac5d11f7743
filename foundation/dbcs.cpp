// Double-byte-aware stepping and searching over the code page seam.
#include "foundation/dbcs.h"

#include <atomic>
#include <cstring>

#include "foundation/code_page.h"

namespace zv {
namespace {

// -1 until the first caller asks; two racing first callers store the same value.
std::atomic<int> g_dbcs_enabled{-1};

}  // namespace

int DbcsEnabled() {
    int enabled = g_dbcs_enabled.load(std::memory_order_relaxed);
    // Relaxed order is enough because the cached number stands alone; no other data is published
    // through it.
    if (enabled == -1) {
        enabled = CodePageIsDoubleByte();
        g_dbcs_enabled.store(enabled, std::memory_order_relaxed);
    }
    return enabled;
}

const char* DbcsNext(const char* p) {
    if (p == nullptr) return nullptr;
    if (!DbcsEnabled()) return p + 1;
    const char* next = CodePageNext(p);
    // CodePageNext stays put at the terminator, so the forced single step is what makes this
    // function advance there.
    return next == p ? p + 1 : next;
}

const char* DbcsPrev(const char* start, const char* p) {
    if (p == nullptr) return nullptr;
    if (!DbcsEnabled()) return p - 1;
    const char* prev = CodePagePrev(start, p);
    return prev == p ? p - 1 : prev;
}

bool DbcsIsByteChar(const char* p, char b) {
    if (p == nullptr) return false;
    if (!DbcsEnabled()) return *p == b;
    // A lead byte makes DbcsNext land on p + 2, so a lead byte that happens to equal b is not
    // reported.
    return DbcsNext(p) == p + 1 && *p == b;
}

const char* DbcsFindChar(const char* s, char b) {
    if (!DbcsEnabled()) return s != nullptr ? std::strchr(s, b) : nullptr;
    if (s == nullptr) return nullptr;
    for (const char* p = s; *p != '\0'; p = DbcsNext(p)) {
        if (DbcsIsByteChar(p, b)) return p;
    }
    return nullptr;
}

const char* DbcsFindLastChar(const char* s, char b) {
    if (!DbcsEnabled()) return s != nullptr ? std::strrchr(s, b) : nullptr;
    if (s == nullptr) return nullptr;
    const char* last = nullptr;
    // Scans forward from the start, since a byte can be told from a trail byte only by what
    // precedes it. In Shift-JIS the bytes 'a', 0x5C, 0x83, 0x5C searched for 0x5C give index 1:
    // the last 0x5C belongs to the character begun by 0x83.
    for (const char* p = s; *p != '\0'; p = DbcsNext(p)) {
        if (DbcsIsByteChar(p, b)) last = p;
    }
    return last;
}

const char* DbcsFindString(const char* s, const char* text) {
    if (s == nullptr || text == nullptr) return nullptr;
    if (!DbcsEnabled()) return std::strstr(s, text);
    const std::size_t m = std::strlen(text);
    for (const char* p = s; *p != '\0'; p = DbcsNext(p)) {
        // strncmp stops at the end of s, so a short tail is never overread.
        if (std::strncmp(p, text, m) != 0) continue;
        // Equal bytes are not enough; the match must also end on a character boundary. Searching
        // for the lone byte 0x83 in 0x83 0x5C compares equal, but end moves to p + 2 instead of p
        // + 1 and the position is rejected.
        const char* end = p;
        while (end < p + m) end = DbcsNext(end);
        if (end == p + m) return p;
    }
    return nullptr;
}

}  // namespace zv
