// pkv make-setup through the real pkv program: the setup.exe it writes
// carries, as ARCHIVE/Binary, a sound container holding the engine and the
// product at the top level; the block-size option, which the streams carry;
// and the command's refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "archive/container_check.h"
#include "tools/pkv/block_setting.h"
#include "tools/pkv/setup_container.h"
#include "tools/setup_builder/resource_tree.h"
#include "tools/setup_builder/setup_builder.h"

namespace zv::test {
namespace {

namespace fs = std::filesystem;

// Builds a small product for each test: two files, one of them in a subfolder, and an empty
// folder. The engine and the manifest lie beside the product folder, so they get into a setup only
// when an option names them or a test copies them in.
class MakeSetup : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test name keeps the folders of one run apart. Whatever an earlier run left under the
        // same name is removed before the tree is built.
        work_ = fs::temp_directory_path() /
                ("make-setup-test-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(work_);
        // A folder without files has to be recorded for its own sake, as no file path inside it
        // would bring it back on extraction.
        fs::create_directories(work_ / "product" / "docs" / "empty");
        Write(work_ / "product" / "readme.txt", "Hallo\n");
        Write(work_ / "product" / "docs" / "guide.txt", std::string(70000, 'g'));
        // The text only has to be carried and extracted; nothing here loads it as a library.
        Write(work_ / "engine.dll", "MZ not really an engine");
        Write(work_ / "product.manifest", "PRODUCT Test Product|test\n");
    }
    void TearDown() override { fs::remove_all(work_); }

    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Runs pkv with the arguments; returns its exit status, stderr in *errors.
    int Pkv(const std::string& arguments, std::string* errors = nullptr) {
        // Every call writes stdout.txt and stderr.txt anew, so *errors holds the messages of this
        // call alone. The paths are quoted for the shell; callers quote those within their
        // arguments themselves.
        const fs::path err = work_ / "stderr.txt";
        const std::string command = std::string("\"") + ZV_PKV_PATH + "\" " + arguments + " >\"" +
                                    (work_ / "stdout.txt").string() + "\" 2>\"" + err.string() +
                                    "\"";
        const int status = std::system(command.c_str());
        if (errors) {
            std::ifstream in(err);
            errors->assign(std::istreambuf_iterator<char>(in), {});
        }
        // -1 means that the command did not end normally, which no test takes for a valid status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Stub() const {
        return std::string(ZV_TEST_DATA_DIR) + "/setup_builder/stub-reloc.exe";
    }

