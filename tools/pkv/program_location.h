// Where the running pkv program lives, so that make-setup can find the
// launcher stub and the setup engine installed beside it. One implementation
// per platform (program_location_posix.cpp, program_location_win32.cpp).
#pragma once

#include <string>

namespace zv::pkv {

// The folder of the running program (native form), or empty when unknown.
std::string ProgramFolder();

}  // namespace zv::pkv
