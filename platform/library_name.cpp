// The versioned library file name rule: "<base>32<major><minor>.dll".
#include <cstring>

#include "foundation/decimal_text.h"
#include "platform/dll_access.h"

namespace zv {

// *size is the capacity on entry and the text length on return, so a caller must set it again
// before reusing it: after "sete3260.dll" it holds 12, which the next call for "sete" would
// refuse.
void BuildVersionedName(const char* base, const char* /*secondName*/, char* buffer,
                        std::uint32_t* size, int major, int minor) {
    // Clearing comes before the size test, so buffer needs at least one byte even when *size is 0.
    if (buffer != nullptr) buffer[0] = '\0';
    if (base == nullptr || buffer == nullptr || size == nullptr) {
        if (size != nullptr) *size = 0;
        return;
    }
    // 32 bytes cover "32", two numbers of up to 11 characters, ".dll" and
    // the terminator.
    if (std::strlen(base) + 32 > *size) {
        *size = 0;
        return;
    }
    char majorText[kDecimalTextSize];
    char minorText[kDecimalTextSize];
    char* end = buffer;
    for (const char* piece :
         {base, "32", FormatDecimal(major, majorText), FormatDecimal(minor, minorText), ".dll"}) {
        // end stays on the next free byte; pieces are copied without their terminators, and one is
        // written after the last.
        const std::size_t length = std::strlen(piece);
        std::memcpy(end, piece, length);
        end += length;
    }
    *end = '\0';
    *size = static_cast<std::uint32_t>(end - buffer);
}

void BuildLibraryName(const char* base, const char* secondName, char* buffer, std::uint32_t* size) {
    BuildVersionedName(base, secondName, buffer, size, 6, 0);
}

}  // namespace zv
