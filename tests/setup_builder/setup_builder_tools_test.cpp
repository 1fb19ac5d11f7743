// The builder from the outside, natively: the zv-embed tool's results and
// exit codes, and signing a built setup.exe with osslsigncode (skipped with
// a message when osslsigncode or openssl is missing).
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/setup_builder/builder_fixtures.h"
#include "tools/setup_builder/resource_tree.h"
#include "tools/setup_builder/setup_builder.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using pe::Bytes;
using test::LoadFixture;
using test::PatternBytes;

// Gives each test a scratch folder of its own, named from the process id and the test name, so
// test programs running at the same time don't share files. The helpers take bare file names and
// resolve them inside that folder.
class ToolsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zv-builder-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same process id is emptied first, so stale
        // files can't satisfy a check.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // The assertion inside returns only from this helper: after a failed write the test is marked
    // as failed but goes on.
    void Write(const std::string& name, const Bytes& bytes) {
        std::string error;
        ASSERT_TRUE(WriteFileBytes(Path(name), bytes, error)) << error;
    }
    Bytes Read(const std::string& name) {
        Bytes bytes;
        std::string error;
        EXPECT_TRUE(ReadFileBytes(Path(name), bytes, error)) << error;
        return bytes;
    }
    // Runs a shell command with its output in the test folder; the exit code.
    int Run(const std::string& command) {
        // Both output streams go to the same out.txt, which the next Run overwrites, so Output()
        // must be read before another command is started.
        const std::string full = command + " >" + Path("out.txt") + " 2>&1";
        const int status = std::system(full.c_str());
        // -1 stands for a shell that could not be started or did not exit normally. It matches no
        // exit code that the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Output() {
        const Bytes b = Read("out.txt");
        return std::string(b.begin(), b.end());
    }

    fs::path dir_;
};

TEST_F(ToolsTest, ZvEmbedWritesWhatBuildSetupExeBuilds) {
    const Bytes stub = LoadFixture("stub-reloc.exe");
    const Bytes container = PatternBytes(100000, 9);
    Write("stub.exe", stub);
    Write("data.pkv", container);
    ASSERT_EQ(Run(std::string(ZV_EMBED_TOOL) + " " + Path("stub.exe") + " " + Path("data.pkv") +
                  " " + Path("setup.exe")),
              0)
        << Output();
    // The same stub and container go through the library in this process. Comparing whole files
    // shows that the tool adds and loses nothing, and it needs BuildSetupExe to give the same
    // bytes for the same input.
    Bytes expected;
    std::string error;
    ASSERT_TRUE(BuildSetupExe(stub, container, expected, error)) << error;
    EXPECT_EQ(Read("setup.exe"), expected);
}

TEST_F(ToolsTest, ZvEmbedExitCodesAndMessages) {
    Write("data.pkv", PatternBytes(18, 10));
    Write("notpe.exe", PatternBytes(300, 11));
    // Without arguments the tool exits with 2 for wrong usage; the failures below, where all three
    // paths are given, exit with 1.
    EXPECT_EQ(Run(ZV_EMBED_TOOL), 2);
    EXPECT_NE(Output().find("usage: zv-embed STUB CONTAINER OUT"), std::string::npos);
    EXPECT_EQ(Run(std::string(ZV_EMBED_TOOL) + " " + Path("notpe.exe") + " " + Path("data.pkv") +
                  " " + Path("setup.exe")),
              1);
    EXPECT_NE(Output().find("notpe.exe: the stub is not a usable PE image"), std::string::npos)
        << Output();
    // A refused stub must leave no output file behind.
    EXPECT_FALSE(fs::exists(Path("setup.exe")));
    EXPECT_EQ(Run(std::string(ZV_EMBED_TOOL) + " " + Path("missing.exe") + " " + Path("data.pkv") +
                  " " + Path("setup.exe")),
              1);
    EXPECT_NE(Output().find("missing.exe: cannot open for reading"), std::string::npos);
}

TEST_F(ToolsTest, SignedSetupKeepsItsArchiveAndIsRefusedAsStub) {
    // The shell's && gives a non-zero status as soon as one of the two programs is missing.
    if (Run("command -v osslsigncode && command -v openssl") != 0)
        GTEST_SKIP() << "osslsigncode or openssl not found: signing a built setup.exe not checked";
    const Bytes container = PatternBytes(100000, 12);
    Bytes built;
    std::string error;
    ASSERT_TRUE(BuildSetupExe(LoadFixture("stub-reloc.exe"), container, built, error)) << error;
    Write("setup.exe", built);
    // The certificate signs itself, so the verify step below can name the same cert.pem as its CA
    // file. With -nodes the key is stored unencrypted and nothing asks for a passphrase.
    ASSERT_EQ(Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=zv test signer' "
                  "-addext extendedKeyUsage=codeSigning -keyout " +
                  Path("key.pem") + " -out " + Path("cert.pem")),
              0)
        << Output();
    ASSERT_EQ(Run("osslsigncode sign -certs " + Path("cert.pem") + " -key " + Path("key.pem") +
                  " -n zvtest -in " + Path("setup.exe") + " -out " + Path("signed.exe")),
              0)
        << Output();
    ASSERT_EQ(Run("osslsigncode verify -CAfile " + Path("cert.pem") + " -in " + Path("signed.exe")),
              0)
        << Output();
    EXPECT_NE(Output().find("Signature verification: ok"), std::string::npos) << Output();

    // Signing rewrites the executable, so the resource is looked up again in the signed file and
    // must still hold the container byte for byte.
    const Bytes signed_exe = Read("signed.exe");
    pe::ResourceItem item;
    ASSERT_TRUE(pe::FindPeResource(signed_exe, pe::ResourceKey::Text("Binary"),
                                   pe::ResourceKey::Text("ARCHIVE"), item, error))
        << error;
    EXPECT_EQ(item.bytes, container);
    Bytes again;
    // The same stub was accepted unsigned above with the same container, so the signed input is
    // what makes the builder refuse here.
    EXPECT_FALSE(BuildSetupExe(signed_exe, container, again, error));
    EXPECT_NE(error.find("signed"), std::string::npos) << error;
}

}  // namespace
}  // namespace zv
