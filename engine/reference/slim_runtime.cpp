// The C++ runtime's failure paths, without the parts that would travel in
// every container for nothing. Every slot of the engine catches: a
// std::bad_alloc becomes E_OUTOFMEMORY, anything else E_FAIL. The library's
// own throw helpers reach that point through exception objects built with the
// reference-counted string (its instantiations, the random device that comes
// with them: some 75 KB of code and unwinding tables); the ones here throw
// what those slots tell apart, std::bad_alloc (and its bad_array_new_length)
// or a plain exception. The default terminate handler prints the exception's
// type to standard error with a symbol demangler of some 40 KB; only a throw
// out of a destructor or a noexcept function can reach it here, and it now
// aborts at once. Defined here, the library's definitions stay out of the
// static link; this file goes into sete3260.dll only.
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#if defined(__GLIBCXX__)

void __gnu_cxx::__verbose_terminate_handler() {
    std::abort();
}

namespace {
// What the slots turn into E_FAIL: any exception that is not a bad_alloc.
[[noreturn]] void ThrowFailure() {
    throw std::exception();
}
}  // namespace

namespace std {
// Every throw helper of the library's object that defines them, so that
// nothing ever needs that object (and a second definition cannot arise).
void __throw_bad_exception() {
    ThrowFailure();
}
void __throw_bad_alloc() {
    throw std::bad_alloc();
}
void __throw_bad_array_new_length() {
    throw std::bad_array_new_length();
}
void __throw_bad_cast() {
    ThrowFailure();
}
void __throw_bad_typeid() {
    ThrowFailure();
}
void __throw_logic_error(const char*) {
    ThrowFailure();
}
void __throw_domain_error(const char*) {
    ThrowFailure();
}
void __throw_invalid_argument(const char*) {
    ThrowFailure();
}
void __throw_length_error(const char*) {
    ThrowFailure();
}
void __throw_out_of_range(const char*) {
    ThrowFailure();
}
void __throw_out_of_range_fmt(const char*, ...) {
    ThrowFailure();
}
void __throw_runtime_error(const char*) {
    ThrowFailure();
}
void __throw_range_error(const char*) {
    ThrowFailure();
}
void __throw_overflow_error(const char*) {
    ThrowFailure();
}
void __throw_underflow_error(const char*) {
    ThrowFailure();
}
}  // namespace std

#endif
