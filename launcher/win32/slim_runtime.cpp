// C++ runtime failures end setup.exe with a plain abort. The launcher catches
// no C++ exception anywhere (its failures are status codes), so a throw from
// the standard library (an allocation that fails inside a std::string, say)
// already ends in std::terminate and abort. The library's own definitions of
// the pieces below reach the same end by a long way round that costs some
// 90 KB in every setup.exe: the throw helpers build exception objects with
// the reference-counted string, its instantiations and the random device that
// comes with them, and the default terminate handler prints the exception's
// type to standard error with a symbol demangler, where a GUI program has no
// standard error that anyone reads. Defined here, those library parts stay
// out of the static link; this file goes into the launcher executables only,
// never into a library that tests or tools link.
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

#if defined(__GLIBCXX__)

// The tag of the nothrow allocations, which the library defines in the object
// of the new-handler functions (unused here: allocations abort or return null).
const std::nothrow_t std::nothrow{};

void __gnu_cxx::__verbose_terminate_handler() {
    std::abort();
}

// Every throw helper of the library's object that defines them, so that
// nothing ever needs that object (and a second definition cannot arise).
namespace std {
void __throw_bad_exception() {
    std::abort();
}
void __throw_bad_alloc() {
    std::abort();
}
void __throw_bad_array_new_length() {
    std::abort();
}
void __throw_bad_cast() {
    std::abort();
}
void __throw_bad_typeid() {
    std::abort();
}
void __throw_logic_error(const char*) {
    std::abort();
}
void __throw_domain_error(const char*) {
    std::abort();
}
void __throw_invalid_argument(const char*) {
    std::abort();
}
void __throw_length_error(const char*) {
    std::abort();
}
void __throw_out_of_range(const char*) {
    std::abort();
}
void __throw_out_of_range_fmt(const char*, ...) {
    std::abort();
}
void __throw_runtime_error(const char*) {
    std::abort();
}
void __throw_range_error(const char*) {
    std::abort();
}
void __throw_overflow_error(const char*) {
    std::abort();
}
void __throw_underflow_error(const char*) {
    std::abort();
}
}  // namespace std

#endif
