// The builder's results under the real Windows loader (run under Wine): the
// probe program embedded with containers of several sizes, then started, must
// find exactly its container and its old strings, dialog, icon and version
// information; a built probe rebuilt with another container finds the new
// one. The launcher's own stub, when it is built, is embedded and loaded as a
// data file: its ARCHIVE and its message table are found.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "tests/setup_builder/builder_fixtures.h"
#include "tools/setup_builder/setup_builder.h"

namespace zv {
namespace {

using pe::Bytes;
using test::PatternBytes;

class WineProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
        dir_ = std::string(temp) + "zvprobe-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(dir_.c_str(), nullptr);
        std::string error;
        ASSERT_TRUE(ReadFileBytes(ZV_PROBE_EXE, probe_, error)) << error;
    }
    void TearDown() override {
        for (const char* name : {"\\setup.exe", "\\setup2.exe", "\\expected.bin"})
            DeleteFileA((dir_ + name).c_str());
        RemoveDirectoryA(dir_.c_str());
    }

    void Write(const std::string& name, const Bytes& bytes) {
        std::string error;
        ASSERT_TRUE(WriteFileBytes(dir_ + "\\" + name, bytes, error)) << error;
    }

    // Starts dir_\exe with the expected file and returns its exit code.
    DWORD RunProbe(const std::string& exe, const Bytes& expected) {
        Write("expected.bin", expected);
        std::string command = "\"" + dir_ + "\\" + exe + "\" \"" + dir_ + "\\expected.bin\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process))
            return 0xFFFFFFFF;
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0xFFFFFFFE;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return code;
    }

    std::string dir_;
    Bytes probe_;
};

TEST_F(WineProbeTest, EmbeddedContainersAreFoundByTheLoader) {
    for (std::size_t size : {0u, 18u, 100000u, 3u << 20}) {
        SCOPED_TRACE(size);
        const Bytes container = PatternBytes(size, static_cast<std::uint32_t>(size) + 1);
        Bytes built;
        std::string error;
        ASSERT_TRUE(BuildSetupExe(probe_, container, built, error)) << error;
        Write("setup.exe", built);
        EXPECT_EQ(RunProbe("setup.exe", container), 0u);
    }
}

TEST_F(WineProbeTest, RebuiltSetupFindsTheNewContainer) {
    const Bytes first = PatternBytes(100000, 21), second = PatternBytes(18, 22);
    Bytes once, twice;
    std::string error;
    ASSERT_TRUE(BuildSetupExe(probe_, first, once, error)) << error;
    ASSERT_TRUE(BuildSetupExe(once, second, twice, error)) << error;
    Write("setup2.exe", twice);
    EXPECT_EQ(RunProbe("setup2.exe", second), 0u);
    // The unchanged probe still reports its placeholder.
    Write("setup.exe", probe_);
    EXPECT_EQ(RunProbe("setup.exe", Bytes{'P', 'L', 'A', 'C', 'E', 'H', 'O', 'L', 'D', 'E', 'R'}),
              0u);
}

#ifdef ZV_LAUNCHER_STUB
TEST_F(WineProbeTest, LauncherStubKeepsItsMessagesAndCarriesTheContainer) {
    Bytes stub;
    std::string error;
    ASSERT_TRUE(ReadFileBytes(ZV_LAUNCHER_STUB, stub, error)) << error;
    const Bytes container = PatternBytes(100000, 23);
    Bytes built;
    ASSERT_TRUE(BuildSetupExe(stub, container, built, error)) << error;
    Write("setup.exe", built);
    HMODULE module =
        LoadLibraryExA((dir_ + "\\setup.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResourceA(module, "ARCHIVE", "Binary");
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(SizeofResource(module, found), container.size());
    const void* bytes = LockResource(LoadResource(module, found));
    EXPECT_EQ(std::memcmp(bytes, container.data(), container.size()), 0);
    char title[256] = {};
    EXPECT_GT(LoadStringA(module, 4, title, sizeof title), 0);
    EXPECT_STREQ(title, "Fehler bei der Installation");
    EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(800), MAKEINTRESOURCEA(5)), nullptr);
    FreeLibrary(module);
}
#endif

}  // namespace
}  // namespace zv
