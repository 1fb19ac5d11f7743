// DataBuffer: inline and block storage, read-only while shared, SetSize, and
// the binary slot order as another module sees it.
#include "components/data_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zv {
namespace {

// Releases the creator's reference at the end of a test.
struct Held {
    // A new buffer starts with count zero, so this AddRef makes the holder's count one and the
    // Release in the destructor brings it back to zero, which frees the buffer. Use one Held for
    // each buffer: a copied Held would release twice for a single AddRef.
    explicit Held(DataBufferObject* object) : buffer(object) { buffer->AddRef(); }
    ~Held() { buffer->Release(); }
    DataBufferObject* buffer;
};

// The cast reaches the concrete class for ReferenceCount, Capacity and UsesInlineStorage. It is
// unchecked, so it holds just as long as CreateDataBuffer makes a DataBufferObject.
DataBufferObject* NewBuffer() {
    return static_cast<DataBufferObject*>(CreateDataBuffer());
}

TEST(DataBufferTest, NewBufferIsEmptyWithCountZero) {
    DataBufferObject* buffer = NewBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->ReferenceCount(), 0);
    Held held(buffer);
    EXPECT_EQ(buffer->GetSize(), 0u);
    EXPECT_EQ(buffer->Capacity(), 0u);
    EXPECT_EQ(buffer->GetBuffer(), nullptr);
    // Both variables start with wrong values, a non-null address and 99, so the checks prove that
    // Get writes its two results for an empty buffer too. The address is never read through.
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(&held);
    std::uint32_t size = 99;
    EXPECT_EQ(buffer->Get(&data, &size), S_OK);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(DataBufferTest, SixteenBytesInlineSeventeenInABlock) {
    const char bytes[] = "0123456789abcdefg";  // 17 bytes before the NUL
    Held held(NewBuffer());
    DataBufferObject* buffer = held.buffer;

    ASSERT_EQ(buffer->Set(bytes, 16), S_OK);
    EXPECT_TRUE(buffer->UsesInlineStorage());
    EXPECT_EQ(buffer->Capacity(), 16u);
    EXPECT_EQ(std::memcmp(buffer->GetBuffer(), bytes, 16), 0);

    // One byte past the 16 inline ones forces a block, and its capacity is exactly the 17 bytes
    // asked for, without rounding up.
    ASSERT_EQ(buffer->Set(bytes, 17), S_OK);
    EXPECT_FALSE(buffer->UsesInlineStorage());
    EXPECT_EQ(buffer->Capacity(), 17u);
    EXPECT_EQ(buffer->GetSize(), 17u);
    EXPECT_EQ(std::memcmp(buffer->GetBuffer(), bytes, 17), 0);

    // A large enough block is kept, even for short contents.
    std::uint8_t* block = buffer->GetBuffer();
    ASSERT_EQ(buffer->Set("xy", 2), S_OK);
    EXPECT_EQ(buffer->GetBuffer(), block);
    EXPECT_EQ(buffer->Capacity(), 17u);
    EXPECT_EQ(buffer->GetSize(), 2u);

    // A null source is an error when bytes are expected from it, but with length 0 it is a valid
    // way to empty the buffer.
    EXPECT_EQ(buffer->Set(nullptr, 3), E_POINTER);
    EXPECT_EQ(buffer->Set(nullptr, 0), S_OK);
    EXPECT_EQ(buffer->GetSize(), 0u);
}

TEST(DataBufferTest, SharedBufferRefusesChanges) {
    Held held(NewBuffer());
    DataBufferObject* buffer = held.buffer;
    ASSERT_EQ(buffer->Set("abc", 3), S_OK);
    // The count is now 2, and above one both Set and SetSize are refused. The state is not
    // permanent: after the Release below the count is 1 and the same Set succeeds.
    buffer->AddRef();  // a second holder
    EXPECT_EQ(buffer->Set("xyz", 3), E_NOT_ALLOWED);
    EXPECT_EQ(buffer->SetSize(10), E_NOT_ALLOWED);
    EXPECT_EQ(buffer->GetSize(), 3u);
    EXPECT_EQ(std::memcmp(buffer->GetBuffer(), "abc", 3), 0);
    buffer->Release();
    EXPECT_EQ(buffer->Set("xyz", 3), S_OK);
}

TEST(DataBufferTest, SetSizeKeepsTheContentsThatFit) {
    const char bytes[] = "0123456789";
    Held held(NewBuffer());
    DataBufferObject* buffer = held.buffer;
    ASSERT_EQ(buffer->Set(bytes, 10), S_OK);
    // Growing from 10 to 20 leaves the 16 inline bytes for a block, so the old contents have to be
    // copied across. Bytes 10 to 19 are not checked, and callers should write them before reading.
    ASSERT_EQ(buffer->SetSize(20), S_OK);
    EXPECT_EQ(buffer->GetSize(), 20u);
    EXPECT_EQ(buffer->Capacity(), 20u);
    EXPECT_EQ(std::memcmp(buffer->GetBuffer(), bytes, 10), 0);

    std::uint8_t* block = buffer->GetBuffer();
    // Shrinking changes the size alone. The block and its capacity of 20 stay, so a pointer taken
    // from GetBuffer earlier still points at the contents.
    ASSERT_EQ(buffer->SetSize(4), S_OK);
    EXPECT_EQ(buffer->GetSize(), 4u);
    EXPECT_EQ(buffer->Capacity(), 20u);
    EXPECT_EQ(buffer->GetBuffer(), block);

    // Growing inside the inline storage keeps it.
    Held small(NewBuffer());
    ASSERT_EQ(small.buffer->Set(bytes, 5), S_OK);
    ASSERT_EQ(small.buffer->SetSize(12), S_OK);
    EXPECT_TRUE(small.buffer->UsesInlineStorage());
    EXPECT_EQ(std::memcmp(small.buffer->GetBuffer(), bytes, 5), 0);

    // A new buffer filled by SetSize then written through GetBuffer.
    Held filled(NewBuffer());
    ASSERT_EQ(filled.buffer->SetSize(40), S_OK);
    std::memset(filled.buffer->GetBuffer(), 'z', 40);
    EXPECT_EQ(filled.buffer->GetSize(), 40u);
}

TEST(DataBufferTest, QueryInterfaceAndCreateWith) {
    // Unlike CreateDataBuffer, this call returns a buffer that already has count one. The two
    // successful queries below raise it to 3, which is why the three releases answer 2, 1 and 0.
    DataBuffer* buffer = CreateDataBufferWith("text", 5);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetSize(), 5u);
    void* out = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_DataBuffer, &out), S_OK);
    EXPECT_EQ(out, buffer);
    ASSERT_EQ(buffer->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, buffer);
    // out still holds the buffer's address from the query before, so the null check shows that a
    // failed query clears it.
    EXPECT_EQ(buffer->QueryInterface(IID_ByteWriter, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(buffer->QueryInterface(IID_DataBuffer, nullptr), E_POINTER);
    EXPECT_EQ(buffer->Release(), 2u);
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);
}

