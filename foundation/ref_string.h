// RefString, the system's one string class: 8-bit zero-terminated text (the
// system code page, possibly double-byte) in a buffer that copies share and
// count, copied only when a holder changes it (copy on write).
//
// Layout: the object holds one pointer, to the first character. A 12-byte
// RefStringHeader (count, length, capacity) sits right before the characters.
// Every empty string shares one static buffer, EmptyRefString, whose count
// (-2000000000) is never changed; default construction never allocates.
//
// Growth rule for a fresh buffer of n characters that may grow: 1..16 -> 32,
// 17..2047 -> 2n, 2048 and more -> n + 16. Construction from text,
// concatenation, Append and the substring operations use it; assignment,
// MakeUnique and BeginWrite allocate exactly what is asked.
//
// Limits and failures: lengths and indexes are byte counts (not characters);
// negative counts are taken as 0. No operation reports an error: when memory
// cannot be had the string becomes empty (BeginWrite returns null instead and
// leaves the string as it was). A RefString object may be copied and the
// copies used on other threads; one object must not be changed by two threads.
#pragma once

#include <cstdint>
#include <cstdio>  // __MINGW_PRINTF_FORMAT

#include "foundation/interlocked.h"

// Lets the compiler check Format's arguments against the formatter in use.
#if defined(__MINGW_PRINTF_FORMAT)
#define ZV_PRINTF_FORMAT(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#else
#define ZV_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

namespace zv {

struct RefStringHeader {
    CountWord count;        // holders; -2000000000 marks EmptyRefString
    std::int32_t length;    // bytes before the terminating NUL
    std::int32_t capacity;  // character bytes the buffer holds, NUL not counted
};
static_assert(sizeof(RefStringHeader) == 12);

// The count of the shared empty buffer; never incremented or decremented.
inline constexpr CountWord kEmptyRefStringCount = -2000000000;

class RefString {
  public:
    RefString() noexcept;
    RefString(const char* text);  // null or "" gives the empty string
    RefString(const RefString& other) noexcept;
    RefString(RefString&& other) noexcept;
    ~RefString();

    RefString& operator=(const RefString& other);
    RefString& operator=(RefString&& other) noexcept;
    RefString& operator=(const char* text);  // AssignChars with its length

    // Replaces the text by n bytes of chars. An unshared buffer large enough is
    // reused (assigning "" to a sole holder keeps its buffer with length 0);
    // otherwise a buffer of exactly n is allocated (n = 0: the empty string).
    void AssignChars(int n, const char* chars);

    // Drops this holder's reference; the string becomes empty.
    void Clear();

    // The text, never null; valid until this object changes or goes.
    const char* CStr() const { return chars_; }
    operator const char*() const { return chars_; }
    int Length() const { return Header()->length; }
    int Capacity() const { return Header()->capacity; }
    bool IsEmpty() const { return Length() == 0; }
    // For diagnostics and tests: the buffer's holder count (kEmptyRefStringCount
    // for the shared empty buffer).
    CountWord ShareCount() const { return Header()->count; }

    // Appends text in place when this holder alone owns a buffer large enough,
    // else moves to a new buffer by the growth rule. Null or "" changes nothing.
    void Append(const char* text);

    // New strings: the bytes [first, first + count) clipped to the text, the
    // first min(count, Length()) and the last min(count, Length()).
    RefString Substring(int first, int count) const;
    RefString Head(int count) const;
    RefString Tail(int count) const;

    // Byte index of the first / last single-byte character c, or of the first
    // occurrence of text on character boundaries; -1 when not found.
    int Find(char c) const;
    int FindLast(char c) const;
    int FindString(const char* text) const;

    // In-place changes; each first makes the buffer this holder's own.
    void ToUpper();    // the system's upper-casing for the active code page
    void TrimEnd();    // drops trailing single-byte white space
    void TrimStart();  // drops leading single-byte white space

    // Gives a shared buffer up for a copy of exactly the current length.
    void MakeUnique();

    // Direct writing: returns a buffer of this holder's own with room for at
    // least minCapacity characters plus a NUL (the current text is kept), or
    // null when memory cannot be had. EndWrite(-1) then takes the length up to
    // the first NUL (at most the capacity); EndWrite(n) takes n, clipped to the
    // capacity. Both write the terminating NUL.
    char* BeginWrite(int minCapacity);
    void EndWrite(int newLength = -1);

    // printf-style formatting. Output longer than the 512-character working
    // buffer is formatted again into a buffer of its full size, so nothing is
    // cut and nothing written past a buffer; if that larger buffer cannot be
    // had the first 512 characters are kept. Arguments may point into this
    // string's own text.
    void Format(const char* format, ...) ZV_PRINTF_FORMAT(2, 3);

  private:
    RefStringHeader* Header() const { return reinterpret_cast<RefStringHeader*>(chars_) - 1; }
    bool IsSharedEmpty() const;
    void Release() noexcept;
    // Points this (released) string at a new buffer; false and empty on failure.
    bool Allocate(int capacity);

    // A new string of both texts, allocated by the growth rule.
    static RefString Concatenate(const char* left, int leftLength, const char* right,
                                 int rightLength);
    // A new string of count bytes from chars, allocated by the growth rule.
    static RefString FromChars(const char* chars, int count);

    friend RefString operator+(const RefString& left, const RefString& right);
    friend RefString operator+(const RefString& left, const char* right);

    char* chars_;
};

RefString operator+(const RefString& left, const RefString& right);
RefString operator+(const RefString& left, const char* right);

// Byte-for-byte comparison of the texts (case-sensitive). Declared so that a
// comparison never falls back to comparing pointers through the conversion.
bool operator==(const RefString& left, const RefString& right);
bool operator==(const RefString& left, const char* right);

// The capacity the growth rule gives a fresh buffer for n characters (n >= 1).
int RefStringGrowthCapacity(int n);

}  // namespace zv
