// Extraction through a DataSource that answers like the launcher's: callback
// order, requested sizes, limits, completeness checks and hostile containers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "archive/entry_header.h"
#include "archive/setup_archive.h"
#include "codec/codec.h"
#include "tests/archive/archive_test_support.h"

namespace zv::test {
namespace {

Bytes MakeContainer(const std::vector<Entry>& entries, const std::string& manifest = "") {
    return Container(TableFor(entries), manifest, CompressedStream(EntryStream(entries)));
}

// The same seed gives the same text, so a failure can be repeated. Near-random bytes hardly
// compress, which lets tests reckon payload sizes from text sizes.
std::string RandomText(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(n, ' ');
    for (char& c : text) {
        // The remainder is 0 to 254 and values from 0xA7 up move one higher: 0xA6 stays, 0xA7
        // becomes 0xA8 and 254 becomes 255, so 0xA7 cannot occur.
        int value = static_cast<int>(random() % 255);
        c = static_cast<char>(value >= 0xA7 ? value + 1 : value);  // never the escape byte
    }
    return text;
}

// One extraction into a scratch directory of its own, with the sink's calls and the sizes
// requested from the source kept for checks after Run. A test sets the sink's answers before
// calling Run.
struct Extraction {
    ScratchDir scratch;
    // Built from scratch, so it must stay declared after it: members are initialised in the order
    // of declaration.
    fs::path destination = scratch / "dest";
    RecordingSink sink;
    std::vector<std::uint32_t> requests;
    Extraction() { fs::create_directories(destination); }
    HResult Run(const Bytes& container, std::uint32_t chunkLimit = 0) {
        // A size already set by the test is kept. A test that wants it to stay 0 must call
        // ExtractBytes itself.
        if (!sink.sourceSize) sink.sourceSize = static_cast<std::uint32_t>(container.size());
        ExtractBytes(container, destination, &sink, &requests, chunkLimit);
        EXPECT_EQ(sink.finished.size(), 1u) << "OnFinished exactly once";
        return sink.finished.empty() ? E_FAIL : sink.finished.back();
    }
    // Everything in the scratch directory lies below the destination.
    bool NothingOutside() const {
        // Directories are listed with a trailing slash, so "dest/" itself passes while a sibling
        // such as "dest2" would not.
        for (const std::string& name : ListTree(scratch.path()))
            if (name.rfind("dest/", 0) != 0) return false;
        return true;
    }
};

// The requests mirror the container's layout: 8 bytes of magic and table length, the table, 4
// bytes of manifest length, the 18 manifest bytes, then the payload in chunks of 32768.
TEST(Extract, CallsTheSinkInOrderAndAsksForTheDescribedSizes) {
    std::vector<Entry> entries = {{"zvempty0", "docs", ""},
                                  {"readme.txt", "docs", "read me"},
                                  {"setup.dll", "", RandomText(70000, 1)}};
    Bytes container = MakeContainer(entries, "PRODUCT Demo|demo\n");
    Extraction run;
    ASSERT_EQ(run.Run(container), S_OK);
    const std::uint32_t tableLength = static_cast<std::uint32_t>(TableFor(entries).size());
    ASSERT_GE(run.requests.size(), 6u);
    EXPECT_EQ(run.requests[0], 8u);
    EXPECT_EQ(run.requests[1], tableLength);
    EXPECT_EQ(run.requests[2], 4u);
    EXPECT_EQ(run.requests[3], 18u);
    for (std::size_t i = 4; i < run.requests.size(); ++i) EXPECT_EQ(run.requests[i], 32768u);
    EXPECT_EQ(run.sink.calls, (std::vector<std::string>{"progress", "space", "progress", "manifest",
                                                        "progress", "finished"}));
    EXPECT_EQ(run.sink.spaceNeeded, 70007u);
    EXPECT_EQ(run.sink.manifestText, "PRODUCT Demo|demo\n");
    for (std::size_t i = 1; i < run.sink.progress.size(); ++i)
        EXPECT_LE(run.sink.progress[i - 1], run.sink.progress[i]);
    EXPECT_EQ(run.sink.progress.back(), 100u);
    EXPECT_EQ(ReadFile(run.destination / "docs" / "readme.txt"), "read me");
    EXPECT_EQ(ReadFile(run.destination / "setup.dll"), entries[2].content);
}

// Progress needs both the sink's progress interface and a known source size; taking away either
// one must silence it.
TEST(Extract, WithoutProgressInterfaceOrSourceSizeNoProgressCalls) {
    Bytes container = MakeContainer({{"a", "", "x"}});
    Extraction withoutInterface;
    withoutInterface.sink.withProgress = false;
    EXPECT_EQ(withoutInterface.Run(container), S_OK);
    EXPECT_TRUE(withoutInterface.sink.progress.empty());
    Extraction withoutSize;
    ExtractBytes(container, withoutSize.destination, &withoutSize.sink);  // source size 0
    EXPECT_TRUE(withoutSize.sink.progress.empty());
}

TEST(Extract, AbsentManifestIsReportedAsNone) {
    Extraction run;
    ASSERT_EQ(run.Run(MakeContainer({{"a", "", "x"}})), S_OK);
    EXPECT_EQ(run.sink.manifestCalls, 1);
    EXPECT_FALSE(run.sink.manifestPresent);
    EXPECT_EQ(run.requests[3], 32768u);  // no manifest request
}

TEST(Extract, TableAndManifestOf16384BytesAreAcceptedNotMore) {
    // 1170 entries of 9-byte names: 4 + 1170 * 14 = 16384 table bytes.
    std::vector<Entry> entries;
    for (int i = 0; i < 1170; ++i) {
        char name[16];
        // One letter and eight digits give the 9 bytes; an entry then takes 1 length byte, 9 name
        // bytes and 4 size bytes, 14 in all.
        std::snprintf(name, sizeof name, "f%08d", i);
        entries.push_back({name, "many", ""});
    }
    const Bytes table = TableFor(entries);
    ASSERT_EQ(table.size(), 16384u);
    const Bytes payload = CompressedStream(EntryStream(entries));
    const std::string manifest(16384, 'm');
    Extraction accepted;
    EXPECT_EQ(accepted.Run(Container(table, manifest, payload)), S_OK);
    EXPECT_EQ(ListTree(accepted.destination / "many").size(), 1170u);

    // One spare byte after the entries would be tolerated by the table reader, so this refusal
    // comes from the length of 16385.
    Bytes bigTable = table;
    bigTable.push_back(0);
    Extraction tableRefused;
    EXPECT_EQ(tableRefused.Run(Container(bigTable, "", payload)), E_ARCHIVE_INVALID);
    Extraction manifestRefused;
    EXPECT_EQ(manifestRefused.Run(Container(table, manifest + "m", payload)), E_ARCHIVE_INVALID);
    EXPECT_TRUE(ListTree(tableRefused.destination).empty());
    EXPECT_TRUE(ListTree(manifestRefused.destination).empty());
}

TEST(Extract, EmptyPayloadIsCompleteOnlyForAnEmptyTable) {
    Extraction empty;
    EXPECT_EQ(empty.Run(Container(TableBytes({}), "", {})), S_OK);
    EXPECT_TRUE(ListTree(empty.destination).empty());
    Extraction missing;
    EXPECT_EQ(missing.Run(Container(TableBytes({{"a", 1}}), "", {})), E_ARCHIVE_INVALID);
}

TEST(Extract, RefusesBrokenHeads) {
    const Bytes good = MakeContainer({{"a", "", "x"}});
    Bytes badMagic = good;
    badMagic[1] = 'P';
    Bytes bigT = good;
    // The table length is big-endian in bytes 4 to 7; the upper two are already 0, so 0x4001 is
    // one more than the limit of 16384.
    bigT[6] = 0x40, bigT[7] = 0x01;  // 16385
    Bytes spareTable = TableBytes({});
    spareTable.insert(spareTable.end(), 4, 0);  // four unread bytes inside T
    const Bytes spareBytes = Container(spareTable, "", {});
    const Bytes cases[] = {{}, Bytes(good.begin(), good.begin() + 5), badMagic, bigT, spareBytes};
    for (const Bytes& container : cases) {
        Extraction run;
        EXPECT_EQ(run.Run(container), E_ARCHIVE_INVALID) << container.size();
        EXPECT_TRUE(ListTree(run.destination).empty());
        EXPECT_EQ(run.sink.manifestCalls, 0);
    }
}

// Files from before the cut may already be on disk, so the test asks for failure and containment,
// not for an empty destination.
TEST(Extract, TruncatedContainersNeverSucceed) {
    std::vector<Entry> entries = {{"zvempty0", "d", ""},
                                  {"one.txt", "d", RandomText(3000, 2)},
                                  {"empty", "d\\e", ""},
                                  {"two.bin", "", RandomText(40000, 3)}};
    const Bytes container = MakeContainer(entries, "PRODUCT T|t\n");
    std::vector<std::size_t> cuts;
    // Every length below 80 covers the head, which ends before that point, and the start of the
    // payload. Larger cuts go in steps to bound the number of runs, with the cut one byte short of
    // the end added last.
    for (std::size_t cut = 0; cut < 80; ++cut) cuts.push_back(cut);
    for (std::size_t cut = 80; cut < container.size(); cut += 211) cuts.push_back(cut);
    cuts.push_back(container.size() - 1);
    for (std::size_t cut : cuts) {
        Extraction run;
        EXPECT_NE(run.Run(Bytes(container.begin(), container.begin() + cut)), S_OK) << cut;
        EXPECT_TRUE(run.NothingOutside());
    }
}

TEST(Extract, FlippedPayloadBytesNeverSucceed) {
    std::vector<Entry> entries = {{"one.txt", "d", RandomText(5000, 4) + std::string(3000, 'a')},
                                  {"two.txt", "", std::string(20000, 'b') + RandomText(900, 5)}};
    const Bytes container = MakeContainer(entries);
    // With no manifest the payload starts after 8 bytes of magic and length, the table and 4 bytes
    // of manifest length.
    const std::size_t payload = 12 + TableFor(entries).size();
    for (std::size_t at = payload; at < container.size(); at += 37) {
        Bytes damaged = container;
        // XOR with a non-zero value changes the byte whatever it held, so each run really meets
        // damage.
        damaged[at] ^= 0x5A;
        Extraction run;
        HResult status = run.Run(damaged);
        EXPECT_NE(status, S_OK) << "flip at " << at << " of " << container.size();
        EXPECT_TRUE(run.NothingOutside());
    }
}

// The containers are well formed, so the refusal shows as E_ARCHIVE_WRITE from making the entry
// and not as E_ARCHIVE_INVALID.
TEST(Extract, RefusesNamesAndPrefixesThatLeaveTheDestination) {
    const std::string escape =
        "zvarch-escape-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    const Entry cases[] = {
        {"evil", "..", "x"},          {"evil", "a\\..\\..", "x"},  {"evil", "a/../..", "x"},
        {"evil", "\\" + escape, "x"}, {"evil", "/" + escape, "x"}, {"evil", "C:\\" + escape, "x"},
        {"evil", "C:" + escape, "x"}, {"..\\evil", "", "x"},       {"../evil", "a", "x"},
        {"zvempty0", "..\\made", ""},
    };
    for (const Entry& entry : cases) {
        Extraction run;
        // Deeper than usual, so that an entry climbing out by a level or two would still land in
        // the scratch directory, where the listing below would show it.
        fs::path destination = run.scratch / "d1" / "d2" / "dest";
        fs::create_directories(destination);
        run.destination = destination;
        EXPECT_EQ(run.Run(MakeContainer({entry})), E_ARCHIVE_WRITE)
            << entry.prefix << "|" << entry.name;
        for (const std::string& name : ListTree(run.scratch.path()))
            EXPECT_TRUE(name == "d1/" || name == "d1/d2/" || name.rfind("d1/d2/dest/", 0) == 0 ||
                        name == "dest/")
                << name;
        // Rooted names would land outside the scratch directory, beyond the reach of the listing,
        // so they are looked for at the root itself.
        EXPECT_FALSE(fs::exists(fs::path("/") / escape));
        EXPECT_FALSE(fs::exists(fs::path("C:\\") / escape));
    }
}

// A marker makes its prefix and no file; with an empty prefix it leaves nothing behind. The longer
// name "zvempty0.txt" is an ordinary file, and "next" after the empty "zero" shows that a file
// without content does not put the stream out of step.
TEST(Extract, MarkersInAnyCaseMakeDirectoriesOnly) {
    Extraction run;
    ASSERT_EQ(run.Run(MakeContainer({{"ZvEmPtY0", "made\\here", ""},
                                     {"zvempty0", "", ""},
                                     {"zvempty0.txt", "made", "file"},
                                     {"file", "on\\demand", "levels made for it"},
                                     {"zero", "", ""},
                                     {"next", "", "after zero"}})),
              S_OK);
    EXPECT_EQ(ListTree(run.destination),
              (std::vector<std::string>{"made/", "made/here/", "made/zvempty0.txt", "next", "on/",
                                        "on/demand/", "on/demand/file", "zero"}));
    EXPECT_EQ(ReadFile(run.destination / "next"), "after zero");
}

TEST(Extract, PrefixesThatShareLevelsOrOnlyBytesGetEveryLevel) {
    // Each prefix shares some levels (or only the first bytes of a level)
    // with the one before: every level that is not there yet is made.
    Extraction run;
    // After "a\b\c", the prefix "a\bc" shares the bytes "a\b" but not the level, so a comparison
    // by bytes alone would leave a/bc unmade.
    ASSERT_EQ(run.Run(MakeContainer({{"1", "a\\b", "1"},
                                     {"2", "a\\b\\c", "2"},
                                     {"3", "a\\bc", "3"},
                                     {"4", "a", "4"},
                                     {"5", "ab\\b", "5"},
                                     {"6", "a\\b\\c\\d", "6"}})),
              S_OK);
    EXPECT_EQ(
        ListTree(run.destination),
        (std::vector<std::string>{"a/", "a/4", "a/b/", "a/b/1", "a/b/c/", "a/b/c/2", "a/b/c/d/",
                                  "a/b/c/d/6", "a/bc/", "a/bc/3", "ab/", "ab/b/", "ab/b/5"}));
}

TEST(Extract, NegativeSizeFieldGivesAnEmptyFile) {
    Bytes header = EntryHeaderBytes("neg", "", 0);
    // Eleven octal sevens are 2^33 - 1, whose low 32 bits are all ones, or -1 as a signed 32-bit
    // number. The entry is then treated as having no content.
    std::memcpy(header.data() + 124, "37777777777", 11);
    // The checksum depends on the header's bytes, so it has to be stored after the size field is
    // changed.
    StoreHeaderChecksum(header.data());
    Extraction run;
    ASSERT_EQ(run.Run(Container(TableBytes({{"neg", 0}}), "", CompressedStream(header))), S_OK);
    EXPECT_EQ(fs::file_size(run.destination / "neg"), 0u);
}

TEST(Extract, SecondExtractionIntoTheSameDestinationFailsAtTheFirstFile) {
    const Bytes container =
        MakeContainer({{"zvempty0", "d", ""}, {"a", "d", "first"}, {"b", "", "second"}});
    Extraction run;
    ASSERT_EQ(run.Run(container), S_OK);
    WriteFile(run.destination / "d" / "a", "changed");
    // With "b" gone, its name is free; were the run to go on after failing at "a", the file would
    // come back and be seen.
    fs::remove(run.destination / "b");
    RecordingSink again;
    ExtractBytes(container, run.destination, &again);
    EXPECT_EQ(again.finished, std::vector<HResult>{E_ARCHIVE_WRITE});
    EXPECT_EQ(ReadFile(run.destination / "d" / "a"), "changed");
    EXPECT_FALSE(fs::exists(run.destination / "b"));
}

TEST(Extract, CancelKeepsWhatWasWrittenAndClosesThePartialFile) {
    // More than one block of 1,000,000 bytes, so that a block is decoded and
    // written before the cancel.
    const std::string big = RandomText(1300000, 6);
    const Bytes container = MakeContainer({{"first", "", "done"}, {"big", "", big}});
    ASSERT_GT(container.size(), 1300000u);
    const HResult answers[] = {E_CANCELLED, E_FAIL};
    for (HResult answer : answers) {
        Extraction run;
        run.sink.cancelAnswer = answer;
        // 36 chunks of 32768 are 1,179,648 bytes, more than one block of nearly incompressible
        // data but less than the whole payload.
        run.sink.cancelAtProgressCall = 3 + 36;  // 36 payload chunks fed: the first block is out
        EXPECT_EQ(run.Run(container), answer);
        EXPECT_EQ(ReadFile(run.destination / "first"), "done");
        ASSERT_TRUE(fs::exists(run.destination / "big"));
        EXPECT_LT(fs::file_size(run.destination / "big"), big.size());
        EXPECT_EQ(big.compare(0, fs::file_size(run.destination / "big"),
                              ReadFile(run.destination / "big")),
                  0);
        // Windows normally refuses to remove a file that is still open, so a leaked handle fails
        // here.
        EXPECT_TRUE(fs::remove(run.destination / "big"));  // closed
        EXPECT_EQ(run.sink.progress.size(), 40u);
    }
}

// Space is asked before the manifest callback and both come before the first entry, so either
// refusal becomes the outcome and leaves the destination empty.
TEST(Extract, SpaceOrManifestRefusalStopsBeforeAnythingIsWritten) {
    const Bytes container = MakeContainer({{"a", "d", "x"}}, "PRODUCT P|p\n");
    Extraction space;
    space.sink.spaceAnswer = E_NO_SPACE;
    EXPECT_EQ(space.Run(container), E_NO_SPACE);
    EXPECT_EQ(space.sink.manifestCalls, 0);
    EXPECT_TRUE(ListTree(space.destination).empty());
    Extraction manifest;
    manifest.sink.manifestAnswer = E_CANCELLED;
    EXPECT_EQ(manifest.Run(container), E_CANCELLED);
    EXPECT_TRUE(ListTree(manifest.destination).empty());
}

// A payload of exactly two chunks, made of stored blocks: the end of data
// comes as a third, empty read, whose FeedFinal decodes everything.
Bytes ExactMultiplePayload(std::vector<Entry>* entries) {
    // Looks for a block size and content length whose stored form is 65536 bytes. The first hit is
    // 511 with 63872 bytes of content: the stream is 64897 bytes, 127 full blocks, and 4 + 5 * 127
    // + 64897 = 65536.
    for (std::size_t blockSize = 511; blockSize > 400; --blockSize) {
        for (std::size_t content = 60000; content < 65536; ++content) {
            const std::size_t stream = 1025 + content;  // two headers, "1", the content
            const std::size_t size = 4 + 5 * ((stream + blockSize - 1) / blockSize) + stream;
            if (size != 65536) continue;
            *entries = {{"first", "", "1"}, {"pad", "", RandomText(content, 7)}};
            return StoredStream(EntryStream(*entries), blockSize);
        }
    }
    return {};
}

TEST(Extract, PayloadOfExactlyTwoChunksEndsWithAnEmptyFinalRead) {
    std::vector<Entry> entries;
    const Bytes payload = ExactMultiplePayload(&entries);
    ASSERT_EQ(payload.size(), 65536u);
    const Bytes container = Container(TableFor(entries), "", payload);
    Extraction run;
    ASSERT_EQ(run.Run(container), S_OK);
    // The table's length is not under test, so that element is compared with itself; what counts
    // is the third request of 32768 after the two that emptied the source.
    EXPECT_EQ(run.requests,
              (std::vector<std::uint32_t>{8, run.requests[1], 4, 32768, 32768, 32768}));
    EXPECT_EQ(ReadFile(run.destination / "pad"), entries[1].content);

    // A drain failure in that final empty read is the outcome, not end-of-data.
    Extraction again;
    WriteFile(again.destination / "first", "exists");
    EXPECT_EQ(again.Run(container), E_ARCHIVE_WRITE);
}

TEST(Extract, IncompleteEntryStreamsAreInvalid) {
    const std::vector<Entry> two = {{"a", "", "aaaa"}, {"b", "", "bbbbbbbb"}};
    // A header is 512 bytes and content follows without padding: 512 + 4 = 516 ends "aaaa", so the
    // first cut leaves 100 bytes of the second header and the second cut leaves 5 of the 8 bytes
    // of "b".
    const Bytes stream = EntryStream(two);
    struct Case {
        const char* what;
        Bytes table;
        Bytes stream;
    } cases[] = {
        {"ends inside a header", TableFor(two), Bytes(stream.begin(), stream.begin() + 516 + 100)},
        {"ends inside content", TableFor(two), Bytes(stream.begin(), stream.end() - 3)},
        {"fewer files than listed", TableBytes({{"a", 4}, {"b", 8}, {"c", 1}}), stream},
        {"fewer bytes than listed", TableBytes({{"a", 4}, {"b", 9}}), stream},
    };
    for (const Case& c : cases) {
        Extraction run;
        EXPECT_EQ(run.Run(Container(c.table, "", CompressedStream(c.stream))), E_ARCHIVE_INVALID)
            << c.what;
    }
}

TEST(Extract, ManyStoredBlocksNeverSucceedSilently) {
    // Stored bytes are read one at a time, which can drain the queue inside
    // Feed; the outcome must be a failure or a complete, correct extraction.
    const std::vector<Entry> entries = {{"stored", "", RandomText(600000, 8)}};
    const Bytes container =
        Container(TableFor(entries), "", StoredStream(EntryStream(entries), 40));
    Extraction run;
    HResult status = run.Run(container);
    // Both outcomes are allowed here; success counts only when the content is right, and failure
    // only with E_ARCHIVE_INVALID.
    if (status == S_OK) {
        EXPECT_EQ(ReadFile(run.destination / "stored"), entries[0].content);
    } else {
        EXPECT_EQ(status, E_ARCHIVE_INVALID);
    }
}

TEST(Extract, BlocksDecodedSideBySideGiveTheSameFilesAndFailures) {
    // Five blocks of 166,666 bytes (setting 1), decoded on up to four workers.
    struct Workers {
        // The worker count outlives a single extraction, so it is put back by a destructor, which
        // also runs when an ASSERT leaves the test early.
        Workers() { SetDecompressWorkers(4); }
        ~Workers() { SetDecompressWorkers(1); }
    } workers;
    // a.bin is longer than one block, so blocks written in the order they finish instead of stream
    // order would spoil its content.
    const std::vector<Entry> entries = {
        {"a.bin", "", RandomText(300000, 21)},
        {"b.txt", "d", std::string(100000, 'x') + RandomText(350000, 22)}};
    const Bytes container =
        Container(TableFor(entries), "", CompressedStream(EntryStream(entries), 1));
    Extraction run;
    ASSERT_EQ(run.Run(container), S_OK);
    EXPECT_EQ(ReadFile(run.destination / "a.bin"), entries[0].content);
    EXPECT_EQ(ReadFile(run.destination / "d" / "b.txt"), entries[1].content);

    for (std::size_t cut : {container.size() / 2, container.size() - 3}) {
        Extraction truncated;
        EXPECT_NE(truncated.Run(Bytes(container.begin(), container.begin() + cut)), S_OK) << cut;
        EXPECT_TRUE(truncated.NothingOutside());
    }
    Bytes damaged = container;
    damaged[container.size() * 3 / 4] ^= 0x5A;
    Extraction flipped;
    EXPECT_NE(flipped.Run(damaged), S_OK);
    EXPECT_TRUE(flipped.NothingOutside());
}

TEST(Extract, WithoutDestinationUsesTheCurrentDirectory) {
    ScratchDir scratch;
    CurrentDirectory here(scratch.path());
    MemorySource source(MakeContainer({{"f", "sub\\dir", "content"}}));
    // The source is on the stack, so the test holds a reference that it does not give back;
    // balanced calls by the archive then cannot bring the count to zero.
    source.AddRef();
    RecordingSink sink;
    auto* archive = new SetupArchive;
    archive->AddRef();
    archive->ExtractSource(&source, nullptr, &sink);
    archive->Release();
    EXPECT_EQ(sink.finished, std::vector<HResult>{S_OK});
    EXPECT_EQ(ReadFile(scratch / "sub" / "dir" / "f"), "content");
}

}  // namespace
}  // namespace zv::test
