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
#include <cstdlib>
#include <exception>
#include <string>

#if defined(__GLIBCXX__)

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
