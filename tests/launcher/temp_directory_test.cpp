// The choice of the temporary directory by SetupShell::Run, on the real file
// system below a TEMP of the test's own: an empty leftover is reused, an
// occupied name is skipped, and when all 1000 names are taken message 3
// names the last candidate. An empty container then fails to extract, which
// ends the run with message 2 and exit code 2; Cleanup removes the directory.
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "launcher/command_line.h"
#include "launcher/launch_rules.h"
#include "launcher/setup_shell.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

void SetTempVariable(const std::string& value) {
#if defined(_WIN32)
    _putenv_s("TEMP", value.c_str());
    SetEnvironmentVariableA("TEMP", value.c_str());
#else
    ::setenv("TEMP", value.c_str(), 1);
#endif
}

class RecordingShell final : public SetupShell {
  public:
    RecordingShell() : SetupShell(nullptr) {}
    void ShowError(std::uint32_t id, const char* argument) override {
        errors.push_back(id);
        arguments.push_back(argument != nullptr ? argument : "");
    }
    void Quit() override { ++quits; }
    void ReleaseArchive() override {}
    void PumpMessages() override {}
    int IsAbsolutePath(const char* text) override { return command_line::IsAbsolutePath(text); }
    void MakeAbsolutePath(RefString& path, const char* base) override {
        path = command_line::MakeAbsolutePath(path.CStr(), base).c_str();
    }
    std::uint32_t GetFreeSpace(const char*) override { return 0xFFFFFFFFu; }

    std::vector<std::uint32_t> errors;
    std::vector<std::string> arguments;
    int quits = 0;
};

class TempDirectoryChoice : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                (std::string("zv_launcher_temp_") + std::to_string(std::random_device{}()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        SetTempVariable(root_.string());
        shell_ = new RecordingShell;
        shell_->AddRef();
    }
    void TearDown() override {
        shell_->Release();
        fs::remove_all(root_);
    }
    // Runs the launch with an empty archive; returns the directory it used.
    std::string RunOnce() {
        shell_->Run("-s");
        const std::string used = shell_->TempPath() != nullptr ? shell_->TempPath() : "";
        if (!used.empty()) {
            EXPECT_TRUE(fs::is_directory(NativePath(used))) << used;
        }
        shell_->Cleanup();
        return used;
    }
    // The shell's paths use "\" between levels.
    static std::string NativePath(std::string path) {
        for (char& c : path) {
            if (c == '\\') c = '/';
        }
        return path;
    }
    static std::string LastLevel(const std::string& path) {
        return path.substr(path.find_last_of("\\/") + 1);
    }

    fs::path root_;
    RecordingShell* shell_ = nullptr;
};

TEST_F(TempDirectoryChoice, EmptyLeftoverIsReusedAndRemovedAfterwards) {
    fs::create_directory(root_ / "~zvsetup");
    const std::string used = RunOnce();
    EXPECT_EQ(LastLevel(used), "~zvsetup");
    EXPECT_FALSE(fs::exists(root_ / "~zvsetup"));
    // The empty container fails: message 2, exit code 2, one quit.
    EXPECT_EQ(shell_->errors, std::vector<std::uint32_t>{kMessageDecompressionFailed});
    EXPECT_EQ(shell_->GetExitCode(), kExitFailure);
    EXPECT_EQ(shell_->quits, 1);
}

TEST_F(TempDirectoryChoice, OccupiedNameIsSkippedAndLeftAlone) {
    fs::create_directory(root_ / "~zvsetup");
    std::ofstream(root_ / "~zvsetup" / "planted.dll") << "not ours";
    const std::string used = RunOnce();
    EXPECT_EQ(LastLevel(used), "~zvsetu0");
    EXPECT_TRUE(fs::exists(root_ / "~zvsetup" / "planted.dll"));
    EXPECT_FALSE(fs::exists(root_ / "~zvsetu0"));
}

TEST_F(TempDirectoryChoice, AllThousandNamesTakenGivesMessage3WithTheLastCandidate) {
    std::string name = launch::kTempBaseName;
    for (unsigned attempt = 0; attempt < launch::kTempNameAttempts; ++attempt) {
        fs::create_directory(root_ / name);
        std::ofstream(root_ / name / "x") << "x";
        launch::NumberTempName(name, attempt);
    }
    EXPECT_EQ(shell_->Run("-s"), 0);
    ASSERT_EQ(shell_->errors, std::vector<std::uint32_t>{kMessageNoTempDirectory});
    EXPECT_EQ(LastLevel(shell_->arguments[0]), "~zvse998");
    EXPECT_EQ(shell_->TempPath(), nullptr);
    EXPECT_EQ(shell_->GetExitCode(), kExitFailure);
    shell_->Cleanup();  // nothing of the occupied directories is touched
    EXPECT_TRUE(fs::exists(root_ / "~zvsetup" / "x"));
}

}  // namespace
}  // namespace zv
