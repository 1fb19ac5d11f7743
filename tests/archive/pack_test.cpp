// Packing: messages, the walk, and everything refused because extraction
// would refuse or misread it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "archive/container_check.h"
#include "archive/native_file.h"
#include "archive/setup_archive.h"
#include "tests/archive/archive_test_support.h"

namespace zv::test {
namespace {

// A container that cannot be opened fails the check and yields a default report, so a caller's
// comparisons may fail as well.
ContainerReport Check(const fs::path& container) {
    ContainerReport report;
    UniqueFile file(OpenFileForReading(Internal(container).c_str()));
    EXPECT_TRUE(file) << container;
    if (file) {
        EXPECT_EQ(CheckContainer(file.get(), &report), S_OK) << report.problem;
    }
    return report;
}

// The table's names in order.
std::vector<std::string> TableNames(const fs::path& container) {
    std::vector<std::string> names;
    Bytes bytes = ReadBytes(container);
    // Skips 4 bytes of magic, 4 of table length and the 4-byte count that is read below.
    std::size_t at = 12;
    if (bytes.size() < at) return names;
    std::uint32_t count = (bytes[8] << 24) | (bytes[9] << 16) | (bytes[10] << 8) | bytes[11];
    for (std::uint32_t i = 0; i < count && at < bytes.size(); ++i) {
        std::size_t n = bytes[at];
        names.emplace_back(reinterpret_cast<const char*>(&bytes[at + 1]), n);
        // One length byte, n name bytes and a 4-byte size: "a.txt" moves the position on by 10.
        at += 1 + n + 4;
    }
    return names;
}

// Points the system's temporary directory at dir for the object's life.
class TemporaryDirectoryOverride {
  public:
    // The environment belongs to the whole process, so the old values are copied before being
    // replaced; the pointer from getenv may not outlive the change. The flag tells a variable that
    // was unset from one that was empty.
    explicit TemporaryDirectoryOverride(const fs::path& dir) {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(value != nullptr, value ? value : "");
            Set(name, dir.string());
        }
    }
    ~TemporaryDirectoryOverride() {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i].first) {
                Set(kNames[i], saved_[i].second);
            } else {
#if defined(_WIN32)
                // On Windows an empty value removes the variable.
                _putenv_s(kNames[i], "");
#else
                unsetenv(kNames[i]);
#endif
            }
        }
    }

  private:
    static void Set(const char* name, const std::string& value) {
#if defined(_WIN32)
        _putenv_s(name, value.c_str());
#else
        setenv(name, value.c_str(), 1);
#endif
    }
#if defined(_WIN32)
    static constexpr const char* kNames[] = {"TMP", "TEMP"};
#else
    static constexpr const char* kNames[] = {"TMPDIR"};
#endif
    // Parallel to kNames: element i holds whether that variable was set, and its value.
    std::vector<std::pair<bool, std::string>> saved_;
};

TEST(Pack, PrintsItsLinesAndSkipsWhatCannotBeOpened) {
    ScratchDir scratch;
    const fs::path base = scratch / "base";
    WriteFile(base / "tree" / "a.txt", "alpha");
    WriteFile(base / "tree" / "sub" / "b.txt", "beta");
#if !defined(_WIN32)
    // The link's target does not exist, so the walk finds a name that cannot be opened. That costs
    // an error line but not the result, which stays S_OK.
    fs::create_symlink(base / "missing", base / "tree" / "broken");
#endif
    std::string out, err;
    ASSERT_EQ(PackItems(base, {"tree"}, scratch / "t.pkv", "", &out, &err), S_OK);
    EXPECT_EQ(out.rfind("START COMPRESSION USING OVNLIB\n", 0), 0u);
    EXPECT_NE(out.find("Processing file a.txt for compression\n"), std::string::npos);
    EXPECT_NE(out.find("Processing file b.txt for compression\n"), std::string::npos);
    EXPECT_NE(out.find("Encoded using Quickset library\n"), std::string::npos);
#if !defined(_WIN32)
    EXPECT_EQ(err, "Can't open file broken for reading, skipping\n");
#endif
    ContainerReport report = Check(scratch / "t.pkv");
    EXPECT_EQ(report.files, 2u);
    EXPECT_EQ(report.directories, 2u);  // tree and tree\sub
}

