// C++ runtime pieces that setup.exe defines itself, so that the library's
// own definitions stay out of its static link (the throw helpers and the
// terminate handler are in abort_on_throw.cpp, shared with the engine).
//
// The allocation operators are replaced for the same reason: the library's
// throwing ones raise std::bad_alloc, which brings the whole exception
// machinery (unwinder, personality routine, thread-local globals and the
// thread library under them). Here a failed throwing allocation aborts, as
// the uncaught std::bad_alloc did; the nothrow forms return null.
//
// The C++ library makes every std::fprintf and std::vsnprintf the MinGW
// runtime's own formatter (with floating-point conversion, wide characters
// and locales: some 28 KB, all kept once linked). The launcher formats no
// text itself; what the libraries still may format (the codec's report of an
// inconsistent model, just before it ends the process; RefString::Format)
// goes through the system C library's formatter instead, which handles their
// plain conversions alike (the C99 return value of vsnprintf included).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

namespace {

void* AllocateOrAbort(std::size_t size) {
    void* block = std::malloc(size != 0 ? size : 1);
    if (!block) std::abort();
    return block;
}

void* AllocateOrNull(std::size_t size) noexcept {
    return std::malloc(size != 0 ? size : 1);
}

}  // namespace

void* operator new(std::size_t size) {
    return AllocateOrAbort(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrAbort(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

extern "C" int __cdecl __mingw_vfprintf(std::FILE* stream, const char* format, va_list arguments) {
    return __ms_vfprintf(stream, format, arguments);
}
// The system formatter with the C99 result: the length of the whole text,
// whatever fits written with its terminator. The system's _vsnprintf reports
// a text that does not fit (or fits only without the terminator) with -1 or
// the size, so the length then comes from a scratch block that grows until
// the text fits (the runtime's own wrapper does the same through an
// emulated _vscprintf, two more objects in every launcher).
extern "C" int __cdecl __ms_vsnprintf(char* buffer, std::size_t size, const char* format,
                                      va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    int length = size > 0 ? _vsnprintf(buffer, size, format, arguments) : -1;
    if (length < 0 || static_cast<std::size_t>(length) >= size) {
        if (size > 0) buffer[size - 1] = '\0';
        length = -1;
        for (std::size_t scratch = size < 256 ? 512 : 2 * size; scratch <= 0x40000000u;
             scratch *= 2) {
            char* block = static_cast<char*>(std::malloc(scratch));
            if (!block) break;
            va_list again;
            va_copy(again, copy);
            const int measured = _vsnprintf(block, scratch, format, again);
            va_end(again);
            std::free(block);
            if (measured >= 0 && static_cast<std::size_t>(measured) < scratch) {
                length = measured;
                break;
            }
        }
    }
    va_end(copy);
    return length;
}
extern "C" int __cdecl __mingw_vsnprintf(char* buffer, std::size_t size, const char* format,
                                         va_list arguments) {
    return __ms_vsnprintf(buffer, size, format, arguments);
}
