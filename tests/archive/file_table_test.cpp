/*
 * Exercises FileTable in both directions, building tables with AddEntry and reading them back from
 * raw bytes through ReadTable. The layout checked is a big-endian count of 4 bytes, then for each
 * entry a length byte, the name and a 4-byte size. Reading is tried at its limits, with spare and
 * missing bytes. The tables are heap objects that count references, so a test takes one reference
 * after new and gives it back at the end.
 */
#include "archive/file_table.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/archive/archive_test_support.h"

namespace zv::test {
namespace {

// A table read from bytes; null when Read fails.
FileTable* ReadTable(const Bytes& bytes) {
    // The caller gets the one reference and must release it; on failure it is given back here, so
    // null leaves nothing to free.
    auto* table = new FileTable;
    table->AddRef();
    ByteReaderObject reader;
    reader.AddRef();
    if (!reader.Parse(bytes.data(), static_cast<std::uint32_t>(bytes.size()), table)) {
        table->Release();
        return nullptr;
    }
    return table;
}

TEST(FileTable, WritesCountNamesAndSizesBigEndian) {
    auto* table = new FileTable;
    table->AddRef();
    table->AddEntry("ab", 0x01020304);
    table->AddEntry("", 5);
    ByteWriterObject writer;
    writer.AddRef();
    // 4 bytes of count, 7 for "ab" and 5 for the empty name, whose length byte is 0.
    ASSERT_EQ(writer.SerializeObject(table), 16u);
    const Bytes expected = {0, 0, 0, 2, 2, 'a', 'b', 1, 2, 3, 4, 0, 0, 0, 0, 5};
    EXPECT_EQ(Bytes(writer.GetData(), writer.GetData() + 16), expected);
    EXPECT_EQ(table->SerializedLength(), 16u);
    table->Release();
}

TEST(FileTable, AcceptsUpToThreeSpareBytes) {
    Bytes table = TableBytes({{"a.txt", 3}, {"b", 0}});
    for (int spare = 0; spare <= 4; ++spare) {
        Bytes bytes = table;
        bytes.insert(bytes.end(), spare, 0xEE);
        FileTable* read = ReadTable(bytes);
        EXPECT_EQ(read != nullptr, spare < 4) << spare << " spare bytes";
        if (read) {
            EXPECT_EQ(read->EntryCount(), 2u);
            read->Release();
        }
    }
}

TEST(FileTable, RefusesEntriesRunningPastTheRange) {
    Bytes table = TableBytes({{"name", 7}});
    for (std::size_t cut = 1; cut < table.size(); ++cut)
        EXPECT_EQ(ReadTable(Bytes(table.begin(), table.end() - cut)), nullptr) << cut;
    // The count promises over four billion entries but the bytes end after one; reading must stop
    // at the missing second entry.
    Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 1, 'x', 0, 0, 0, 1};
    EXPECT_EQ(ReadTable(huge), nullptr);
}

TEST(FileTable, TotalSaturatesAndCountTruncates) {
    auto* table = new FileTable;
    table->AddRef();
    table->AddEntry("a", 0xFFFFFFF0u);
    table->AddEntry("b", 0x20);
    std::uint16_t count = 0;
    std::uint32_t total = 0;
    table->GetTotals(&count, &total);
    EXPECT_EQ(count, 2);
    // The true sum is 0x100000010, which would wrap to 0x10 in 32 bits.
    EXPECT_EQ(total, 0xFFFFFFFFu);  // never wrapped to a small sum that passes a space check
    EXPECT_EQ(table->TotalBytes(), 0x100000010ull);
    table->Release();
}

TEST(FileTable, WriteWithLengthPutsTheLengthFirst) {
    ScratchDir scratch;
    const fs::path path = scratch / "table.bin";
    auto* table = new FileTable;
    table->AddRef();
    table->AddEntry("x", 1);
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    ASSERT_TRUE(file);
    // The result counts the 10 table bytes, not the 4 length bytes before them.
    EXPECT_EQ(table->WriteWithLength(file), 10);
    std::fclose(file);
    Bytes expected = {0, 0, 0, 10};
    Bytes body = TableBytes({{"x", 1}});
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(ReadBytes(path), expected);
    table->Release();
}

TEST(FileTable, PrintsCountAndEntries) {
    auto* table = new FileTable;
    table->AddRef();
    table->AddEntry("setup.dll", 1234);
    table->AddEntry("readme", 0);
    testing::internal::CaptureStdout();
    table->Print();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "# files    : 2\n"
              "           : setup.dll(1234 bytes)\n"
              "           : readme(0 bytes)\n");
    table->Release();
}

TEST(FileTable, AnswersUnknownAndSerializableOnly) {
    auto* table = new FileTable;
    table->AddRef();
    void* out = &out;
    EXPECT_EQ(table->QueryInterface(IID_Serializable, &out), S_OK);
    EXPECT_EQ(out, static_cast<Serializable*>(table));
    table->Release();
    EXPECT_EQ(table->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, table->InnerUnknown());
    table->Release();
    EXPECT_EQ(table->QueryInterface(IID_ByteWriter, &out), E_NOINTERFACE);
    // The variable still held the earlier pointer, so null here shows that the refused query
    // cleared it.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(table->QueryInterface(IID_Serializable, nullptr), E_POINTER);
    // The two successful queries each added a reference, given back above, and the failed ones
    // added none.
    EXPECT_EQ(table->ReferenceCount(), 1);
    table->Release();
}

}  // namespace
}  // namespace zv::test
