// ByteWriter and ByteReader: the encodings byte for byte, growth in granules,
// patches, positions, reads that would run past the end, and a Serializable
// that round-trips through both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/byte_reader.h"
#include "components/byte_writer.h"

namespace zv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the written bytes so they can be compared as a value. A writer that has no storage yet
// returns null from GetData, which becomes an empty vector here.
Bytes Output(ByteWriterObject& writer) {
    const std::uint8_t* data = writer.GetData();
    return data != nullptr ? Bytes(data, data + writer.GetLength()) : Bytes();
}

using Writer = ScopedComponent<ByteWriterObject>;
using Reader = ScopedComponent<ByteReaderObject>;

TEST(ByteWriterTest, IntegersAreBigEndian) {
    auto* writer = new ByteWriterObject;
    // Counted by hand here, where the other writer tests use the scoped wrapper: this AddRef is
    // paired with the Release at the end of the test.
    writer->AddRef();
    EXPECT_EQ(writer->GetData(), nullptr);
    EXPECT_EQ(writer->WriteU32(1), 4u);
    EXPECT_EQ(Output(*writer), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(writer->GetLength(), 4u);
    EXPECT_EQ(writer->WriteU16(0x1234), 2u);
    EXPECT_EQ(writer->WriteU8(0xAB), 1u);
    EXPECT_EQ(Output(*writer), (Bytes{0, 0, 0, 1, 0x12, 0x34, 0xAB}));
    EXPECT_EQ(writer->GetPosition(), 7u);
    writer->Release();
}

// Each row writes one string into a fresh writer. The expected result counts the length prefix as
// well as the text, so an absent short string still returns 1 and an absent long one 2.
TEST(ByteWriterTest, StringEncodings) {
    const std::string max(255, 's');
    const struct {
        const char* name;
        std::uint32_t (*write)(ByteWriterObject&, const std::string&);
        Bytes expected;
        std::uint32_t result;
    } cases[] = {
        {"absent text",
         [](ByteWriterObject& w, const std::string&) { return w.WriteString(nullptr); },
         {0},
         1},
        {"short",
         [](ByteWriterObject& w, const std::string&) { return w.WriteString("ab"); },
         {2, 'a', 'b'},
         3},
        {"three parts",
         [](ByteWriterObject& w, const std::string&) {
             // The three parts share one length byte and a null part adds nothing: 2 + 0 + 3 = 5
             // bytes of text, 6 with the prefix.
             return w.WriteString3("ab", nullptr, "cde");
         },
         {5, 'a', 'b', 'c', 'd', 'e'},
         6},
        {"long",
         [](ByteWriterObject& w, const std::string&) { return w.WriteLongString("hi"); },
         {0, 2, 'h', 'i'},
         4},
        {"long absent",
         [](ByteWriterObject& w, const std::string&) { return w.WriteLongString(nullptr); },
         {0, 0},
         2},
    };
    for (const auto& c : cases) {
        Writer writer;
        EXPECT_EQ(c.write(writer, max), c.result) << c.name;
        EXPECT_EQ(Output(writer), c.expected) << c.name;
    }
}

TEST(ByteWriterTest, ShortStringLimitIs255Bytes) {
    Writer writer;
    const std::string max(255, 's');
    // One length byte plus 255 characters, the largest length a single byte can hold.
    EXPECT_EQ(writer.WriteString(max.c_str()), 256u);
    EXPECT_EQ(writer.GetLength(), 256u);
    EXPECT_EQ(writer.GetData()[0], 255);
    EXPECT_EQ(writer.GetData()[255], 's');

    // Longer texts cannot be told by their length byte: nothing is written.
    const std::string over(256, 'o');
    EXPECT_EQ(writer.WriteString(over.c_str()), 0u);
    // The limit applies to the sum of the parts: 255 + 1 = 256 is one too many, though each part
    // alone would fit.
    EXPECT_EQ(writer.WriteString3(max.c_str(), "x", nullptr), 0u);
    const std::string huge(65536, 'h');
    EXPECT_EQ(writer.WriteLongString(huge.c_str()), 0u);
    EXPECT_EQ(writer.GetLength(), 256u);
    // Starting one character in leaves 65535, the largest 16-bit length, so the call writes 2 +
    // 65535 = 65537 bytes.
    EXPECT_EQ(writer.WriteLongString(huge.c_str() + 1), 65537u);
}

TEST(ByteWriterTest, GrowsInGranulesAndResets) {
    Writer writer;
    writer.WriteU8(7);
    EXPECT_EQ(writer.Capacity(), 1024u);
    // A null source still advances the position, so space can be reserved for later patching. With
    // the byte already written this makes 1 + 1023 = 1024, which must not trigger growth yet.
    EXPECT_EQ(writer.WriteBytes(nullptr, 1023), 1023u);  // exactly full
    EXPECT_EQ(writer.Capacity(), 1024u);
    EXPECT_EQ(writer.GetData()[1023], 0);  // skipped bytes are zero
    writer.WriteU8(8);
    EXPECT_EQ(writer.Capacity(), 2048u);
    EXPECT_EQ(writer.GetData()[0], 7);  // carried over
    EXPECT_EQ(writer.GetData()[1024], 8);

    // Reset gives up the storage too, not just the length, so the next write allocates again and
    // starts at offset 0.
    EXPECT_EQ(writer.Reset(), S_OK);
    EXPECT_EQ(writer.GetLength(), 0u);
    EXPECT_EQ(writer.Capacity(), 0u);
    writer.WriteU16(0xBEEF);
    EXPECT_EQ(Output(writer), (Bytes{0xBE, 0xEF}));

    const std::uint8_t raw[] = {1, 2, 3};
    EXPECT_EQ(writer.WriteBytes(raw, 3), 3u);
    EXPECT_EQ(writer.WriteBytes(raw, 0), 0u);
    EXPECT_EQ(Output(writer), (Bytes{0xBE, 0xEF, 1, 2, 3}));
}

TEST(ByteWriterTest, PatchesInsideTheArrayOnly) {
    Writer writer;
    writer.WriteU32(0);
    writer.WriteU8(9);
    EXPECT_EQ(writer.PatchU32(0, 0x01020304), 4u);
    // Overlaps the previous patch on purpose: offset 3 held 04 and offset 4 held 9, and both are
    // replaced. Patching never moves the write position, which stays at 5.
    EXPECT_EQ(writer.PatchU16(3, 0xAABB), 2u);
    EXPECT_EQ(writer.GetPosition(), 5u);
    EXPECT_EQ(Output(writer), (Bytes{1, 2, 3, 0xAA, 0xBB}));

    // The bound is the allocated capacity, not the written length of 5: 1020 + 4 = 1024 just fits,
    // while 1021 + 4 = 1025 does not.
    EXPECT_EQ(writer.PatchU32(1020, 1), 4u);  // the last four bytes of 1024
    EXPECT_EQ(writer.PatchU32(1021, 1), 0u);
    EXPECT_EQ(writer.PatchU16(1023, 1), 0u);
    // In 32 bits this offset plus 2 wraps round to 1, so a bounds check made by plain addition
    // would let it through.
    EXPECT_EQ(writer.PatchU16(0xFFFFFFFFu, 1), 0u);
    EXPECT_EQ(writer.GetPosition(), 5u);

    Writer fresh;
    // Before the first write there is no storage, so even offset 0 is refused.
    EXPECT_EQ(fresh.PatchU16(0, 1), 0u);
}

// A small table: a count, then name (short string) and size per entry. Read
// fails when any read comes back 0 or more than 3 bytes are left over.
class NameTable final : public Component<Serializable, IID_Serializable> {
  public:
    struct Entry {
        std::string name;
        std::uint32_t size;
    };
    std::vector<Entry> entries;
    // Makes Write fail before it emits anything, to show how the writer reports an object's
    // failure.
    bool fail_write = false;

    HResult ZV_STDCALL Write(ByteWriter* writer) override {
        if (fail_write) return E_FAIL;
        writer->WriteU32(static_cast<std::uint32_t>(entries.size()));
        for (const Entry& e : entries) {
            writer->WriteString(e.name.c_str());
            writer->WriteU32(e.size);
        }
        return S_OK;
    }
    // Appends to entries without clearing them, and entries read before a failure stay. Parse into
    // a fresh table each time.
    HResult ZV_STDCALL Read(ByteReader* reader) override {
        std::uint32_t count = 0;
        if (reader->ReadU32(&count) == 0) return E_FAIL;
        for (std::uint32_t i = 0; i < count; ++i) {
            RefString name;
            std::uint32_t size = 0;
            // Zero can stand for failure because even an empty name consumes its length byte and
            // returns 1.
            if (reader->ReadString(&name) == 0 || reader->ReadU32(&size) == 0) return E_FAIL;
            // The text is copied into a std::string because the RefString ends with this pass of
            // the loop.
            entries.push_back({name.CStr(), size});
        }
        return reader->IsAtEnd() ? S_OK : E_FAIL;
    }
};

TEST(ByteStreamTest, SerializableRoundTripAndParse) {
    auto* table = new NameTable;
    table->AddRef();
    table->entries = {{"setup.ini", 120}, {"", 0}, {"data\\big.bin", 0x01020304}};
    Writer writer;
    const std::uint32_t written = writer.SerializeObject(table);
    // The count takes 4 bytes, and each entry a length byte, its text and a 4-byte size. The names
    // have 9, 0 and 12 characters, so the total is 4 + 14 + 5 + 17 = 40.
    EXPECT_EQ(written, 4u + (10 + 4) + (1 + 4) + (13 + 4));
    EXPECT_EQ(writer.GetLength(), written);
    EXPECT_EQ(writer.SerializeObject(table), written);  // starts afresh
    EXPECT_EQ(writer.WriteObject(*table), written);     // appends
    EXPECT_EQ(writer.GetLength(), 2 * written);

    // Takes only the first of the two copies now in the writer, and keeps it apart from the
    // writer, which is used again below.
    const Bytes bytes(writer.GetData(), writer.GetData() + written);
    Reader reader;
    auto* copy = new NameTable;
    copy->AddRef();
    EXPECT_EQ(reader.Parse(bytes.data(), written, copy), 1);
    ASSERT_EQ(copy->entries.size(), 3u);
    EXPECT_EQ(copy->entries[2].name, "data\\big.bin");
    EXPECT_EQ(copy->entries[2].size, 0x01020304u);

    // Every truncation is detected; up to 3 trailing bytes are accepted.
    for (std::uint32_t size = 0; size < written; ++size) {
        // A new table per size, since a failed Read may leave entries behind. The last field ends
        // on the last byte, so any cut makes some read come up short before the 3-byte allowance
        // of IsAtEnd can matter.
        auto* partial = new NameTable;
        partial->AddRef();
        EXPECT_EQ(reader.Parse(bytes.data(), size, partial), 0) << size;
        partial->Release();
    }
    Bytes padded = bytes;
    padded.insert(padded.end(), {0, 0, 0});
    auto* padded_table = new NameTable;
    padded_table->AddRef();
    EXPECT_EQ(reader.Parse(padded.data(), static_cast<std::uint32_t>(padded.size()), padded_table),
              1);
    EXPECT_EQ(reader.Parse(nullptr, 4, padded_table), 0);

    table->fail_write = true;
    EXPECT_EQ(writer.SerializeObject(table), 0u);
    // The cast selects the overload that takes a pointer; the earlier call passed a reference.
    EXPECT_EQ(writer.WriteObject(static_cast<Serializable*>(nullptr)), 0u);
    padded_table->Release();
    copy->Release();
    // Reaching zero here shows that the writer kept no reference to the table.
    EXPECT_EQ(table->Release(), 0u);
}

TEST(ByteReaderTest, IntegersAndStrings) {
    // Read strictly in order by the calls below, so a changed entry shifts whatever follows it.
    // The pieces add up to 4 + 3 + 1 + 4 + 4 + 4 + 3 + 2 = 25 bytes, the final position.
    const std::uint8_t bytes[] = {0,    0,    1,    0,    // U32 256
                                  0x12, 0x34, 0xAB,       // U16, U8
                                  0,                      // empty short string
                                  3,    'a',  0,    'b',  // short string holding a zero
                                  0,    2,    'h',  'i',  // long string
                                  3,    'x',  'y',  'z',  // short string, copied
                                  0,    1,    'q',        // long string, copied
                                  9,    8};               // raw bytes
    Reader reader;
    EXPECT_EQ(reader.Attach(bytes, sizeof bytes), S_OK);
    std::uint32_t u32 = 0;
    EXPECT_EQ(reader.ReadU32(&u32), 4u);
    EXPECT_EQ(u32, 256u);
    EXPECT_EQ(reader.GetPosition(), 4u);
    std::uint16_t u16 = 0;
    std::uint8_t u8 = 0;
    EXPECT_EQ(reader.ReadU16(&u16), 2u);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(reader.ReadU8(&u8), 1u);
    EXPECT_EQ(u8, 0xAB);

    // Starts with text so that reading an empty string has to overwrite it, not just leave it
    // alone.
    RefString text("old");
    EXPECT_EQ(reader.ReadString(&text), 1u);
    EXPECT_STREQ(text.CStr(), "");
    // The return value counts bytes consumed, 1 + 3 = 4, while the resulting text stops at the
    // embedded zero and has length 1.
    EXPECT_EQ(reader.ReadString(&text), 4u);
    EXPECT_STREQ(text.CStr(), "a");
    EXPECT_EQ(text.Length(), 1);
    EXPECT_EQ(reader.ReadLongString(&text), 4u);
    EXPECT_STREQ(text.CStr(), "hi");

    char* copy = nullptr;
    // The copying reads hand over a new[] array that the caller must free with delete[].
    EXPECT_EQ(reader.ReadStringCopy(&copy), 4u);
    EXPECT_STREQ(copy, "xyz");
    delete[] copy;
    EXPECT_EQ(reader.ReadLongStringCopy(&copy), 3u);
    EXPECT_STREQ(copy, "q");
    delete[] copy;

    std::uint8_t raw[2] = {};
    EXPECT_EQ(reader.ReadBytes(raw, 2), 2u);
    EXPECT_EQ(raw[0], 9);
    EXPECT_EQ(raw[1], 8);
    EXPECT_EQ(reader.GetPosition(), sizeof bytes);
    // The reader works on the caller's own array and makes no copy, so that array must outlive the
    // reading.
    EXPECT_EQ(reader.GetData(), bytes);
    EXPECT_EQ(reader.GetSize(), sizeof bytes);
}

TEST(ByteReaderTest, ReadsPastTheEndReturnZeroAndTouchNothing) {
    // Each range is exactly what the read finds; the read needs more.
    const std::uint8_t bytes[] = {5, 'a', 'b', 'c', 0xEE};
    // Each row attaches only the first size bytes of the array. Its leading 5 then acts as a short
    // length, or with 'a' (61) as the long length 0x0561 = 1377, both more than the range holds.
    const struct {
        const char* name;
        std::uint32_t size;
        std::uint32_t (*read)(ByteReaderObject&);
    } cases[] = {
        {"U8 of nothing", 0,
         [](ByteReaderObject& r) {
             std::uint8_t v = 0;
             return r.ReadU8(&v);
         }},
        {"U16 of 1", 1,
         [](ByteReaderObject& r) {
             std::uint16_t v = 0;
             return r.ReadU16(&v);
         }},
        {"U32 of 3", 3,
         [](ByteReaderObject& r) {
             std::uint32_t v = 0;
             return r.ReadU32(&v);
         }},
        {"string of 5 in 4", 4,
         [](ByteReaderObject& r) {
             RefString s;
             return r.ReadString(&s);
         }},
        {"string length of 0", 0,
         [](ByteReaderObject& r) {
             RefString s;
             return r.ReadString(&s);
         }},
        {"long string length of 1", 1,
         [](ByteReaderObject& r) {
             RefString s;
             return r.ReadLongString(&s);
         }},
        {"long string of 0x5 61 in 4", 4,
         [](ByteReaderObject& r) {
             RefString s;
             return r.ReadLongString(&s);
         }},
        {"copy of 5 in 4", 4,
         [](ByteReaderObject& r) {
             // Starts as a non-null pointer, because a failed copy must set it to null. If it does
             // not, the row returns 99 and the check for 0 fails.
             char* s = reinterpret_cast<char*>(&r);
             const std::uint32_t n = r.ReadStringCopy(&s);
             return s == nullptr ? n : 99u;
         }},
        {"bytes 6 of 5", 5,
         [](ByteReaderObject& r) {
             std::uint8_t b[6];
             return r.ReadBytes(b, 6);
         }},
    };
    for (const auto& c : cases) {
        Reader reader;
        reader.Attach(bytes, c.size);
        EXPECT_EQ(c.read(reader), 0u) << c.name;
        // A failed string read must not consume its length prefix either, so the position stays at
        // 0 in these rows too.
        EXPECT_EQ(reader.GetPosition(), 0u) << c.name;
    }

    Reader reader;
    reader.Attach(bytes, sizeof bytes);
    std::uint8_t skip = 0;
    reader.ReadU8(&skip);
    std::uint32_t value = 77;
    EXPECT_EQ(reader.ReadU32(&value), 4u);  // 'a' 'b' 'c' EE fits
    // All five bytes are used up by now. The failed read leaves value as the previous one set it.
    EXPECT_EQ(reader.ReadU32(&value), 0u);
    EXPECT_EQ(value, 0x616263EEu);

    Reader empty;  // nothing attached
    EXPECT_EQ(empty.ReadU8(&skip), 0u);
    // A null range is accepted but counts as empty, whatever size is passed with it.
    EXPECT_EQ(empty.Attach(nullptr, 100), S_OK);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.ReadU8(&skip), 0u);
}

