// CodecComponent with the real compressor and decompressor behind it: the
// batching of both directions, ReadOutput's minimum, streams back to back,
// and DecodeStatus for damaged or cut-off payloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "codec/codec.h"
#include "codec/codec_component.h"

namespace zv {
namespace {

using Bytes = std::vector<unsigned char>;

struct MemorySource {
    const Bytes* bytes;
    size_t position = 0;
};

int ReadMemory(unsigned char* buffer, int count, void* context) {
    auto* source = static_cast<MemorySource*>(context);
    size_t n = std::min(static_cast<size_t>(count), source->bytes->size() - source->position);
    std::memcpy(buffer, source->bytes->data() + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

int WriteMemory(const unsigned char* buffer, int count, void* context) {
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), buffer,
                                         buffer + count);
    return count;
}

Bytes CompressToMemory(const Bytes& plain, int p = 6) {
    MemorySource source{&plain};
    Bytes stream;
    EXPECT_EQ(Compress(ReadMemory, &source, WriteMemory, &stream, p), 0);
    return stream;
}

// Text-like bytes: words from a small vocabulary, compressible but not trivially.
Bytes Words(size_t n, std::uint32_t seed) {
    static const char* words[] = {"archive ", "block ",  "codec ", "entry ", "stream ",
                                  "queue ",   "chunk\n", "file ",  "setup ", "0123 "};
    std::mt19937 rng(seed);
    Bytes bytes;
    while (bytes.size() < n) {
        const char* w = words[rng() % 10];
        bytes.insert(bytes.end(), w, w + std::strlen(w));
    }
    bytes.resize(n);
    return bytes;
}

Bytes RandomBytes(size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes bytes(n);
    for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    return bytes;
}

// Owns the creator's reference.
class CodecHolder {
  public:
    CodecHolder() : codec_(new CodecComponent) { codec_->AddRef(); }
    ~CodecHolder() { codec_->Release(); }
    CodecComponent* operator->() const { return codec_; }
    CodecComponent* get() const { return codec_; }

  private:
    CodecComponent* codec_;
};

Bytes ReadAllOutput(CodecComponent* codec) {
    Bytes out;
    unsigned char buffer[32768];
    for (std::int32_t count = 1; count > 0;) {
        EXPECT_EQ(codec->ReadOutput(buffer, 0, sizeof buffer, &count), 0);
        out.insert(out.end(), buffer, buffer + count);
    }
    return out;
}

// Feeds the payload in pieces, draining the output after each, as the archive does.
Bytes Extract(CodecComponent* codec, const Bytes& payload, size_t piece = 32768) {
    Bytes out;
    for (size_t done = 0; done < payload.size();) {
        size_t n = std::min(piece, payload.size() - done);
        std::int32_t consumed = -1;
        bool last = done + n == payload.size();
        int status =
            last ? codec->FeedFinal(payload.data() + done, static_cast<std::int32_t>(n), &consumed)
                 : codec->Feed(payload.data() + done, static_cast<std::int32_t>(n), &consumed);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(consumed, static_cast<std::int32_t>(n));
        done += n;
        Bytes part = ReadAllOutput(codec);
        out.insert(out.end(), part.begin(), part.end());
    }
    if (payload.empty()) codec->FeedFinal(nullptr, 0, nullptr);
    return out;
}

// Decodes back-to-back streams with Decompress; returns how many there were.
int CountStreams(const Bytes& payload, Bytes* plain) {
    MemorySource source{&payload};
    int streams = 0;
    while (source.position < payload.size()) {
        int status = Decompress(ReadMemory, &source, WriteMemory, plain);
        EXPECT_GE(status, 0);
        if (status < 0) break;
        ++streams;
    }
    return streams;
}

class TempFile {
  public:
    TempFile() : file_(std::tmpfile()) {}
    ~TempFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    std::FILE* get() const { return file_; }
    long Size() const {
        std::fflush(file_);
        std::fseek(file_, 0, SEEK_END);
        return std::ftell(file_);
    }
    Bytes Contents() const {
        long size = Size();
        Bytes bytes(static_cast<size_t>(size));
        std::rewind(file_);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file_), bytes.size());
        return bytes;
    }

  private:
    std::FILE* file_;
};

