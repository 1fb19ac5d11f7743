// The compressor: banner, header and setting, the run-length stage and block
// cutting as written to the stream, stored and coded blocks, and every
// failure of the callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/compressor.h"
#include "codec/stream_format.h"
#include "tests/codec/codec_test_util.h"

namespace zv {
namespace {

using test::Bytes;
using test::MemoryReader;
using test::MemoryWriter;

struct Outcome {
    int status;
    MemoryWriter out;
};

Outcome CompressWith(MemoryReader& in, int p) {
    Outcome r;
    Compressor c;
    r.status = c.Run(MemoryReader::Read, &in, MemoryWriter::Write, &r.out, p);
    return r;
}

Outcome CompressOf(const Bytes& plain, int p) {
    MemoryReader in(plain);
    return CompressWith(in, p);
}

std::uint32_t WordAt(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A plain byte sequence whose run-length sequence is itself: no equal
// neighbours, no 0xA7.
Bytes NoRuns(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(1 + (i * 7 + i / 251) % 250);
        if (c == 0xA7) c = 0xA8;
        if (i > 0 && c == b[i - 1]) c = static_cast<unsigned char>(c + 1);
        b[i] = c;
    }
    return b;
}

TEST(Compressor, BannerOnStandardOutput) {
    testing::internal::CaptureStdout();
    Outcome r = CompressOf({}, 6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Encoded using Quickset library\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Compressor, EmptyInput) {
    Outcome r = CompressOf({}, 6);
    EXPECT_EQ(r.out.data, (Bytes{0xFE, 0x49, 0x06, 0x00}));
    EXPECT_EQ(r.out.calls, (std::vector<int>{3, 1}));
}

TEST(Compressor, SettingOutsideTheRange) {
    for (int p : {0, 129}) {
        Outcome r = CompressOf(test::ToBytes("data"), p);
        EXPECT_EQ(r.status, CODEC_ERR_SETTING);
        EXPECT_EQ(r.out.data, (Bytes{0xFE, 0x49, static_cast<unsigned char>(p)}));
    }
}

TEST(Compressor, RunLengthStage) {
    struct Case {
        Bytes plain;
        Bytes sequence;
    };
    Bytes five{0x41, 0x41, 0x41, 0x41, 0x41};
    Bytes fiveThenB = five;
    fiveThenB.push_back(0x42);
    Bytes sixThenB = fiveThenB;
    sixThenB.insert(sixThenB.begin(), 0x41);
    const Case cases[] = {
        {{0x00, 0x00, 0x00}, {0xA7, 0x03}},
        {{0x00, 0x41}, {0x00, 0x41}},
        {{0x41, 0x41}, {0x41, 0xA7, 0x01}},
        {{0xA7, 0xA7, 0xA7}, {0xA7, 0x00, 0xA7, 0x02}},
        {Bytes(300, 0x41), {0x41, 0xA7, 0xFF, 0xA7, 0x2C}},
        {fiveThenB, fiveThenB},
        {sixThenB, {0x41, 0xA7, 0x05, 0x42}},
        {five, {0x41, 0xA7, 0x04}},
        {{0x41, 0x41, 0xA7, 0x41}, {0x41, 0x41, 0xA7, 0x00, 0x41}},
        {Bytes(255, 0x00), {0xA7, 0xFF}},
    };
    for (const Case& c : cases) {
        Outcome r = CompressOf(c.plain, 1);
        Bytes expected{0xFE, 0x49, 0x01, 0x01};
        for (int i = 0; i < 4; ++i)
            expected.push_back(static_cast<unsigned char>(c.sequence.size() >> (8 * i)));
        expected.insert(expected.end(), c.sequence.begin(), c.sequence.end());
        expected.push_back(0x00);
        EXPECT_EQ(r.out.data, expected);
        // Marker, length, every stored byte on its own, end marker.
        std::vector<int> calls{3, 1, 4};
        calls.insert(calls.end(), c.sequence.size(), 1);
        calls.push_back(1);
        EXPECT_EQ(r.out.calls, calls);
    }
}

// The run-length writer as the format states it, byte by byte, with the block
// cut before each input byte: the first block's run-length bytes.
Bytes FirstBlockOf(const Bytes& plain, int capacity) {
    Bytes block;
    unsigned char previous = 0x00;
    int repeat = 0;
    for (unsigned char b : plain) {
        if (static_cast<int>(block.size()) >= capacity - 4) return block;
        if (b == previous) {
            if (++repeat == 255) {
                block.insert(block.end(), {0xA7, 0xFF});
                repeat = 0;
            }
            continue;
        }
        if (repeat >= 5 || (repeat > 0 && previous == 0xA7)) {
            block.insert(block.end(), {0xA7, static_cast<unsigned char>(repeat)});
        } else {
            block.insert(block.end(), static_cast<std::size_t>(repeat), previous);
        }
        repeat = 0;
        block.push_back(b);
        if (b == 0xA7) block.push_back(0x00);
        previous = b;
    }
    if (repeat > 0) block.insert(block.end(), {0xA7, static_cast<unsigned char>(repeat)});
    return block;
}

// Bytes from a few values, 0xA7 and the initial 0x00 among them, with short
// and long runs, so that runs and escapes fall at every place of the input's
// eight-byte groups.
Bytes MixedRuns(std::size_t n, std::uint32_t seed) {
    test::Lcg rng(seed);
    Bytes b;
    while (b.size() < n) {
        static const unsigned char kValues[] = {0x00, 0xA7, 0x41, 0x42, 0xFF, 0x10};
        const std::uint32_t r = rng.Next();
        const unsigned char value =
            r % 3 == 0 ? kValues[(r >> 4) % 6] : static_cast<unsigned char>(r >> 8);
        const std::uint32_t shape = (r >> 16) % 10;
        const std::size_t run = shape < 6 ? 1 : shape < 9 ? 2 + (r >> 20) % 6 : 1 + (r >> 20) % 300;
        b.insert(b.end(), std::min(run, n - b.size()), value);
    }
    return b;
}

// The stage's output against the byte-by-byte rule for inputs of one kind:
// the stored blocks of `smallCount` inputs of smallSize(seed) bytes show the
// run-length bytes themselves; a block cut from inputs of `large` bytes
// lands where the rule puts the cut, and they decode to what went in.
using Inputs = Bytes (*)(std::size_t, std::uint32_t);

void ExpectRunLengthStage(Inputs make, std::size_t (*smallSize)(std::uint32_t), int smallCount,
                          std::size_t large) {
    for (std::uint32_t seed = 1; seed <= static_cast<std::uint32_t>(smallCount); ++seed) {
        const Bytes plain = make(smallSize(seed), seed);
        const Bytes sequence = FirstBlockOf(plain, BlockCapacity(1));
        if (sequence.size() >= 512) continue;
        Outcome r = CompressOf(plain, 1);
        ASSERT_EQ(r.status, 0);
        ASSERT_GE(r.out.data.size(), 8 + sequence.size());
        EXPECT_EQ(WordAt(r.out.data, 4), sequence.size()) << seed;
        EXPECT_EQ(Bytes(r.out.data.begin() + 8,
                        r.out.data.begin() + 8 + static_cast<long>(sequence.size())),
                  sequence)
            << seed;
    }
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const Bytes plain = make(large, seed);
        Outcome r = CompressOf(plain, 1);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(WordAt(r.out.data, 4), FirstBlockOf(plain, BlockCapacity(1)).size()) << seed;
        EXPECT_EQ(test::DecompressBytes(r.out.data), plain) << seed;
    }
}

TEST(Compressor, RunLengthStageOnMixedData) {
    ExpectRunLengthStage(
        MixedRuns, [](std::uint32_t seed) -> std::size_t { return 20 + seed * 7; }, 40, 400000);
}

// Runs of one to seven bytes, mostly two to six, so that the runs short
// enough to be written out as they are and those one byte too long fall at
// every place of the stage's 16-byte windows and across the 4096-byte reads;
// the escape byte among the values.
Bytes ShortRuns(std::size_t n, std::uint32_t seed) {
    test::Lcg rng(seed);
    Bytes b;
    while (b.size() < n) {
        static const unsigned char kValues[] = {0x00, 0x00, 0xFF, 0x41, 0xA7};
        const std::uint32_t r = rng.Next();
        const unsigned char value =
            r % 4 != 0 ? kValues[(r >> 4) % 5] : static_cast<unsigned char>(r >> 8);
        const std::size_t run = 1 + (r >> 16) % 7;
        b.insert(b.end(), std::min(run, n - b.size()), value);
    }
    return b;
}

TEST(Compressor, RunLengthStageOnShortRuns) {
    ExpectRunLengthStage(
        ShortRuns, [](std::uint32_t seed) -> std::size_t { return 300 + seed % 150; }, 200, 300000);
}

TEST(Compressor, StoredUpTo511CodedFrom512) {
    Outcome stored = CompressOf(NoRuns(511), 1);
    EXPECT_EQ(stored.out.calls.size(), 1u + 1 + 1 + 511 + 1);  // header, marker, length, bytes, end
    EXPECT_EQ(WordAt(stored.out.data, 4), 511u);

    Outcome coded = CompressOf(NoRuns(512), 1);
    const Bytes& s = coded.out.data;
    EXPECT_EQ(WordAt(s, 4), 512u);
    EXPECT_LT(WordAt(s, 8), 512u);  // origin
    // Marker, length, origin, then one last chunk (header, payload), end marker.
    ASSERT_EQ(coded.out.calls.size(), 7u);
    EXPECT_EQ(coded.out.calls[3], 4);
    EXPECT_EQ(coded.out.calls[4], 2);
    int header = s[12] | (s[13] << 8);
    EXPECT_EQ(header & kLastChunkBit, kLastChunkBit);
    EXPECT_EQ(header & kChunkLengthMask, coded.out.calls[5]);
    EXPECT_EQ(s[14], 0x00);  // the lead byte
    EXPECT_EQ(s.back(), 0x00);
    EXPECT_EQ(test::DecompressBytes(s), NoRuns(512));
}

TEST(Compressor, FirstBlockClosesAtCapacityMinusFour) {
    Bytes plain = NoRuns(1100000);
    Outcome r = CompressOf(plain, 6);
    const Bytes& s = r.out.data;
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Bytes(s.begin() + 3, s.begin() + 8), (Bytes{0x01, 0x3C, 0x42, 0x0F, 0x00}));
    EXPECT_EQ(test::DecompressBytes(s), plain);
}

// The trailer holds the block's coded byte count, most significant first.
TEST(Compressor, CodedChunksAndTrailer) {
    Bytes plain = test::RandomBytes(30000, 9);
    Outcome r = CompressOf(plain, 1);
    const Bytes& s = r.out.data;
    std::size_t at = 12;  // after FE 49 01, 01, n, origin
    std::uint32_t coded = 0;
    for (;;) {
        int header = s[at] | (s[at + 1] << 8);
        int length = header & kChunkLengthMask;
        at += 2 + static_cast<std::size_t>(length);
        coded += static_cast<std::uint32_t>(length);
        if (header & kLastChunkBit) break;
        EXPECT_EQ(length, 4096);
    }
    EXPECT_EQ(s[at - 3], (coded >> 16) & 0xFF);
    EXPECT_EQ(s[at - 2], (coded >> 8) & 0xFF);
    EXPECT_EQ(s[at - 1], coded & 0xFF);
    EXPECT_EQ(s[at], 0x00);
    EXPECT_EQ(at + 1, s.size());
}

// Random blocks of growing size until one codes to exactly 4096 bytes: a
// single chunk with the last-chunk bit, header 0x9000.
TEST(Compressor, CodedDataOfExactly4096BytesAreOneChunk) {
    bool found = false;
    for (std::size_t n = 3900; n < 4300 && !found; ++n) {
        Bytes plain = test::RandomBytes(n, 21);
        for (auto& c : plain) c = c == 0xA7 ? 0x00 : c;
        Outcome r = CompressOf(plain, 1);
        const Bytes& s = r.out.data;
        int header = s[12] | (s[13] << 8);
        if (header == 0x9000) {
            found = true;
            EXPECT_EQ(s.size(), 12u + 2 + 4096 + 1);
            EXPECT_EQ(test::DecompressBytes(s), plain);
        }
    }
    EXPECT_TRUE(found);
}

TEST(Compressor, RunCrossingTheBlockCut) {
    // p = 1: the cut comes when the block holds 166,662 bytes or more. A run
    // of 1000 x FE starts at 166,661 bytes; its first 255 repeats close the
    // block (166,663 bytes) and the rest are repeat counts in the next block,
    // which repeat the previous block's last byte.
    Bytes plain = NoRuns(166660);
    plain.insert(plain.end(), 1000, 0xFE);
    Outcome r = CompressOf(plain, 1);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(test::DecompressBytes(r.out.data), plain);
    const Bytes& s = r.out.data;
    ASSERT_EQ(WordAt(s, 4), 166663u);
    std::size_t at = 12;
    for (;;) {
        int header = s[at] | (s[at + 1] << 8);
        at += 2 + static_cast<std::size_t>(header & kChunkLengthMask);
        if (header & kLastChunkBit) break;
    }
    const Bytes second{0x01, 0x06, 0x00, 0x00, 0x00, 0xA7, 0xFF, 0xA7, 0xFF, 0xA7, 0xEA, 0x00};
    EXPECT_EQ(Bytes(s.begin() + static_cast<std::ptrdiff_t>(at), s.end()), second);
}

TEST(Compressor, ShortReadIsTheLast) {
    MemoryReader in(NoRuns(8000));
    in.limit = [](int call, int asked) { return call == 0 ? 100 : asked; };
    Outcome r = CompressWith(in, 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(in.asked.size(), 1u);
    EXPECT_EQ(test::DecompressBytes(r.out.data), NoRuns(100));
}

TEST(Compressor, ReadFailures) {
    MemoryReader failing(NoRuns(9000));
    failing.limit = [](int call, int asked) { return call == 1 ? -6 : asked; };
    EXPECT_EQ(CompressWith(failing, 1).status, -6);

    // More than asked: nothing beyond the input buffer is taken.
    auto overRead = [](unsigned char* buffer, int count, void*) {
        for (int i = 0; i < count; ++i) buffer[i] = 'x';
        return count + 904;
    };
    MemoryWriter out;
    Compressor c;
    EXPECT_EQ(c.Run(overRead, nullptr, MemoryWriter::Write, &out, 1), 4096 + 904);
}

// A write that takes fewer bytes than asked, or fails, ends the compression
// with a negative status wherever it happens.
TEST(Compressor, WriteFailures) {
    Bytes plain = NoRuns(600);  // one coded block
    Outcome good = CompressOf(plain, 1);
    ASSERT_EQ(good.out.calls.size(), 7u);  // 3, 1, 4, 4, 2, payload, 1
    for (std::size_t failing = 0; failing < good.out.calls.size(); ++failing) {
        for (int result : {0, -7}) {
            MemoryReader in(plain);
            Outcome r;
            r.out.result = [&](int call, int count) {
                return call == static_cast<int>(failing) ? (result == 0 ? count - 1 : result)
                                                         : count;
            };
            Compressor c;
            r.status = c.Run(MemoryReader::Read, &in, MemoryWriter::Write, &r.out, 1);
            bool chunk = failing == 4 || failing == 5;
            int expected = result == 0 || chunk ? CODEC_ERR_DATA : result;
            EXPECT_EQ(r.status, expected) << "call " << failing << " result " << result;
            EXPECT_EQ(r.out.calls.size(), failing + 1) << "nothing written after the failure";
        }
    }
    Bytes small = test::ToBytes("ab");  // stored: 3, 1, 4, 1, 1, 1
    for (std::size_t failing = 0; failing < 6; ++failing) {
        MemoryReader in(small);
        Outcome r;
        r.out.result = [&](int call, int count) {
            return call == static_cast<int>(failing) ? 0 : count;
        };
        Compressor c;
        r.status = c.Run(MemoryReader::Read, &in, MemoryWriter::Write, &r.out, 1);
        EXPECT_EQ(r.status, CODEC_ERR_DATA) << failing;
    }
}

// Runs of 4,194,304 equal bytes in the transformed vector cannot be coded;
// such a block (here "ab" repeated, whose vector is b...b a...a) is written
// as shorter blocks instead, and the stream decodes.
TEST(Compressor, BlockWithAnUncodableRunIsCut) {
    Bytes plain;
    plain.reserve(8388612);
    for (int i = 0; i < 4194306; ++i) plain.insert(plain.end(), {'a', 'b'});
    Outcome r = CompressOf(plain, 51);  // C = 8,499,999: one block of 8,388,612 bytes
    ASSERT_EQ(r.status, 0);
    const Bytes& s = r.out.data;
    EXPECT_LE(WordAt(s, 4), static_cast<std::uint32_t>(kMaxCodedRun));
    int status = -1;
    EXPECT_EQ(test::DecompressBytes(s, &status), plain);
    EXPECT_GE(status, 0);
}

TEST(Compressor, ProcessWideInstance) {
    MemoryReader in(test::ToBytes("abc"));
    MemoryWriter out;
    EXPECT_EQ(Compress(MemoryReader::Read, &in, MemoryWriter::Write, &out, 3), 0);
    EXPECT_EQ(test::DecompressBytes(out.data), test::ToBytes("abc"));
}

}  // namespace
}  // namespace zv