TEST(ByteReaderTest, IsAtEndOverEightBytes) {
    const std::uint8_t bytes[8] = {};
    Reader reader;
    reader.Attach(bytes, 8);
    for (std::uint32_t position = 0; position <= 8; ++position) {
        reader.SetPosition(position);
        ASSERT_EQ(reader.GetPosition(), position);
        // At the end means three or fewer bytes left: at position 4 four remain and the answer is
        // false, at 5 three remain and it is true.
        EXPECT_EQ(reader.IsAtEnd(), position >= 5) << position;
    }
    // Ranges shorter than four bytes count as finished from the start, before anything is read.
    for (std::uint32_t size = 0; size < 4; ++size) {
        reader.Attach(bytes, size);
        EXPECT_TRUE(reader.IsAtEnd()) << size;
    }
}

TEST(ByteReaderTest, SetPositionAndSkipStayInsideTheRange) {
    const std::uint8_t bytes[10] = {};
    Reader reader;
    reader.Attach(bytes, 10);
    EXPECT_EQ(reader.SetPosition(4), S_OK);
    // A position past the end is ignored, yet the call still returns S_OK, so the result does not
    // tell whether it moved. Position 10, just behind the last byte, is allowed.
    EXPECT_EQ(reader.SetPosition(11), S_OK);
    EXPECT_EQ(reader.GetPosition(), 4u);
    reader.SetPosition(10);
    EXPECT_EQ(reader.GetPosition(), 10u);
    reader.SetPosition(2);
    EXPECT_EQ(reader.Skip(5), S_OK);
    EXPECT_EQ(reader.GetPosition(), 7u);
    // Unlike SetPosition, Skip clamps to the end. A plain 32-bit sum would wrap here, 7 +
    // 0xFFFFFFFF giving 6, and move the reader backwards.
    EXPECT_EQ(reader.Skip(0xFFFFFFFFu), S_OK);
    EXPECT_EQ(reader.GetPosition(), 10u);
    EXPECT_EQ(reader.Detach(), S_OK);
    EXPECT_EQ(reader.GetPosition(), 0u);
    EXPECT_EQ(reader.GetSize(), 0u);
    EXPECT_EQ(reader.GetData(), nullptr);
}