TEST(CodecComponent, AnswersUnknownAndStreamCodecOnly) {
    CodecHolder codec;
    void* out = nullptr;
    ASSERT_EQ(codec->QueryInterface(IID_StreamCodec, &out), S_OK);
    EXPECT_EQ(out, static_cast<StreamCodec*>(codec.get()));
    static_cast<StreamCodec*>(out)->Release();
    ASSERT_EQ(codec->QueryInterface(IID_IUnknown, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(codec->QueryInterface(IID_DataSink, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(codec->ReferenceCount(), 1);
}

TEST(CodecComponent, ReadOutputHonoursTheMinimum) {
    CodecHolder codec;
    Bytes plain = Words(511, 1);
    unsigned char buffer[1024];
    std::int32_t count = -1;
    EXPECT_EQ(codec->ReadOutput(buffer, 0, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 0);

    Bytes stream = CompressToMemory(plain);
    codec->FeedFinal(stream.data(), static_cast<std::int32_t>(stream.size()), nullptr);
    ASSERT_EQ(codec->PlainQueued(), 511);
    EXPECT_EQ(codec->ReadOutput(buffer, 512, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(codec->PlainQueued(), 511);
    EXPECT_EQ(codec->ReadOutput(buffer, 511, 500, &count), 0);
    EXPECT_EQ(count, 500);
    EXPECT_TRUE(std::equal(buffer, buffer + 500, plain.begin()));
    EXPECT_EQ(codec->DecodeStatus(), 0);
}

TEST(CodecComponent, WriteFinalWithNothingQueuedWritesNothing) {
    CodecHolder codec;
    TempFile file;
    CodecOutputParams params;
    params.stream = file.get();
    codec->SetOutput(&params);
    CodecOutputParams* got = nullptr;
    codec->GetOutput(&got);
    EXPECT_EQ(got, &params);
    std::int32_t written = -1;
    EXPECT_EQ(codec->WriteFinal(nullptr, 0, &written), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(file.Size(), 0);
}

TEST(CodecComponent, CompressionWithoutAnOutputIsRefusedAndKeepsTheData) {
    CodecHolder codec;
    Bytes plain = Words(1000, 2);
    std::int32_t written = 0;
    EXPECT_EQ(codec->WriteFinal(plain.data(), 1000, &written), E_NOT_ALLOWED);
    EXPECT_EQ(written, 1000);
    EXPECT_EQ(codec->PlainQueued(), 1000);
}

TEST(CodecComponent, WritesCloseAStreamAtEachTenMillionAndAtWriteFinal) {
    CodecHolder codec;
    TempFile file;
    CodecOutputParams params;
    params.stream = file.get();
    params.p = 3;
    codec->SetOutput(&params);

    const std::int32_t total = 25000000, piece = 32768;
    Bytes plain = Words(static_cast<size_t>(total), 3);
    std::vector<int> streamAfterCall;  // calls after which the output grew
    long size = 0;
    int call = 0;
    for (std::int32_t done = 0; done < total; done += piece, ++call) {
        std::int32_t n = std::min(piece, total - done), written = 0;
        ASSERT_EQ(codec->Write(plain.data() + done, n, &written), 0);
        ASSERT_EQ(written, n);
        if (file.Size() != size) {
            streamAfterCall.push_back(call);
            size = file.Size();
        }
    }
    // 306 pieces make 10,027,008 bytes: the first call to reach 10,000,000.
    EXPECT_EQ(streamAfterCall, (std::vector<int>{305, 611}));
    EXPECT_EQ(codec->PlainQueued(), total - 2 * 306 * piece);
    ASSERT_EQ(codec->WriteFinal(nullptr, 0, nullptr), 0);
    EXPECT_EQ(codec->PlainQueued(), 0);

    Bytes decoded;
    EXPECT_EQ(CountStreams(file.Contents(), &decoded), 3);
    EXPECT_TRUE(decoded == plain);
}

TEST(CodecComponent, FeedDecodesOnlyWhileMoreThan200000BytesWait) {
    // Barely compressible, so the payload is long; blocks of 166,666 bytes
    // (p = 1), so that the first ones are complete within 250,000 bytes.
    Bytes plain = RandomBytes(600000, 4);
    Bytes stream = CompressToMemory(plain, 1);
    ASSERT_GT(stream.size(), 400000u);
    CodecHolder codec;
    std::int32_t consumed = 0;
    ASSERT_EQ(codec->Feed(stream.data(), 150000, &consumed), 0);
    EXPECT_EQ(consumed, 150000);
    EXPECT_EQ(codec->PlainQueued(), 0);
    EXPECT_EQ(codec->CompressedQueued(), 150000);

    ASSERT_EQ(codec->Feed(stream.data() + 150000, 100000, &consumed), 0);
    EXPECT_GT(codec->PlainQueued(), 0);
    EXPECT_LE(codec->CompressedQueued(), 200000);
    EXPECT_EQ(codec->DecodeStatus(), CODEC_SUSPENDED);  // inside the stream

    Bytes out = ReadAllOutput(codec.get());
    Bytes rest(stream.begin() + 250000, stream.end());
    Bytes tail = Extract(codec.get(), rest);
    out.insert(out.end(), tail.begin(), tail.end());
    EXPECT_TRUE(out == plain);
    EXPECT_EQ(codec->DecodeStatus(), 0);
}

TEST(CodecComponent, StreamsBackToBackDecodeAcrossTheBorder) {
    Bytes first = Words(700000, 5), second = RandomBytes(300000, 6);
    Bytes payload = CompressToMemory(first, 1);
    Bytes more = CompressToMemory(second, 2);
    payload.insert(payload.end(), more.begin(), more.end());
    Bytes want = first;
    want.insert(want.end(), second.begin(), second.end());
    for (size_t piece : {size_t{32768}, size_t{1000}, size_t{250001}}) {
        CodecHolder codec;
        EXPECT_TRUE(Extract(codec.get(), payload, piece) == want) << "pieces of " << piece;
        EXPECT_EQ(codec->DecodeStatus(), 0) << "pieces of " << piece;
    }
}

// Payloads that must never pass for a complete extraction.
struct BadPayload {
    const char* name;
    size_t cutAt;     // keep this many bytes (0: keep all)
    size_t damageAt;  // offset of a byte to flip (0: none)
};

TEST(CodecComponent, DamagedOrCutOffPayloadsAreReported) {
    Bytes first = Words(400000, 7), second = Words(300000, 8);
    Bytes payload = CompressToMemory(first);
    size_t border = payload.size();
    Bytes more = CompressToMemory(second);
    payload.insert(payload.end(), more.begin(), more.end());

    const BadPayload cases[] = {
        {"cut inside the first stream", border / 2, 0},
        {"cut inside the second stream", border + more.size() / 2, 0},
        {"last end marker missing", payload.size() - 1, 0},
        {"first stream's end marker missing", border - 1, 0},
        {"second signature damaged", 0, border},
    };
    for (const BadPayload& c : cases) {
        Bytes bad(payload.begin(), payload.begin() + (c.cutAt ? c.cutAt : payload.size()));
        if (c.damageAt) bad[c.damageAt] ^= 0x5A;
        CodecHolder codec;
        Extract(codec.get(), bad);
        EXPECT_NE(codec->DecodeStatus(), 0) << c.name;
    }
}

// Offset of the last coded chunk header of the last coded block, and that
// chunk's payload length, found by walking the stream's records.
// An alphabet size that gives such a stream at the first try.
constexpr int kStoredTailAlphabet = 26;

struct LastChunk {
    size_t header = 0;
    size_t length = 0;
};

LastChunk FindLastCodedChunk(const Bytes& stream) {
    LastChunk last;
    size_t at = 3;
    while (at < stream.size() && stream[at] == 0x01) {
        size_t n = stream[at + 1] | stream[at + 2] << 8 | stream[at + 3] << 16 |
                   static_cast<size_t>(stream[at + 4]) << 24;
        at += 5;
        if (n < 512) {
            at += n;
            continue;
        }
        at += 4;  // origin index
        for (bool lastChunk = false; !lastChunk;) {
            unsigned header = stream[at] | stream[at + 1] << 8;
            lastChunk = (header & 0x8000) != 0;
            last = {at, header & 0x7FFFu};
            at += 2 + last.length;
        }
    }
    return last;
}

// Our own streams end in a stored block whenever the last block is shorter
// than 512 bytes. Its bytes, the block's marker and length, the end marker,
// and a last coded chunk of up to 256 bytes before them are all read in
// reads that the read reserve does not cut, so the reserve must cover them
// all: wherever the queued bytes end, Feed must pause before them, never run
// dry inside them.
TEST(CodecComponent, StreamEndingInAStoredBlockDecodesWhereverTheFeedStops) {
    // p = 1: coded blocks of 166,662 bytes. Bytes without 0xA7 and without
    // repeats run-length code to themselves, so the last block holds exactly
    // the 511 bytes beyond two coded blocks. The alphabet size moves the coded
    // size, and so the last chunk's length, in steps of some hundred bytes.
    Bytes plain, stream;
    LastChunk last;
    for (int alphabet = kStoredTailAlphabet; alphabet < kStoredTailAlphabet + 100; ++alphabet) {
        std::mt19937 rng(7);
        plain.assign(2 * 166662 + 511, 0);
        for (size_t i = 0; i < plain.size(); ++i) {
            unsigned char b;
            do {
                b = static_cast<unsigned char>(1 + rng() % static_cast<unsigned>(alphabet));
            } while (b == 0xA7 || (i > 0 && b == plain[i - 1]));
            plain[i] = b;
        }
        stream = CompressToMemory(plain, 1);
        last = FindLastCodedChunk(stream);
        // A last chunk of 60..256 bytes makes the tail of unreserved reads
        // longer than any reserve below 2 + 60 + 5 + 511 + 1 = 579 bytes.
        if (last.length >= 60 && last.length <= 256) break;
    }
    ASSERT_GE(last.length, 60u);
    ASSERT_LE(last.length, 256u);
    ASSERT_EQ(stream.size(), last.header + 2 + last.length + 5 + 511 + 1);
    ASSERT_GT(last.header, 200000u);

    for (size_t end = last.header + 256; end < stream.size(); end += 17) {
        CodecHolder codec;
        codec->Feed(stream.data(), static_cast<std::int32_t>(end), nullptr);
        EXPECT_TRUE(codec->DecodeStatus() == 0 || codec->DecodeStatus() == CODEC_SUSPENDED)
            << "queue ending " << stream.size() - end << " bytes before the stream's end";
        Bytes out = ReadAllOutput(codec.get());
        Bytes rest(stream.begin() + static_cast<std::ptrdiff_t>(end), stream.end());
        Bytes tail = Extract(codec.get(), rest);
        out.insert(out.end(), tail.begin(), tail.end());
        EXPECT_EQ(codec->DecodeStatus(), 0) << stream.size() - end << " bytes before the end";
        EXPECT_TRUE(out == plain) << stream.size() - end << " bytes before the end";
    }
}

// A foreign writer may put many stored blocks into one stream; each stored
// byte is a fixed-size read, so Feed can run the queue dry inside the stream.
// That must end as a reported failure, never as a silent success.
TEST(CodecComponent, QueueRunningDryInStoredBlocksIsAFailure) {
    Bytes payload = {0xFE, 0x49, 0x06};
    Bytes plain;
    for (int block = 0; block < 1000; ++block) {
        payload.push_back(0x01);
        const unsigned char length[4] = {0xFF, 0x01, 0, 0};  // 511: stored
        payload.insert(payload.end(), length, length + 4);
        Bytes bytes = Words(511, 100 + static_cast<std::uint32_t>(block));
        std::replace(bytes.begin(), bytes.end(), static_cast<unsigned char>(0xA7),
                     static_cast<unsigned char>(0x20));
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        plain.insert(plain.end(), bytes.begin(), bytes.end());
    }
    payload.push_back(0x00);
    CodecHolder codec;
    Bytes out = Extract(codec.get(), payload);
    if (codec->DecodeStatus() == 0) {
        EXPECT_TRUE(out == plain);  // decoded whole: fine as well
    } else {
        EXPECT_LT(out.size(), plain.size());
    }
    // One Feed of more than 200,000 bytes of it, with more still to come:
    // the decoder meets the end of the queued bytes at a stored byte.
    CodecHolder fed;
    fed->Feed(payload.data(), 250000, nullptr);
    EXPECT_NE(fed->DecodeStatus(), 0);
    fed->FeedFinal(payload.data() + 250000, static_cast<std::int32_t>(payload.size() - 250000),
                   nullptr);
    EXPECT_NE(fed->DecodeStatus(), 0);
}

}  // namespace
}  // namespace zv