// Rows overstep one limit or rule at a time. In the prefix case, 150 letters, a separator and
// "deep" make 155 bytes against 154.
TEST(Pack, RefusesWhatExtractionWouldRefuseOrMisread) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& base)> make;
        std::vector<std::string> items;
        std::string manifest;
        const char* message;
    } cases[] = {
        {"name over 99 bytes",
         [](const fs::path& b) { WriteFile(b / std::string(100, 'n'), "x"); },
         {"*"},
         "",
         "its name is longer than 99 bytes"},
        {"prefix over 154 bytes",
         [](const fs::path& b) { WriteFile(b / std::string(150, 'd') / "deep" / "f", "x"); },
         {"*"},
         "",
         "its directory is longer than 154 bytes"},
        {"file named like the marker",
         [](const fs::path& b) { WriteFile(b / "d" / "ZVEMPTY0", "x"); },
         {"d"},
         "",
         "extraction would not take a file of that name"},
        {"item over 1023 characters",
         [](const fs::path&) {},
         {std::string(1024, 'i')},
         "",
         "the item is longer than 1023 characters"},
        {"parent level",
         [](const fs::path& b) {
             // The file exists at the place the item leads to, so the refusal is due to the ".."
             // and not to a missing file.
             WriteFile(b / "x", "x");
             fs::create_directories(b / "in");
         },
         {"in\\..\\x"},
         "",
         "contains \"..\""},
        {"manifest over 16384 bytes",
         [](const fs::path& b) { WriteFile(b / "f", "x"); },
         {"f"},
         std::string(16385, 'm'),
         "the manifest holds 16385 bytes"},
        {"table over 16384 bytes",
         [](const fs::path& b) {
             // Names are 96 + 3 = 99 bytes, still allowed, and take 104 table bytes; 160 of them
             // and the 4-byte count make 16644.
             for (int i = 0; i < 160; ++i)
                 WriteFile(b / (std::string(96, 't') + std::to_string(100 + i)), "");
         },
         {"*"},
         "",
         "the file table would hold"},
        {"file of 2 GiB",
         [](const fs::path& b) {
             WriteFile(b / "huge", "");
             // 2^31 bytes, the first size a signed 32-bit number cannot hold. The file is
             // stretched to it without writing content.
             fs::resize_file(b / "huge", 0x80000000ull);
         },
         {"huge"},
         "",
         "files of 2 GiB or more"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        const fs::path base = scratch / "base";
        fs::create_directories(base);
        c.make(base);
        std::string err;
        const fs::path output = scratch / "out.pkv";
        EXPECT_EQ(PackItems(base, c.items, output, c.manifest, nullptr, &err), E_NOT_ALLOWED)
            << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_FALSE(fs::exists(output)) << c.what;
    }
}

// The item names an existing file below the base, yet the absolute form alone is enough for
// refusal.
TEST(Pack, AbsoluteItemsAreRefused) {
    ScratchDir scratch;
    WriteFile(scratch / "base" / "f", "x");
    std::string err;
    EXPECT_EQ(PackItems(scratch / "base", {Internal(scratch / "base" / "f")}, scratch / "o.pkv", "",
                        nullptr, &err),
              E_NOT_ALLOWED);
    EXPECT_NE(err.find("is absolute"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(scratch / "o.pkv"));
}

TEST(Pack, MarkerTemplateAndScratchFileLeaveNoTrace) {
    ScratchDir scratch, temporary;
    // Packing's temporary file goes where it can be looked for: the directory starts empty, so a
    // leftover shows. Declared after the directory, the override ends before it.
    TemporaryDirectoryOverride redirect(temporary.path());
    const fs::path base = scratch / "base";
    // A user's own file with the marker's name must survive both runs: the wildcard does not match
    // it and packing succeeds, while packing the whole directory meets it and is refused.
    WriteFile(base / "dir" / "zvempty0", "keep me");
    WriteFile(base / "dir" / "a.txt", "a");
    const auto before = ListTree(base);
    EXPECT_EQ(PackItems(base, {"dir\\*.txt"}, scratch / "ok.pkv"), S_OK);
    EXPECT_EQ(ReadFile(base / "dir" / "zvempty0"), "keep me");
    EXPECT_EQ(ListTree(base), before);
    EXPECT_TRUE(ListTree(temporary.path()).empty());
    EXPECT_EQ(PackItems(base, {"dir"}, scratch / "refused.pkv"), E_NOT_ALLOWED);
    EXPECT_EQ(ReadFile(base / "dir" / "zvempty0"), "keep me");
    EXPECT_TRUE(ListTree(temporary.path()).empty());
}

TEST(Pack, ItemsInListOrderWithDuplicatesWildcardsAndAnEndingEmptyItem) {
    ScratchDir scratch;
    const fs::path base = scratch / "base";
    WriteFile(base / "a.txt", "a");
    WriteFile(base / "b.txt", "b");
    WriteFile(base / "src" / "x.h", "x");
    WriteFile(base / "src" / "y.c", "y");
    WriteFile(base / "src" / "inc.h" / "z.c", "z");
    const fs::path container = scratch / "c.pkv";
    // "nothing*" matches nothing and is passed over, a repeated item is packed again, and the
    // empty item ends the list, so "b.txt" is not packed.
    ASSERT_EQ(PackItems(base, {"a.txt", "nothing*", "a.txt", "src\\*.h", "", "b.txt"}, container),
              S_OK);
    std::vector<std::string> names = TableNames(container);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "a.txt");
    EXPECT_EQ(names[1], "a.txt");
    // The order in which a directory lists its matches depends on the file system, so these two
    // are sorted before comparing.
    std::sort(names.begin() + 2, names.end());
    EXPECT_EQ(names[2], "x.h");
    EXPECT_EQ(names[3], "z.c");  // the matching directory is packed whole
    Check(container);
}

