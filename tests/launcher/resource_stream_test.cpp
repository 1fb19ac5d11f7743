// ResourceStream: the DataSource over the launcher's archive bytes, with a
// recording sink in place of the archive.
#include "launcher/resource_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/data_buffer.h"

namespace zv {
namespace {

// Drives a ResourceStream over ten fixed bytes and watches what it reports to its sink. An
// accepted Init takes a reference to the sink; Init, Read, Seek and Close then report through the
// matching Done method before they return, and Close gives the reference back. RecordingSink logs
// these calls with their status as eight hex digits, keeps the last chunk and lets a test choose
// the answer to ReadDone.
class RecordingSink final : public DataSink {
  public:
    HResult ZV_STDCALL QueryInterface(const Guid&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t ZV_STDCALL AddRef() override { return ++references; }
    // Counts only and never deletes, because the tests keep the sink on the stack; the count
    // starts at 1 for the test itself.
    std::uint32_t ZV_STDCALL Release() override { return --references; }
    HResult ZV_STDCALL InitDone(HResult status) override { return Note("InitDone", status); }
    HResult ZV_STDCALL CloseDone(HResult status) override { return Note("CloseDone", status); }
    HResult ZV_STDCALL ReadDone(HResult status, DataBuffer* buffer) override {
        // The bytes are copied during the call, so no reference to the buffer is needed
        // afterwards. "(none)" tells a missing buffer from an empty one.
        chunk = buffer != nullptr
                    ? std::string(
                          static_cast<const char*>(static_cast<const void*>(buffer->GetBuffer())),
                          buffer->GetSize())
                    : "(none)";
        Note("ReadDone", status);
        return readAnswer;
    }
    HResult ZV_STDCALL WriteDone(HResult status) override { return Note("WriteDone", status); }
    HResult ZV_STDCALL SeekDone(HResult status) override { return Note("SeekDone", status); }

    HResult Note(const char* what, HResult status) {
        char line[64];
        std::snprintf(line, sizeof line, "%s %08X", what, static_cast<unsigned>(status));
        calls.push_back(line);
        return S_OK;
    }

    std::uint32_t references = 1;
    std::vector<std::string> calls;
    std::string chunk;
    HResult readAnswer = S_OK;
};

const std::uint8_t kBytes[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};

// Holds one reference for the length of a test, so the stream lives until the destructor releases
// it.
struct Stream {
    Stream() : stream(new ResourceStream(kBytes, sizeof kBytes, nullptr)) { stream->AddRef(); }
    ~Stream() { stream->Release(); }
    ResourceStream* operator->() const { return stream; }
    ResourceStream* stream;
};

TEST(ResourceStream, InitNeedsBitZeroAndAnswersAtOnce) {
    RecordingSink sink;
    Stream s;
    // 4 is binary 100 with bit zero clear, so it is refused before the sink hears of it; 5 is
    // binary 101 and passes.
    EXPECT_EQ(s->Init(4, &sink), E_NOT_ALLOWED);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(s->Init(5, &sink), S_OK);
    EXPECT_EQ(sink.calls, std::vector<std::string>{"InitDone 00000000"});
    EXPECT_EQ(sink.references, 2u);
    EXPECT_EQ(s->Close(), S_OK);
    EXPECT_EQ(sink.calls.back(), "CloseDone 00000000");
    EXPECT_EQ(sink.references, 1u);
    EXPECT_EQ(s->Close(), S_OK);  // nothing held any more
    EXPECT_EQ(sink.calls.size(), 2u);
}

TEST(ResourceStream, ReadsChunksThenReportsEndOfDataTwice) {
    RecordingSink sink;
    Stream s;
    s->Init(5, &sink);
    sink.readAnswer = 0x1234;
    EXPECT_EQ(s->Read(4), 0x1234);  // ReadDone's answer comes back
    EXPECT_EQ(sink.chunk, "abcd");
    sink.readAnswer = S_OK;
    EXPECT_EQ(s->Read(100), S_OK);  // clipped to what is left
    EXPECT_EQ(sink.chunk, "efghij");
    // After 4 + 6 bytes nothing is left. The sink gets the end status without a buffer, and Read
    // returns that status although the sink answers S_OK.
    EXPECT_EQ(s->Read(8), S_END_OF_DATA);
    EXPECT_EQ(sink.calls.back(), "ReadDone 00040042");
    EXPECT_EQ(sink.chunk, "(none)");
    EXPECT_EQ(s->Read(0xFFFFFFFFu), S_END_OF_DATA);  // no wrap-around past the end
    s->Close();
}

TEST(ResourceStream, SeekBeyondTheEndKeepsThePosition) {
    RecordingSink sink;
    Stream s;
    s->Init(1, &sink);
    EXPECT_EQ(s->Seek(6, 0), S_OK);
    EXPECT_EQ(s->Position(), 6u);
    // Origin 0 counts from the start and 1 from the current position, so this gives 6 - 2 = 4.
    EXPECT_EQ(s->Seek(-2, 1), S_OK);
    EXPECT_EQ(s->Position(), 4u);
    EXPECT_EQ(s->Seek(10, 0), S_OK);  // the very end is allowed
    EXPECT_EQ(s->Position(), 10u);
    // Position 11 is refused, yet Seek itself returns S_OK; the failure shows only in the status
    // given to SeekDone.
    EXPECT_EQ(s->Seek(1, 1), S_OK);
    EXPECT_EQ(s->Position(), 10u);
    EXPECT_EQ(sink.calls.back(), "SeekDone 80004005");
    EXPECT_EQ(s->Reserved1(), E_NOT_ALLOWED);
    EXPECT_EQ(s->Reserved2(), E_NOT_ALLOWED);
    EXPECT_EQ(s->Reserved3(), E_NOT_ALLOWED);
    s->Close();
}

TEST(ResourceStream, WorksWithoutSinkAndAnswersItsIdentifiers) {
    Stream s;
    EXPECT_EQ(s->Init(1, nullptr), S_OK);
    EXPECT_EQ(s->Read(3), S_OK);
    EXPECT_EQ(s->Position(), 3u);
    void* out = nullptr;
    EXPECT_EQ(s->QueryInterface(IID_DataSource, &out), S_OK);
    EXPECT_EQ(out, static_cast<DataSource*>(s.stream));
    // QueryInterface added a reference; giving it back leaves the one held by Stream.
    EXPECT_EQ(s->Release(), 1u);
    EXPECT_EQ(s->QueryInterface(IID_DataSink, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace zv
