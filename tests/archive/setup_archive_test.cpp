// SetupArchive as a component: interfaces, reference counts, the simple
// callbacks, listing, state copying, the attach operations and the block-size
// setting of Pack.
#include "archive/setup_archive.h"

#include <gtest/gtest.h>

#include "archive/container_check.h"
#include "archive/native_file.h"

#include "tests/archive/archive_test_support.h"

namespace zv::test {
namespace {

// Drives a SetupArchive from outside, through its interface pointers and through the callbacks a
// source would make, and looks at return codes, captured output and reference counts. Held takes
// the first reference to a new archive and drops it at the end of its scope, so whatever the
// archive still refers to must be declared before it. Containers are either put together in memory
// or packed from a scratch directory. MemorySource answers Init with InitDone, while
// RefusingSource only returns an error, which covers both ways a run can begin.
struct Held {
    SetupArchive* archive = new SetupArchive;
    Held() { archive->AddRef(); }
    ~Held() { archive->Release(); }
};

TEST(SetupArchive, AnswersItsTwoInterfacesAndTheInnerUnknown) {
    Held held;
    SetupArchive* archive = held.archive;
    DataSink* sink = nullptr;
    ASSERT_EQ(archive->QueryInterface(IID_DataSink, reinterpret_cast<void**>(&sink)), S_OK);
    // Both interfaces and the inner unknown share one count. Held accounts for 1, and each
    // successful query adds one: 2 here, then 3 and 4, and 5 once the unknown is fetched.
    EXPECT_EQ(archive->ReferenceCount(), 2);
    Archiver* archiver = nullptr;
    ASSERT_EQ(sink->QueryInterface(IID_Archiver, reinterpret_cast<void**>(&archiver)), S_OK);
    EXPECT_EQ(archive->ReferenceCount(), 3);
    DataSink* back = nullptr;
    ASSERT_EQ(archiver->QueryInterface(IID_DataSink, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, sink);
    EXPECT_EQ(static_cast<Archiver*>(archive), archiver);
    EXPECT_EQ(archive->ReferenceCount(), 4);
    void* unknown = nullptr;
    ASSERT_EQ(archiver->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, archive->InnerUnknown());
    // Starts as a non-null pointer, so that the null found after the refused query proves that
    // QueryInterface cleared it.
    void* other = &other;
    EXPECT_EQ(sink->QueryInterface(IID_DataSource, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(sink->QueryInterface(IID_Archiver, nullptr), E_POINTER);
    // The four successful queries are all that was added to the first reference; the two failed
    // ones left the count alone.
    EXPECT_EQ(archive->ReferenceCount(), 5);
    back->Release();
    archiver->Release();
    sink->Release();
    static_cast<IUnknown*>(unknown)->Release();
    EXPECT_EQ(archive->ReferenceCount(), 1);
}

TEST(SetupArchive, SimpleCallbacksAndMagic) {
    Held held;
    EXPECT_EQ(held.archive->WriteDone(S_OK), E_NOTIMPL);
    EXPECT_EQ(held.archive->SeekDone(S_OK), E_NOTIMPL);
    EXPECT_EQ(held.archive->CloseDone(S_OK), S_OK);
    const char* magic = nullptr;
    EXPECT_EQ(held.archive->GetMagic(&magic), S_OK);
    EXPECT_STREQ(magic, ".pkv");
}

TEST(SetupArchive, ListingBeforeAndAfterAHead) {
    ScratchDir scratch;
    const Bytes container = Container(TableBytes({{"a.txt", 0}}), "",
                                      CompressedStream(EntryStream({{"a.txt", "", ""}})));
    MemorySource source(container);
    // The source lives on the stack. This reference belongs to the test and keeps the count above
    // zero when the archive releases its own.
    source.AddRef();
    Held held;  // goes first: it releases the source
    testing::internal::CaptureStdout();
    held.archive->PrintListing();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PKV Header is invalid\n");

    // The status is not looked at, since the test is about the listing, which now has a parsed
    // head to print from.
    held.archive->ExtractSource(&source, Internal(scratch.path()).c_str(), nullptr);
    testing::internal::CaptureStdout();
    held.archive->PrintListing();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "# files    : 1\n           : a.txt(0 bytes)\n");
}

TEST(SetupArchive, PrepareAppendsTheSeparatorAndCopyStateToCopiesTheParse) {
    ScratchDir scratch;
    MemorySource source(Container(TableBytes({}), "", {}));
    source.AddRef();
    Held first, second;
    // The separator is added only where it is missing: this path gains one, while "C:\" below
    // comes back unchanged.
    first.archive->Prepare("C:\\some\\dir", nullptr);
    EXPECT_STREQ(first.archive->Destination(), "C:\\some\\dir\\");
    first.archive->Prepare("C:\\", nullptr);
    EXPECT_STREQ(first.archive->Destination(), "C:\\");
    first.archive->AttachSource(&source, Internal(scratch.path()).c_str(), nullptr);
    source.Init(5, first.archive);  // the source answers with InitDone: the whole run
    EXPECT_EQ(first.archive->ParseState(), kParsePayload);
    EXPECT_EQ(first.archive->CopyStateTo(second.archive), S_OK);
    // The second archive was never given a source, so this state can only have come from
    // CopyStateTo.
    EXPECT_EQ(second.archive->ParseState(), kParsePayload);
}

TEST(SetupArchive, AttachFileThenInitDoneExtracts) {
    ScratchDir scratch;
    const fs::path container = scratch / "c.pkv";
    // The 2 in the table is the size of the content "ok".
    WriteBytes(container, Container(TableBytes({{"f", 2}}), "",
                                    CompressedStream(EntryStream({{"f", "", "ok"}}))));
    fs::create_directories(scratch / "dest");
    RecordingSink sink;
    Held held;
    std::FILE* file = std::fopen(container.string().c_str(), "rb");
    ASSERT_TRUE(file);
    held.archive->AttachFile(file, Internal(scratch / "dest").c_str(), &sink);
    // The test plays the source's part here. AttachFile only prepares the run and InitDone carries
    // it out before returning, so the sink and the extracted file can be examined at once.
    EXPECT_EQ(held.archive->InitDone(S_OK), S_OK);
    EXPECT_EQ(sink.finished, std::vector<HResult>{S_OK});
    EXPECT_EQ(ReadFile(scratch / "dest" / "f"), "ok");
}

TEST(SetupArchive, ExtractFileOfAMissingFileFailsWithoutTheSink) {
    RecordingSink sink;
    Held held;
    testing::internal::CaptureStderr();
    // A container that cannot be opened ends the call before the sink hears anything, not even a
    // finish. The return value and the line on stderr are the only reports.
    EXPECT_EQ(held.archive->ExtractFile("no\\such\\file.pkv", nullptr, &sink), E_FAIL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open no\\such\\file.pkv\n");
    EXPECT_TRUE(sink.calls.empty());
}

// A source whose Init fails without calling InitDone.
class RefusingSource final : public DataSource {
  public:
    HResult ZV_STDCALL QueryInterface(const Guid&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // A constant is enough, because the object is a local of the test and its lifetime does not
    // depend on references.
    std::uint32_t ZV_STDCALL AddRef() override { return 1; }
    std::uint32_t ZV_STDCALL Release() override { return 1; }
    HResult ZV_STDCALL Init(std::uint32_t, DataSink*) override { return E_NOT_ALLOWED; }
    HResult ZV_STDCALL Reserved1() override { return E_NOT_ALLOWED; }
    HResult ZV_STDCALL Close() override { return S_OK; }
    HResult ZV_STDCALL Read(std::uint32_t) override { return E_NOT_ALLOWED; }
    HResult ZV_STDCALL Reserved2() override { return E_NOT_ALLOWED; }
    HResult ZV_STDCALL Seek(std::int32_t, std::int32_t) override { return E_NOT_ALLOWED; }
    HResult ZV_STDCALL Reserved3() override { return E_NOT_ALLOWED; }
};

TEST(SetupArchive, OnFinishedComesOnceEvenWhenTheSourceRefusesInit) {
    RecordingSink sink;
    RefusingSource source;
    Held held;
    // No callback arrives from this source, so the finish has to come from ExtractSource itself,
    // on the strength of Init's return value. Comparing the whole vector checks the code and also
    // that it was delivered exactly once.
    EXPECT_EQ(held.archive->ExtractSource(&source, nullptr, &sink), E_NOT_ALLOWED);
    EXPECT_EQ(sink.finished, std::vector<HResult>{E_NOT_ALLOWED});
}

TEST(SetupArchive, ReleasesTheSinkAndTheSource) {
    RecordingSink sink;
    ScratchDir scratch;
    MemorySource source(Container(TableBytes({}), "", {}));
    source.AddRef();
    {
        // The inner scope destroys the archive before the counts are read. What remains on the
        // source is the test's own reference, and the sink is back to none.
        Held held;
        held.archive->ExtractSource(&source, Internal(scratch.path()).c_str(), &sink);
    }
    EXPECT_EQ(sink.references, 0u);
    EXPECT_EQ(source.references, 1u);
    EXPECT_EQ(source.closes, 1);
}

TEST(SetupArchive, PackBlockSettingIsSixUntilSetAndRefusesWhatTheCodecCannotUse) {
    Held held;
    SetupArchive* archive = held.archive;
    EXPECT_EQ(archive->PackBlockSetting(), 6);
    // 0 and 129 are the nearest values outside the accepted range of 1 to 128, whose two ends are
    // tried below. A refused value must leave the earlier setting in force, hence the second check
    // in the loop.
    for (std::int32_t bad : {0, -1, 129, 255}) {
        EXPECT_EQ(archive->SetPackBlockSetting(bad), E_NOT_ALLOWED) << bad;
        EXPECT_EQ(archive->PackBlockSetting(), 6) << bad;
    }
    EXPECT_EQ(archive->SetPackBlockSetting(1), S_OK);
    EXPECT_EQ(archive->SetPackBlockSetting(128), S_OK);
    EXPECT_EQ(archive->PackBlockSetting(), 128);
}

// The stream's third byte is its block-size setting.
TEST(SetupArchive, PackWritesItsStreamsWithTheSetting) {
    ScratchDir scratch;
    WriteFile(scratch / "base" / "f.txt", std::string(5000, 'x'));
    const fs::path container = scratch / "c.pkv";
    Held held;
    ASSERT_EQ(held.archive->SetPackBlockSetting(20), S_OK);
    {
        // The item "*" is relative, so Pack has to run with base as the current directory. The
        // scope limits that change to this one call.
        CurrentDirectory inBase(scratch / "base");
        RefString items[1] = {RefString("*")};
        ASSERT_EQ(held.archive->Pack(Internal(container).c_str(), 1, items, nullptr), S_OK);
    }
    ContainerReport report;
    {
        // The inner scope ends the use of this handle before ReadBytes opens the same container
        // again.
        UniqueFile file(OpenFileForReading(Internal(container).c_str()));
        ASSERT_TRUE(file);
        ASSERT_EQ(CheckContainer(file.get(), &report), S_OK) << report.problem;
    }
    EXPECT_EQ(report.files, 1u);
    const Bytes bytes = ReadBytes(container);
    // Three four-byte fields plus the table and the manifest lie before the payload. With a table
    // of 40 bytes and an empty manifest it would start at 52, and the setting would be byte 54.
    const std::size_t payload = 4 + 4 + report.tableLength + 4 + report.manifestLength;
    ASSERT_GT(bytes.size(), payload + 2);
    // Confirms the computed offset against the checker's own payload size before a byte is picked
    // relative to it.
    EXPECT_EQ(bytes.size() - payload, report.payloadBytes);
    EXPECT_EQ(bytes[payload + 2], 20);
}

}  // namespace
}  // namespace zv::test