    fs::path work_;
};

TEST_F(MakeSetup, EmbedsASoundContainerWithTheEngineAndTheProductAtTheTop) {
    // The container is followed all the way: out of the resource of setup.exe into carried.pkv,
    // then through the checker, the extract command and the splitter.
    const fs::path setup = work_ / "setup.exe";
    ASSERT_EQ(Pkv("make-setup \"" + (work_ / "product").string() + "\" -o \"" + setup.string() +
                  "\" --manifest \"" + (work_ / "product.manifest").string() + "\" --engine \"" +
                  (work_ / "engine.dll").string() + "\" --stub \"" + Stub() + "\""),
              0);

    std::vector<std::uint8_t> image, container;
    std::string error;
    ASSERT_TRUE(ReadFileBytes(setup.string(), image, error)) << error;
    pe::ResourceItem item;
    // The resource type comes first, then its name. The function is found without its namespace
    // because its key arguments belong to pe.
    ASSERT_TRUE(FindPeResource(image, pe::ResourceKey::Text("Binary"),
                               pe::ResourceKey::Text("ARCHIVE"), item, error))
        << error;
    const fs::path carried = work_ / "carried.pkv";
    ASSERT_TRUE(WriteFileBytes(
        carried.string(), std::vector<std::uint8_t>(item.bytes.begin(), item.bytes.end()), error));

    // The checker reads from an open C stream, so the resource bytes were written to a file first.
    std::FILE* file = std::fopen(carried.string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ContainerReport report;
    EXPECT_EQ(CheckContainer(file, &report), S_OK);
    std::fclose(file);
    EXPECT_EQ(report.problem, "");
    // The three are readme.txt, docs/guide.txt and the engine. Neither the empty folder nor the
    // manifest counts as a file.
    EXPECT_EQ(report.files, 3u);

    ASSERT_EQ(Pkv("extract \"" + carried.string() + "\" \"" + (work_ / "out").string() + "\""), 0);
    // The file given as engine.dll comes out under the fixed name sete3260.dll, beside the
    // product's own top-level files.
    EXPECT_TRUE(fs::is_regular_file(work_ / "out" / "sete3260.dll"));
    EXPECT_TRUE(fs::is_regular_file(work_ / "out" / "readme.txt"));
    EXPECT_EQ(fs::file_size(work_ / "out" / "docs" / "guide.txt"), 70000u);
    EXPECT_TRUE(fs::is_directory(work_ / "out" / "docs" / "empty"));

    pkv::ContainerParts parts;
    ASSERT_TRUE(pkv::SplitContainer(
        container = std::vector<std::uint8_t>(item.bytes.begin(), item.bytes.end()), &parts,
        &error));
    // The manifest is kept apart from the payload and must come back unchanged, including its line
    // end.
    EXPECT_EQ(std::string(parts.manifest.begin(), parts.manifest.end()),
              "PRODUCT Test Product|test\n");
    // The size is asserted before the third byte is read. The product holds only about 70,000
    // bytes, which rounds up to setting 1, and the lower bound raises that to 6.
    ASSERT_GE(parts.payload.size(), 3u);
    // The first stream's block-size setting: the default for a small product.
    EXPECT_EQ(parts.payload[2], 6);
}

TEST_F(MakeSetup, UsesAnEngineThatTheProductHoldsItself) {
    // With the engine already in the product's top folder under its fixed name, make-setup must
    // succeed without --engine, and here without --manifest too.
    fs::copy_file(work_ / "engine.dll", work_ / "product" / "sete3260.dll");
    EXPECT_EQ(Pkv("make-setup \"" + (work_ / "product").string() + "\" -o \"" +
                  (work_ / "setup.exe").string() + "\" --stub \"" + Stub() + "\""),
              0);
    EXPECT_TRUE(fs::exists(work_ / "setup.exe"));
}

TEST_F(MakeSetup, BlockSettingIsTheStreamsSetting) {
    fs::copy_file(work_ / "engine.dll", work_ / "product" / "sete3260.dll");
    const fs::path setup = work_ / "setup.exe";
    // 9 differs from the 6 that this small product would get by default, so finding it in the
    // stream proves that the option arrived there.
    ASSERT_EQ(Pkv("make-setup \"" + (work_ / "product").string() + "\" -o \"" + setup.string() +
                  "\" --stub \"" + Stub() + "\" -p 9"),
              0);
    std::vector<std::uint8_t> image;
    std::string error;
    ASSERT_TRUE(ReadFileBytes(setup.string(), image, error)) << error;
    pe::ResourceItem item;
    ASSERT_TRUE(FindPeResource(image, pe::ResourceKey::Text("Binary"),
                               pe::ResourceKey::Text("ARCHIVE"), item, error))
        << error;
    const std::vector<std::uint8_t> container(item.bytes.begin(), item.bytes.end());
    pkv::ContainerParts parts;
    ASSERT_TRUE(pkv::SplitContainer(container, &parts, &error)) << error;
    ASSERT_GE(parts.payload.size(), 3u);
    EXPECT_EQ(parts.payload[2], 9);  // the stream's setting byte
    const fs::path carried = work_ / "carried.pkv";
    ASSERT_TRUE(WriteFileBytes(carried.string(), container, error));
    // Extraction shows that a payload packed with a setting other than the default still decodes
    // to the full file and keeps the empty folder.
    ASSERT_EQ(Pkv("extract \"" + carried.string() + "\" \"" + (work_ / "out").string() + "\""), 0);
    EXPECT_EQ(fs::file_size(work_ / "out" / "docs" / "guide.txt"), 70000u);
    EXPECT_TRUE(fs::is_directory(work_ / "out" / "docs" / "empty"));
}

TEST(BlockSetting, ParsesOneTo128Only) {
    int setting = 0;
    EXPECT_TRUE(pkv::ParseBlockSetting("128", &setting));
    EXPECT_EQ(setting, 128);
    // These cover empty text, both values just outside the range, trailing characters after a
    // valid number, and a negative number.
    for (const char* bad : {"", "0", "129", "6x", "-1"})
        EXPECT_FALSE(pkv::ParseBlockSetting(bad, &setting)) << bad;
}

TEST(BlockSetting, SetupDefaultGivesFourBlocksPerStreamWithin6To16) {
    // One step is 4 x 166,666 = 666,664 bytes, rounded up. 3,999,984 is exactly six steps and one
    // byte more needs a seventh; 9,999,960 is exactly fifteen, so 10,000,000 needs sixteen. The
    // last case checks that the largest possible size neither overflows nor passes 16.
    const std::pair<std::uintmax_t, int> cases[] = {
        {0, 6},
        {3999984, 6},
        {3999985, 7},
        {5764000, 9},
        {9999960, 15},
        {10000000, 16},
        {~std::uintmax_t{0}, 16},
    };
    for (const auto& [bytes, setting] : cases)
        EXPECT_EQ(pkv::SetupBlockSetting(bytes), setting) << bytes;
}

TEST_F(MakeSetup, RefusesWhatWouldNotMakeAWorkingSetup) {
    const std::string product = "\"" + (work_ / "product").string() + "\"";
    const std::string stub = " --stub \"" + Stub() + "\"";
    // Status 2 is for a command line that is wrong in itself, status 1 for a well-formed command
    // whose files or folders can't be used. The message is a part of the expected error text, not
    // the whole of it.
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    } cases[] = {
        {"make-setup " + product, 2, "make-setup needs -o SETUP.exe"},
        {"make-setup " + product + " -o x.exe -p 0", 2, "-p needs a number from 1 to 128"},
        {"make-setup " + product + " -o \"" + (work_ / "product" / "setup.exe").string() + "\"" +
             stub + " --engine \"" + (work_ / "engine.dll").string() + "\"",
         1, "it would be packed into the next setup"},
        {"make-setup \"" + (work_ / "missing").string() + "\" -o x.exe" + stub, 1,
         "it is not a directory"},
        {"make-setup " + product + " -o \"" + (work_ / "a.exe").string() + "\" --engine \"" +
             (work_ / "engine.dll").string() + "\" --stub \"" + (work_ / "engine.dll").string() +
             "\"",
         1, "cannot build"},
    };
    for (const Case& c : cases) {
        std::string errors;
        EXPECT_EQ(Pkv(c.arguments, &errors), c.status) << c.arguments;
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
    // The last case fails because its stub is plain text and not a PE image; the failed build must
    // not leave an output file.
    EXPECT_FALSE(fs::exists(work_ / "a.exe"));
}

}  // namespace
}  // namespace zv::test
