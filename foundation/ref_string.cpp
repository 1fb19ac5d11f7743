// RefString: shared counted buffers, copy on write, growth rule, searches and
// trims over the double-byte functions.
#include "foundation/ref_string.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/code_page.h"
#include "foundation/dbcs.h"

namespace zv {
namespace {

// The buffer every empty string points at. Writable storage, but nothing is
// ever written to it: every writer checks for it first.
struct EmptyBuffer {
    RefStringHeader header;
    char nul;
};
// Length and capacity 0 let Length() and Capacity() read this buffer like an ordinary one, so an
// empty string needs no special case when it is read.
EmptyBuffer EmptyRefString{{kEmptyRefStringCount, 0, 0}, '\0'};

char* EmptyChars() {
    return &EmptyRefString.nul;
}

// Largest capacity we ask for, so that 12 + capacity + 1 and the growth rule
// never overflow a 32-bit int.
constexpr int kMaxCapacity = 0x7FFFFFFF - 64;

// '\t' to '\r' covers the codes 9 to 13: tab, line feed, vertical tab, form feed and carriage
// return. The locale plays no part.
bool IsWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int Clip(int value) {
    return value < 0 ? 0 : value;
}

// Null counts as length 0, and text longer than kMaxCapacity is cut to it so that the result fits
// an int.
int TextLength(const char* text) {
    if (text == nullptr) return 0;
    const std::size_t length = std::strlen(text);
    return length > static_cast<std::size_t>(kMaxCapacity) ? kMaxCapacity
                                                           : static_cast<int>(length);
}

}  // namespace

// Header() finds the header by stepping back one RefStringHeader from chars_; a gap before nul
// would make it read the wrong bytes for the empty buffer.
static_assert(offsetof(EmptyBuffer, nul) == sizeof(RefStringHeader),
              "the characters follow the header directly");

// For example 5 gives 32, 17 gives 34, 2047 gives 4094 and 2048 gives 2064. The last step tests
// before adding, so n + 16 cannot overflow.
int RefStringGrowthCapacity(int n) {
    if (n <= 16) return 32;
    if (n <= 2047) return 2 * n;
    return n > kMaxCapacity - 16 ? kMaxCapacity : n + 16;
}

RefString::RefString() noexcept : chars_(EmptyChars()) {}

// Goes through FromChars, so the growth rule applies: "abc" gets capacity 32 here, while assigning
// "abc" to an empty string allocates exactly 3.
RefString::RefString(const char* text) : chars_(EmptyChars()) {
    const int length = TextLength(text);
    if (length == 0) return;
    *this = FromChars(text, length);
}

// A negative count marks the static empty buffer, which is pointed at but not counted; any other
// buffer gains one holder.
RefString::RefString(const RefString& other) noexcept : chars_(EmptyChars()) {
    if (other.Header()->count >= 0) {
        chars_ = other.chars_;
        AtomicIncrement(&Header()->count);
    }
}

// The reference changes hands, so the count stays as it is; other must be left on the empty buffer
// or its destructor would drop the same reference again.
RefString::RefString(RefString&& other) noexcept : chars_(other.chars_) {
    other.chars_ = EmptyChars();
}

RefString::~RefString() {
    Release();
}

bool RefString::IsSharedEmpty() const {
    return chars_ == EmptyChars();
}

void RefString::Release() noexcept {
    // The old header is kept before chars_ is redirected: from then on Header() means the empty
    // buffer, which is what the next test compares against.
    RefStringHeader* header = Header();
    chars_ = EmptyChars();
    // The empty buffer is never counted (only it has a negative count).
    if (header == Header() || header->count == kEmptyRefStringCount) return;
    // The holder that brings the count to 0 frees the block, which starts at the header and not at
    // the characters.
    if (AtomicDecrement(&header->count) <= 0) std::free(header);
}

void RefString::Clear() {
    Release();
}

// Overwrites chars_ without releasing it, so callers must first have released or moved out the old
// buffer. A capacity of 0 also returns false and leaves the string empty.
bool RefString::Allocate(int capacity) {
    chars_ = EmptyChars();
    if (capacity <= 0 || capacity > kMaxCapacity) return false;
    auto* header = static_cast<RefStringHeader*>(
        std::malloc(sizeof(RefStringHeader) + static_cast<std::size_t>(capacity) + 1));
    if (header == nullptr) return false;
    header->count = 1;
    header->length = 0;
    header->capacity = capacity;
    chars_ = reinterpret_cast<char*>(header + 1);
    chars_[0] = '\0';
    return true;
}

RefString& RefString::operator=(const RefString& other) {
    // Covers self-assignment as well as two holders of one buffer; neither changes the count.
    if (chars_ == other.chars_) return *this;
    // An empty source goes through AssignChars, so that a sole holder keeps its buffer at length 0
    // instead of giving it up.
    if (other.Header()->count < 0 || (Header()->count < 0 && !IsSharedEmpty())) {
        AssignChars(other.Length(), other.chars_);
        return *this;
    }
    Release();
    chars_ = other.chars_;
    AtomicIncrement(&Header()->count);
    return *this;
}

RefString& RefString::operator=(RefString&& other) noexcept {
    // Without this test a self-move would release the text and leave the string empty.
    if (this != &other) {
        Release();
        chars_ = std::exchange(other.chars_, EmptyChars());
    }
    return *this;
}

RefString& RefString::operator=(const char* text) {
    AssignChars(TextLength(text), text);
    return *this;
}

void RefString::AssignChars(int n, const char* chars) {
    n = chars != nullptr ? Clip(n) : 0;
    // The empty buffer has capacity 0, so a non-empty text takes this branch and gets a buffer of
    // its own. A shared buffer is left even when it is large enough, since the other holders still
    // read it.
    if (Header()->count > 1 || Capacity() < n) {
        // chars may point into the buffer given up here: keep it until copied.
        RefString old(std::move(*this));
        if (n == 0 || !Allocate(n)) return;
        std::memcpy(chars_, chars, static_cast<std::size_t>(n));
    } else if (!IsSharedEmpty()) {
        // memmove, because chars may be a part of this string's own text and overlap the target.
        std::memmove(chars_, chars, static_cast<std::size_t>(n));
    }
    if (IsSharedEmpty()) return;
    Header()->length = n;
    chars_[n] = '\0';
}

RefString RefString::FromChars(const char* chars, int count) {
    RefString result;
    // result starts out empty, so a zero count and a failed allocation both return the empty
    // string.
    if (count <= 0 || !result.Allocate(RefStringGrowthCapacity(count))) return result;
    std::memcpy(result.chars_, chars, static_cast<std::size_t>(count));
    result.Header()->length = count;
    result.chars_[count] = '\0';
    return result;
}

RefString RefString::Concatenate(const char* left, int leftLength, const char* right,
                                 int rightLength) {
    RefString result;
    // Compared by subtraction, because the sum of both lengths could overflow an int; a total that
    // is too long gives the empty string.
    if (rightLength > kMaxCapacity - leftLength) return result;
    const int total = leftLength + rightLength;
    if (total == 0 || !result.Allocate(RefStringGrowthCapacity(total))) return result;
    std::memcpy(result.chars_, left, static_cast<std::size_t>(leftLength));
    std::memcpy(result.chars_ + leftLength, right, static_cast<std::size_t>(rightLength));
    result.Header()->length = total;
    result.chars_[total] = '\0';
    return result;
}

RefString operator+(const RefString& left, const RefString& right) {
    return RefString::Concatenate(left.chars_, left.Length(), right.chars_, right.Length());
}

RefString operator+(const RefString& left, const char* right) {
    return RefString::Concatenate(left.chars_, left.Length(), right != nullptr ? right : "",
                                  TextLength(right));
}

void RefString::Append(const char* text) {
    const int added = TextLength(text);
    if (added == 0) return;
    const int length = Length();
    // With length 30 and capacity 32, two more bytes fit in place; three make 33 in total and move
    // the text to a new buffer of capacity 66.
    if (Header()->count <= 1 && !IsSharedEmpty() && added <= Capacity() - length) {
        // text may be this string's own characters: they stay put below length.
        std::memcpy(chars_ + length, text, static_cast<std::size_t>(added));
        Header()->length = length + added;
        chars_[length + added] = '\0';
        return;
    }
    *this = Concatenate(chars_, length, text, added);
}

RefString RefString::Substring(int first, int count) const {
    first = Clip(first);
    count = Clip(count);
    const int length = Length();
    if (first > length) return RefString();
    // Clipped against the remainder, as first + count could overflow. On "abcdef", first 4 and
    // count 10 leave count 2, giving "ef".
    if (count > length - first) count = length - first;
    return FromChars(chars_ + first, count);
}

RefString RefString::Head(int count) const {
    count = Clip(count);
    return FromChars(chars_, count < Length() ? count : Length());
}

RefString RefString::Tail(int count) const {
    count = Clip(count);
    if (count > Length()) count = Length();
    // The start is counted back from the end: the last 2 of 6 bytes begin at offset 4.
    return FromChars(chars_ + Length() - count, count);
}

int RefString::Find(char c) const {
    const char* found = DbcsFindChar(chars_, c);
    return found != nullptr ? static_cast<int>(found - chars_) : -1;
}

int RefString::FindLast(char c) const {
    const char* found = DbcsFindLastChar(chars_, c);
    return found != nullptr ? static_cast<int>(found - chars_) : -1;
}

int RefString::FindString(const char* text) const {
    const char* found = DbcsFindString(chars_, text);
    return found != nullptr ? static_cast<int>(found - chars_) : -1;
}

void RefString::MakeUnique() {
    // Also true for the empty buffer, whose count is negative.
    if (Header()->count <= 1) return;
    // Moving the reference into shared keeps the old characters readable until they are copied; it
    // is dropped on return. If Allocate fails, this string stays empty.
    RefString shared(std::move(*this));
    const int length = shared.Length();
    if (!Allocate(length)) return;
    std::memcpy(chars_, shared.chars_, static_cast<std::size_t>(length) + 1);
    Header()->length = length;
}

void RefString::ToUpper() {
    MakeUnique();
    // The length test keeps the upper-casing away from the static empty buffer.
    if (Length() > 0) CodePageUpper(chars_);
}

void RefString::TrimEnd() {
    MakeUnique();
    // cut marks the start of the current run of white space and is reset by any other character.
    // The scan runs forward because a byte's role in double-byte text depends on the bytes before
    // it. In "a b  " cut is 1, then null at b, then 3, which becomes the length.
    char* cut = nullptr;
    for (char* p = chars_; *p != '\0'; p = DbcsNext(p)) {
        if (IsWhiteSpace(*p) && DbcsIsByteChar(p, *p)) {
            if (cut == nullptr) cut = p;
        } else {
            cut = nullptr;
        }
    }
    if (cut == nullptr) return;
    *cut = '\0';
    Header()->length = static_cast<int>(cut - chars_);
}

void RefString::TrimStart() {
    MakeUnique();
    char* p = chars_;
    while (*p != '\0' && IsWhiteSpace(*p) && DbcsIsByteChar(p, *p)) p = DbcsNext(p);
    if (p == chars_) return;
    // Counts the NUL too: "  ab" has length 4 and p at offset 2, so 3 bytes move and the new
    // length is 2.
    const int moved = Length() - static_cast<int>(p - chars_) + 1;
    std::memmove(chars_, p, static_cast<std::size_t>(moved));
    Header()->length = moved - 1;
}

char* RefString::BeginWrite(int minCapacity) {
    minCapacity = Clip(minCapacity);
    if (Header()->count <= 1 && Capacity() >= minCapacity && !IsSharedEmpty()) return chars_;
    const int length = Length();
    // At least the current length, so that the text being kept fits even when less room was asked
    // for.
    const int capacity = minCapacity > length ? minCapacity : length;
    if (capacity == 0) return IsSharedEmpty() ? nullptr : chars_;
    RefString old(std::move(*this));
    if (!Allocate(capacity)) {
        *this = std::move(old);
        return nullptr;
    }
    std::memcpy(chars_, old.chars_, static_cast<std::size_t>(length) + 1);
    Header()->length = length;
    return chars_;
}

void RefString::EndWrite(int newLength) {
    // The length and the NUL written below must not reach other holders of the buffer.
    MakeUnique();
    if (IsSharedEmpty()) return;
    const int capacity = Capacity();
    if (newLength < 0) {
        // The search stops at the capacity, so a buffer filled without a NUL is not read past; its
        // terminator then goes into the extra byte that Allocate reserves.
        const void* nul = std::memchr(chars_, '\0', static_cast<std::size_t>(capacity));
        newLength =
            nul != nullptr ? static_cast<int>(static_cast<const char*>(nul) - chars_) : capacity;
    } else if (newLength > capacity) {
        newLength = capacity;
    }
    Header()->length = newLength;
    chars_[newLength] = '\0';
}

void RefString::Format(const char* format, ...) {
    constexpr int kWorkingBuffer = 512;
    // Formatted into a string of its own, so arguments may point into ours.
    RefString out;
    char* buffer = out.BeginWrite(kWorkingBuffer);
    if (buffer == nullptr) return;
    std::va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    std::va_list again;
    va_copy(again, args);
    const int needed =
        std::vsnprintf(buffer, static_cast<std::size_t>(out.Capacity()) + 1, format, args);
    va_end(args);
    buffer[out.Capacity()] = '\0';
    // needed leaves out the NUL: 512 characters still fit the first buffer, 513 need the second
    // pass. If BeginWrite fails, out keeps its buffer with the cut text.
    if (needed > out.Capacity()) {
        char* larger = out.BeginWrite(needed);
        if (larger != nullptr) {
            std::vsnprintf(larger, static_cast<std::size_t>(out.Capacity()) + 1, format, again);
        }
    }
    va_end(again);
    // vsnprintf writes only characters, so the header's length is still 0 until this call sets it.
    out.EndWrite(-1);
    *this = std::move(out);
}

bool operator==(const RefString& left, const RefString& right) {
    // Both lengths are stored, so texts of different length are told apart without reading them.
    return left.Length() == right.Length() && std::strcmp(left.CStr(), right.CStr()) == 0;
}

bool operator==(const RefString& left, const char* right) {
    return std::strcmp(left.CStr(), right != nullptr ? right : "") == 0;
}

}  // namespace zv
