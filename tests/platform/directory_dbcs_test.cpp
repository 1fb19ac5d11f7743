// Directory under the Japanese code page 932, where the trail byte of a
// double-byte character may be 0x5C, the byte of "\": such a path does not
// end with a separator, so SetPath keeps its last character and entry paths
// get their own separator.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/directory.h"
#include "platform/path_text.h"
#include "scratch_dir.h"

namespace zv {
namespace {

// U+8868, 0x95 0x5C in code page 932.
const char kTrailBackslash[] = "\x95\x5C";

TEST(DirectoryDbcs, ATrailByteIsNotABackslash) {
    ASSERT_EQ(GetACP(), 932u) << "run with a ja_JP locale";
    EXPECT_FALSE(EndsWithBackslash(kTrailBackslash));
    EXPECT_TRUE(EndsWithBackslash("\x95\x5C\\"));

    test::ScratchDir scratch;
    const std::string folder = scratch.Child(kTrailBackslash);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    Directory directory;
    directory.SetPath(folder.c_str());
    EXPECT_EQ(std::string(directory.Path().CStr()), folder);
    EXPECT_EQ(directory.Exists(), 1);

    directory.SetPath((folder + "\\").c_str());  // a real trailing backslash goes
    EXPECT_EQ(std::string(directory.Path().CStr()), folder);

    const HANDLE file =
        CreateFileA((folder + "\\f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    char buffer[260];
    ASSERT_EQ(directory.FindFirst("*", buffer, sizeof buffer), kEntryFile);
    EXPECT_EQ(std::string(buffer), folder + "\\f");
    EXPECT_EQ(directory.Remove(1), 1);
    EXPECT_EQ(directory.Exists(), 0);
}

}  // namespace
}  // namespace zv
