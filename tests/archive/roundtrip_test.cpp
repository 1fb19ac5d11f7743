// Round trips of real trees: pack, check, list, extract, compare byte for byte.
#include <gtest/gtest.h>

#include "archive/container_check.h"
#include "archive/native_file.h"
#include "archive/setup_archive.h"
#include "tests/archive/archive_test_support.h"

namespace zv::test {
namespace {

#if defined(_WIN32)
// Takes directory trees installed on the machine through the whole chain and skips a test when its
// tree is absent. CopyTree builds the input under a scratch base, PackItems writes the container
// beside it, Check walks that container, and ExtractContainer unpacks it with a new SetupArchive
// into a separate destination. The last word is with CompareTrees, which has to return an empty
// list of differences.
const fs::path kHeaders = "Z:\\usr\\include\\c++\\12";
const fs::path kWineDlls = "Z:\\usr\\lib\\i386-linux-gnu\\wine\\i386-windows";
#else
const fs::path kHeaders = "/usr/include/c++/12";
const fs::path kWineDlls = "/usr/lib/i386-linux-gnu/wine/i386-windows";
#endif

HResult ExtractContainer(const fs::path& container, const fs::path& destination,
                         RecordingSink* sink) {
    auto* archive = new SetupArchive;
    archive->AddRef();
    HResult status =
        archive->ExtractFile(Internal(container).c_str(), Internal(destination).c_str(), sink);
    // The status is already in a local here, because Release gives up the only reference this
    // function took and the archive must not be used afterwards.
    archive->Release();
    return status;
}

ContainerReport Check(const fs::path& container) {
    ContainerReport report;
    UniqueFile file(OpenFileForReading(Internal(container).c_str()));
    EXPECT_TRUE(file);
    // EXPECT_TRUE records a failure but does not stop, so this test keeps a file that did not open
    // away from CheckContainer. The caller then gets a default report.
    if (file) {
        EXPECT_EQ(CheckContainer(file.get(), &report), S_OK) << report.problem;
    }
    return report;
}

TEST(ArchiveRoundTrip, HeaderTreeWithEmptyDirectoriesAndEmptyFiles) {
    if (!fs::exists(kHeaders)) GTEST_SKIP() << "no " << kHeaders;
    ScratchDir scratch;
    const fs::path base = scratch / "base", tree = base / "tree";
    CopyTree(kHeaders, tree);
    fs::create_directories(tree / "empty" / "deeper");
    WriteFile(tree / "zero.txt", "");
    WriteFile(tree / "bits" / "zero.h", "");
    // Two files of one base name in different directories.
    WriteFile(tree / "a" / "same.txt", "first");
    WriteFile(tree / "b" / "same.txt", "second");

    const fs::path container = scratch / "out.pkv";
    std::string out, err;
    ASSERT_EQ(PackItems(base, {"tree"}, container, "PRODUCT Test|t\n", &out, &err), S_OK) << err;
    // A search from position 0 backwards can match only at offset 0, so this demands the line as
    // the very start of the output.
    EXPECT_EQ(out.rfind("START COMPRESSION USING OVNLIB\n", 0), 0u);
    EXPECT_NE(out.find("Processing file same.txt for compression\n"), std::string::npos);
    EXPECT_EQ(err, "");

    ContainerReport report = Check(container);
    EXPECT_EQ(report.files, report.tableEntries);

    RecordingSink sink;
    sink.sourceSize = static_cast<std::uint32_t>(fs::file_size(container));
    const fs::path destination = scratch / "dest";
    fs::create_directories(destination);
    ASSERT_EQ(ExtractContainer(container, destination, &sink), S_OK);
    ASSERT_EQ(sink.finished.size(), 1u);
    EXPECT_EQ(sink.finished[0], S_OK);
    EXPECT_EQ(sink.manifestText, "PRODUCT Test|t\n");
    EXPECT_EQ(sink.progress.back(), 100u);
    // Item names are relative to base, so extraction creates tree again below destination, and
    // base is the matching root to compare.
    EXPECT_EQ(CompareTrees(base, destination), std::vector<std::string>());
}

TEST(ArchiveRoundTrip, LibrariesAcrossSeveralStreams) {
    if (!fs::exists(kWineDlls)) GTEST_SKIP() << "no " << kWineDlls;
    ScratchDir scratch;
    const fs::path base = scratch / "base";
    // More than 10,000,000 bytes, so that the payload holds several streams
    // and entries run across their borders.
    ASSERT_GT(CopyTree(kWineDlls, base / "dlls", 12500000), 10000000u);
    const fs::path container = scratch / "dlls.pkv";
    ASSERT_EQ(PackItems(base, {"dlls\\*.*"}, container), S_OK);
    // The returned report is dropped, yet the expectations inside Check still fail this test for a
    // bad container.
    Check(container);
    const fs::path destination = scratch / "dest";
    fs::create_directories(destination / "dlls");
    ASSERT_EQ(ExtractContainer(container, destination, nullptr), S_OK);
    EXPECT_EQ(CompareTrees(base, destination), std::vector<std::string>());
}

}  // namespace
}  // namespace zv::test