TEST(ByteStreamTest, InterfacesAnswered) {
    Reader reader;
    Writer writer;
    void* out = nullptr;
    ASSERT_EQ(reader.QueryInterface(IID_ByteReader, &out), S_OK);
    EXPECT_EQ(out, reader.PrimaryInterface());
    // A successful QueryInterface adds a reference that has to be given back; the counts at the
    // end of the test rely on it.
    static_cast<IUnknown*>(out)->Release();
    ASSERT_EQ(reader.QueryInterface(IID_IUnknown, &out), S_OK);
    // IUnknown is answered by the inner object, while the component's own interface comes from
    // PrimaryInterface.
    EXPECT_EQ(out, reader.InnerUnknown());
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(reader.QueryInterface(IID_ByteWriter, &out), E_NOINTERFACE);
    ASSERT_EQ(writer.QueryInterface(IID_ByteWriter, &out), S_OK);
    EXPECT_EQ(out, writer.PrimaryInterface());
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(writer.QueryInterface(IID_Serializable, &out), E_NOINTERFACE);
    // Back at 1 only if each successful query was released and the refused ones added no
    // reference.
    EXPECT_EQ(reader.ReferenceCount(), 1);
    EXPECT_EQ(writer.ReferenceCount(), 1);
}

}  // namespace
}  // namespace zv
