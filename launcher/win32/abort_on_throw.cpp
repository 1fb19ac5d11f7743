// The C++ runtime's throw helpers and its default terminate handler, defined
// by setup.exe and sete3260.dll themselves so that the library's own
// definitions stay out of their static links. Both images are built without
// exceptions, so a throw from the standard library (a string's length check,
// an empty std::function call) could only end in std::terminate and abort:
// here it aborts at once. The library's versions build exception objects with
// the reference-counted string and print the exception's type through a
// symbol demangler (together some 90 KB), for a GUI program whose standard
// error nobody reads. Every helper of the library's object that defines them
// is here, so that object is never needed and no second definition can arise.
// Linked into those two images only, never into a library that tests or tools
// link.
#include <cstdlib>
#include <exception>
#include <new>

#if defined(__GLIBCXX__)

// The tag of the nothrow allocations, which the library defines in the object
// of the new-handler functions (the allocation operators of each image need none).
const std::nothrow_t std::nothrow{};

void __gnu_cxx::__verbose_terminate_handler() {
    std::abort();
}

namespace std {
// Every throw helper of the library's object that defines them, so that
// nothing ever needs that object (and a second definition cannot arise).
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
void __throw_bad_function_call() {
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