TEST(Pack, EmptyOrMissingManifestGivesNoManifest) {
    ScratchDir scratch;
    WriteFile(scratch / "base" / "f", "x");
    ASSERT_EQ(PackItems(scratch / "base", {"f"}, scratch / "m.pkv", ""), S_OK);
    EXPECT_EQ(Check(scratch / "m.pkv").manifestLength, 0u);
}

#if !defined(_WIN32)
TEST(Pack, AFailedContainerWriteIsAFailure) {
    // Linux offers this device: it opens, but writes to it fail for lack of space. Where it does
    // not exist the test is skipped.
    if (!fs::exists("/dev/full")) GTEST_SKIP();
    ScratchDir scratch;
    WriteFile(scratch / "base" / "f", "x");
    EXPECT_EQ(PackItems(scratch / "base", {"f"}, "/dev/full"), E_ARCHIVE_WRITE);
    EXPECT_TRUE(fs::exists("/dev/full"));  // a device is never removed
}

// A size of 0 in the header with content after it would put extraction out of step, so packing
// must refuse such a file.
TEST(Pack, FileWhoseContentDoesNotMatchItsSizeIsRefused) {
    if (!fs::exists("/proc/self/status")) GTEST_SKIP();
    ScratchDir scratch;
    fs::create_directories(scratch / "base");
    fs::create_symlink("/proc/self/status", scratch / "base" / "status");  // size 0, content not
    std::string err;
    EXPECT_EQ(PackItems(scratch / "base", {"status"}, scratch / "s.pkv", "", nullptr, &err),
              E_NOT_ALLOWED);
    EXPECT_NE(err.find("did not match its size"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(scratch / "s.pkv"));
}
#endif

TEST(Pack, WalkFromARootCurrentDirectoryKeepsWholeNames) {
    ScratchDir scratch;
    // A root path already ends in a separator, unlike "base" in other tests. Cutting the base and
    // one more separator from a found path would take the first letter of the name.
    const fs::path root = scratch.path().root_path();
    // Borrowing the scratch directory's name keeps this clear of what the root already holds.
    const std::string name = "zvwalk-" + scratch.path().filename().string();
    std::error_code error;
    fs::create_directories(root / name / "inner", error);
    if (error) GTEST_SKIP() << "cannot write to " << root;
    WriteFile(root / name / "inner" / "f.txt", "rooted");
    const fs::path container = scratch / "r.pkv";
    HResult status = PackItems(root, {name}, container);
    // Removed before the ASSERT, which would leave the test with the tree still in the root.
    fs::remove_all(root / name, error);
    ASSERT_EQ(status, S_OK);
    const fs::path destination = scratch / "dest";
    fs::create_directories(destination);
    auto* archive = new SetupArchive;
    archive->AddRef();
    EXPECT_EQ(
        archive->ExtractFile(Internal(container).c_str(), Internal(destination).c_str(), nullptr),
        S_OK);
    archive->Release();
    EXPECT_EQ(ReadFile(destination / name / "inner" / "f.txt"), "rooted");
}

}  // namespace
}  // namespace zv::test
