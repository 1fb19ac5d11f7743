// The versioned library file name rule: "<base>32<major><minor>.dll".
#include <cstdio>
#include <cstring>

#include "platform/dll_access.h"

namespace zv {

void BuildVersionedName(const char* base, const char* /*secondName*/, char* buffer,
                        std::uint32_t* size, int major, int minor) {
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
    const int written = std::snprintf(buffer, *size, "%s32%d%d.dll", base, major, minor);
    *size = written > 0 ? static_cast<std::uint32_t>(written) : 0;
}

void BuildLibraryName(const char* base, const char* secondName, char* buffer, std::uint32_t* size) {
    BuildVersionedName(base, secondName, buffer, size, 6, 0);
}

}  // namespace zv
