// The streaming decompressor: hand-written stored-block streams, the output
// and status rules, suspension and resumption, errors on damaged, foreign and
// truncated data, and streams back to back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/decompressor.h"
#include "tests/codec/codec_test_util.h"

namespace zv {
namespace {

using test::Bytes;
using test::MemoryReader;
using test::MemoryWriter;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Least significant byte first, as the length and origin fields are stored: 166668 = 0x028B0C
// becomes 0C 8B 02 00.
Bytes Word(std::uint32_t v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

// FE 49 p, then a stored block per element, then the end marker.
Bytes StoredStream(const std::vector<Bytes>& blocks, unsigned char p = 1) {
    Bytes s{0xFE, 0x49, p};
    // Elements are run-length bytes, not plain data, so a test spells out its own escapes. Keep
    // each under 512 bytes: from 512 on, the length is followed by an origin and coded chunks.
    for (const Bytes& b : blocks) {
        s.push_back(0x01);
        Bytes n = Word(static_cast<std::uint32_t>(b.size()));
        s.insert(s.end(), n.begin(), n.end());
        s.insert(s.end(), b.begin(), b.end());
    }
    s.push_back(0x00);
    return s;
}

struct Outcome {
    int status;
    MemoryWriter out;
};

// Instance and reader belong to the caller, so a second call goes on at the read position the
// first one left, while the output starts empty each time.
Outcome DecodeOnce(Decompressor& d, MemoryReader& in) {
    Outcome r;
    r.status = d.Run(MemoryReader::Read, &in, MemoryWriter::Write, &r.out);
    return r;
}

TEST(Decompressor, EmptyStreamWritesNothing) {
    MemoryReader in(Bytes{0xFE, 0x49, 0x06, 0x00});
    Decompressor d;
    Outcome r = DecodeOnce(d, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.calls.empty());
    EXPECT_EQ(in.pos, 4u);
}

TEST(Decompressor, StatusIsTheLastWriteResult) {
    MemoryReader in(StoredStream({test::ToBytes("hello")}));
    Decompressor d;
    Outcome r;
    // 77 differs from the 5 bytes written, which tells the write's own result apart from a byte
    // count.
    r.out.result = [](int, int) { return 77; };
    r.status = d.Run(MemoryReader::Read, &in, MemoryWriter::Write, &r.out);
    EXPECT_EQ(r.status, 77);
    EXPECT_EQ(r.out.data, test::ToBytes("hello"));
    EXPECT_EQ(r.out.calls, std::vector<int>{5});
    // Stored bytes are asked for one at a time.
    EXPECT_EQ(in.asked, (std::vector<int>{3, 1, 4, 1, 1, 1, 1, 1, 1}));
}

TEST(Decompressor, RunLengthStage) {
    struct Case {
        std::vector<Bytes> blocks;
        Bytes plain;
    };
    // 0xA7 n stands for n more copies of the previous byte, and 0xA7 00 for a plain 0xA7. So 41 A7
    // FF A7 2C gives 1 + 255 + 44 = 300 bytes, and 41 A7 A7 gives 1 + 167 = 168.
    const Case cases[] = {
        {{{0xA7, 0x03}}, {0, 0, 0}},  // repeats of the initial previous byte
        {{{0x00, 0x41}}, {0x00, 0x41}},
        {{{0x41, 0xA7, 0x01}}, {0x41, 0x41}},
        {{{0xA7, 0x00, 0xA7, 0x02}}, {0xA7, 0xA7, 0xA7}},
        {{{0x41, 0xA7, 0xFF, 0xA7, 0x2C}}, Bytes(300, 0x41)},
        {{{0x41}, {0xA7, 0x02}}, {0x41, 0x41, 0x41}},  // the previous byte crosses blocks
        {{{0x41, 0xA7, 0xA7}}, Bytes(168, 0x41)},      // a count byte of 0xA7
    };
    for (const Case& c : cases) {
        MemoryReader in(StoredStream(c.blocks));
        Decompressor d;
        Outcome r = DecodeOnce(d, in);
        EXPECT_EQ(r.status, static_cast<int>(c.plain.size()));
        EXPECT_EQ(r.out.data, c.plain);
    }
}

TEST(Decompressor, OutputGoesOutIn4096ByteWrites) {
    // 16 x 255 + 16 = 4096 zeros: one write, at the end.
    Bytes block;
    for (int i = 0; i < 16; ++i) block.insert(block.end(), {0xA7, 0xFF});
    block.insert(block.end(), {0xA7, 0x10});
    {
        MemoryReader in(StoredStream({block}));
        Decompressor d;
        Outcome r = DecodeOnce(d, in);
        // A buffer filled exactly to its end goes out once, and no empty write follows at the end
        // marker.
        EXPECT_EQ(r.out.calls, std::vector<int>{4096});
        EXPECT_EQ(r.status, 4096);
    }
    block.push_back(0x41);
    {
        MemoryReader in(StoredStream({block}));
        Decompressor d;
        Outcome r = DecodeOnce(d, in);
        EXPECT_EQ(r.out.calls, (std::vector<int>{4096, 1}));
    }
}

TEST(Decompressor, StreamsBackToBack) {
    // Both streams are 3 + 1 + 4 + 2 + 1 = 11 bytes long, which is why half the total marks the
    // end of the first.
    Bytes both = Concat({StoredStream({test::ToBytes("ab")}), StoredStream({test::ToBytes("cd")})});
    MemoryReader in(both);
    Decompressor d;
    Outcome first = DecodeOnce(d, in);
    EXPECT_EQ(first.out.data, test::ToBytes("ab"));
    EXPECT_EQ(in.pos, both.size() / 2);  // nothing read past the end marker
    Outcome second = DecodeOnce(d, in);
    EXPECT_EQ(second.out.data, test::ToBytes("cd"));
    // Here the signature read delivers 0 bytes, which is not an error, unlike the lone FE of the
    // "short signature" case in DamagedOrForeignData.
    Outcome end = DecodeOnce(d, in);  // no new signature: the clean end of the input
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(end.out.calls.empty());
}

TEST(Decompressor, ProcessWideInstance) {
    MemoryReader in(StoredStream({test::ToBytes("xyz")}));
    MemoryWriter out;
    CancelDecompress();  // nothing suspended: no effect
    EXPECT_EQ(Decompress(MemoryReader::Read, &in, MemoryWriter::Write, &out), 3);
    EXPECT_EQ(out.data, test::ToBytes("xyz"));
}

// Every damaged or foreign stream is rejected without a write, and the
// instance is idle again afterwards.
TEST(Decompressor, DamagedOrForeignData) {
    const Bytes sig{0xFE, 0x49, 0x01};
    // A valid start of a coded block: 512 is the smallest length that is coded and origin 0 is
    // below it, so the cases built on it fail in the chunks that follow.
    const Bytes coded512 = Concat({sig, {0x01}, Word(512), Word(0)});
    struct Case {
        const char* what;
        Bytes stream;
    };
    // Chunk headers are two bytes, low byte first; the top bit marks the last chunk and the other
    // 15 hold the length, so 01 90 is 0x9001, a last chunk of 4097 bytes. At setting 1, C is
    // 166,666, which makes 166668 the first length past C + 1.
    const Case cases[] = {
        {"signature", {0xFE, 0x48, 0x01, 0x00}},
        {"setting 0", {0xFE, 0x49, 0x00, 0x00}},
        {"setting 129", {0xFE, 0x49, 0x81, 0x00}},
        {"negative length", Concat({sig, {0x01}, Word(0xFFFFFFFF)})},
        {"length above C + 1", Concat({sig, {0x01}, Word(166668)})},
        {"origin not below n", Concat({sig, {0x01}, Word(512), Word(512)})},
        {"escape at the block's end", StoredStream({{0x41, 0xA7}})},
        {"zero-length chunk", Concat({coded512, {0x00, 0x80}})},
        {"chunk above 4096", Concat({coded512, {0x01, 0x90}, Bytes(4097, 0)})},
        {"chunk of 0x7FFF", Concat({coded512, {0xFF, 0x7F}, Bytes(0x7FFF, 0)})},
        {"coded data used up", Concat({coded512, {0x02, 0x80, 0x00, 0x00}, {0x00}})},
        {"target above the total", Concat({coded512, {0x10, 0x80}, Bytes(16, 0xFF), {0x00}})},
        {"short signature", {0xFE}},
        {"no end marker", Concat({sig, {0x01}, Word(1), {0x41}})},
        {"short length", Concat({sig, {0x01, 0x05, 0x00}})},
        {"short stored block", Concat({sig, {0x01}, Word(5), {0x41, 0x42}})},
        {"short origin", Concat({sig, {0x01}, Word(512), {0x00}})},
        {"short chunk header", Concat({coded512, {0x10}})},
        {"no chunk", coded512},
    };
    for (const Case& c : cases) {
        MemoryReader in(c.stream);
        Decompressor d;
        Outcome r = DecodeOnce(d, in);
        EXPECT_EQ(r.status, CODEC_ERR_DATA) << c.what;
        // "no end marker" holds a complete block, so its 0x41 may already be decoded when the
        // stream breaks off; it still must not reach the writer.
        EXPECT_TRUE(r.out.calls.empty()) << c.what;
        EXPECT_FALSE(d.suspended()) << c.what;
        MemoryReader next(StoredStream({test::ToBytes("ok")}));
        EXPECT_EQ(DecodeOnce(d, next).out.data, test::ToBytes("ok")) << c.what;
    }
}

TEST(Decompressor, CallbackErrorsPassThrough) {
    Bytes stream = StoredStream({test::ToBytes("abc")});
    // Calls 0 to 2 read the header, marker and length and calls 3 to 5 the three stored bytes, so
    // the error strikes once at each of these places.
    for (int failing = 0; failing < 6; ++failing) {
        MemoryReader in(stream);
        in.limit = [failing](int call, int asked) { return call == failing ? -5 : asked; };
        Decompressor d;
        EXPECT_EQ(DecodeOnce(d, in).status, -5) << failing;
    }
    // A failing write ends the stream at once; its bytes are dropped.
    Bytes block;
    // 20 x 255 = 5100 zeros fill the 4096-byte buffer in the middle of the block, so the write
    // fails while 1004 bytes are still to come, and no second write may follow.
    for (int k = 0; k < 20; ++k) block.insert(block.end(), {0xA7, 0xFF});
    MemoryReader in(StoredStream({block}));
    Decompressor d;
    Outcome r;
    r.out.result = [](int, int) { return -9; };
    r.status = d.Run(MemoryReader::Read, &in, MemoryWriter::Write, &r.out);
    EXPECT_EQ(r.status, -9);
    EXPECT_EQ(r.out.calls, std::vector<int>{4096});
    EXPECT_FALSE(d.suspended());
}

TEST(Decompressor, ReadDeliveringMoreThanAskedIsRejected) {
    auto overRead = [](unsigned char* buffer, int count, void*) {
        static const unsigned char kHeader[3] = {0xFE, 0x49, 0x01};
        // Only `count` bytes are stored, whatever the return value claims. A read of 3 bytes gets
        // a proper header with setting 1; a read of another size reports one byte too many.
        for (int i = 0; i < count; ++i) buffer[i] = kHeader[i % 3];
        return count == 3 ? 3 : count + 1;
    };
    Decompressor d;
    MemoryWriter out;
    EXPECT_EQ(d.Run(overRead, nullptr, MemoryWriter::Write, &out), CODEC_ERR_DATA);
}

}  // namespace
}  // namespace zv