// The buffer as a caller in another module sees it: a table of plain
// functions taking the object first, slots 0..7 in the fixed order.
struct ForeignTable {
    // The field order is the contract: query is slot 0, get slot 3 and get_buffer slot 7. A field
    // added or moved here would make the later ones call the wrong function.
    HResult(ZV_STDCALL* query)(void*, const Guid&, void**);
    std::uint32_t(ZV_STDCALL* add_ref)(void*);
    std::uint32_t(ZV_STDCALL* release)(void*);
    HResult(ZV_STDCALL* get)(void*, std::uint8_t**, std::uint32_t*);
    HResult(ZV_STDCALL* set)(void*, const void*, std::uint32_t);
    HResult(ZV_STDCALL* set_size)(void*, std::uint32_t);
    std::uint32_t(ZV_STDCALL* get_size)(void*);
    std::uint8_t*(ZV_STDCALL* get_buffer)(void*);
};

TEST(DataBufferTest, SlotsAsAnotherModuleCallsThem) {
    DataBuffer* buffer = CreateDataBuffer();
    ASSERT_NE(buffer, nullptr);
    void* object = buffer;
    // The object begins with a pointer to its table, so its address is read as a pointer to a
    // pointer.
    const ForeignTable* table = *static_cast<const ForeignTable* const*>(object);
    EXPECT_EQ(table->add_ref(object), 1u);
    EXPECT_EQ(table->set(object, "abcdef", 6), S_OK);
    EXPECT_EQ(table->get_size(object), 6u);
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    EXPECT_EQ(table->get(object, &data, &size), S_OK);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(data, table->get_buffer(object));
    // This has to come before the query below, whose extra reference makes the buffer shared and
    // would turn the answer into E_NOT_ALLOWED.
    EXPECT_EQ(table->set_size(object, 3), S_OK);
    EXPECT_EQ(buffer->GetSize(), 3u);
    void* out = nullptr;
    EXPECT_EQ(table->query(object, IID_DataBuffer, &out), S_OK);
    EXPECT_EQ(table->release(object), 1u);
    EXPECT_EQ(table->release(object), 0u);
}

}  // namespace
}  // namespace zv
