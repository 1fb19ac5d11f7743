// RestrictLibrarySearchToSystem, in a program of its own since it changes the
// whole process: afterwards a library named without a path is no longer
// found beside the program, while DllAccess still loads it by its full path.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/dll_access.h"

namespace zv {
namespace {

std::string ProgramFolder() {
    char file[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, file, sizeof file);
    const std::string path(file, length);
    return path.substr(0, path.rfind('\\') + 1);
}

TEST(RestrictLibrarySearch, OnlyFullPathsReachTheProgramsFolderAfterwards) {
    HMODULE before = LoadLibraryA(ZV_TEST_PLAIN_LIBRARY);
    ASSERT_NE(before, nullptr) << "found beside the program by default";
    FreeLibrary(before);

    ASSERT_EQ(RestrictLibrarySearchToSystem(), 1);
    EXPECT_EQ(LoadLibraryA(ZV_TEST_PLAIN_LIBRARY), nullptr);

    DllAccess library;
    EXPECT_EQ(library.Load((ProgramFolder() + ZV_TEST_PLAIN_LIBRARY).c_str(), DT_NotDef), 0);
    EXPECT_NE(library.GetSymbol("ZvTestLibraryTag"), nullptr);
}

}  // namespace
}  // namespace zv
