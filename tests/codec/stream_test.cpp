// Whole streams through both directions: round trips over real and
// adversarial data, delivery in pieces with suspension and resumption,
// truncated and corrupted streams, and golden streams that pin the format.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/compressor.h"
#include "codec/decompressor.h"
#include "codec/stream_format.h"
#include "tests/codec/codec_test_util.h"

namespace zv {
namespace {

using test::Bytes;
using test::MemoryReader;
using test::MemoryWriter;

Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Decodes through a reader that delivers payloads in pieces as the codec
// component does (a read of more than 256 bytes may come short, never below
// 256), calling again after every suspension.
Bytes DecodeInPieces(const Bytes& stream, std::uint32_t seed, int* status) {
    MemoryReader in(stream);
    test::Lcg rng(seed);
    in.limit = [&](int, int asked) {
        if (asked <= 256) return asked;
        return 256 + static_cast<int>(rng.Next() % static_cast<std::uint32_t>(asked - 255));
    };
    MemoryWriter out;
    Decompressor d;
    int s;
    int calls = 0;
    do {
        s = d.Run(MemoryReader::Read, &in, MemoryWriter::Write, &out);
        ++calls;
    } while (s == CODEC_SUSPENDED && calls < 1000000);
    *status = s;
    return out.data;
}

Bytes Repeat(const std::string& unit, std::size_t n) {
    Bytes b;
    while (b.size() < n) b.insert(b.end(), unit.begin(), unit.end());
    b.resize(n);
    return b;
}

struct RoundTripCase {
    const char* name;
    Bytes plain;
    int p;
};

std::vector<RoundTripCase> RoundTripCases() {
    std::vector<RoundTripCase> cases;
    cases.push_back({"empty", {}, 6});
    cases.push_back({"one byte", {'x'}, 1});
    cases.push_back({"one zero", {0x00}, 1});
    cases.push_back({"text, 12 blocks", test::TextBytes(2000000, 1), 1});
    cases.push_back({"text, p = 6", test::TextBytes(2500000, 2), 6});
    cases.push_back({"text, p = 25", test::TextBytes(3000000, 3), 25});
    cases.push_back({"random", test::RandomBytes(400000, 4), 1});
    cases.push_back({"all zero", Bytes(3000000, 0x00), 6});
    cases.push_back({"all 0xA7", Bytes(1000000, 0xA7), 1});
    cases.push_back({"ab repeated", Repeat("ab", 700000), 3});
    cases.push_back(
        {"escape-heavy", Repeat("\xA7\xA7x\xA7yyyyyy\xA7\xA7\xA7\xA7\xA7\xA7\xA7", 600000), 1});
    // Runs of every length around the repeat-count limits, crossing block cuts.
    Bytes runs;
    for (int len = 1; runs.size() < 1500000; len = len % 700 + 1) {
        runs.insert(runs.end(), static_cast<std::size_t>(len),
                    static_cast<unsigned char>(len * 37));
    }
    cases.push_back({"runs", runs, 1});
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6", "/usr/bin/ls"}) {
        Bytes file = ReadFile(path);
        if (!file.empty()) cases.push_back({path, file, 6});
    }
    return cases;
}

TEST(Stream, RoundTrips) {
    for (const RoundTripCase& c : RoundTripCases()) {
        int status = -1;
        Bytes stream = test::CompressBytes(c.plain, c.p, &status);
        ASSERT_EQ(status, 0) << c.name;
        int decoded = -1;
        EXPECT_EQ(test::DecompressBytes(stream, &decoded), c.plain) << c.name;
        EXPECT_GE(decoded, 0) << c.name;
        if (c.plain.size() <= 3000000) {
            EXPECT_EQ(DecodeInPieces(stream, 7, &decoded), c.plain) << c.name;
            EXPECT_GE(decoded, 0) << c.name;
        }
    }
}

// Payload pieces too short to finish a pair: the decoder takes the rest of
// the interrupted chunk as soon as a pair needs it (those are the next bytes
// of the stream), never reading them as a chunk header.
TEST(Stream, PayloadPiecesShorterThanAPair) {
    Bytes oneRun(700000, 0x00);  // one coded block of a single pair
    for (const Bytes& plain : {test::TextBytes(50000, 40), test::RandomBytes(9000, 41), oneRun}) {
        Bytes stream = test::CompressBytes(plain, 1);
        for (int piece : {1, 3, 16}) {
            MemoryReader in(stream);
            in.limit = [piece](int, int asked) { return asked > 4 ? piece : asked; };
            MemoryWriter out;
            Decompressor d;
            int status;
            do {
                status = d.Run(MemoryReader::Read, &in, MemoryWriter::Write, &out);
            } while (status == CODEC_SUSPENDED);
            EXPECT_GE(status, 0) << piece;
            EXPECT_EQ(out.data, plain) << piece;
        }
    }
}

TEST(Stream, TwoStreamsBackToBack) {
    Bytes a = test::TextBytes(300000, 8);
    Bytes b = test::RandomBytes(5000, 9);
    Bytes both = test::CompressBytes(a, 1);
    Bytes second = test::CompressBytes(b, 2);
    both.insert(both.end(), second.begin(), second.end());
    MemoryReader in(both);
    MemoryWriter out;
    Decompressor d;
    EXPECT_GE(d.Run(MemoryReader::Read, &in, MemoryWriter::Write, &out), 0);
    EXPECT_GE(d.Run(MemoryReader::Read, &in, MemoryWriter::Write, &out), 0);
    EXPECT_EQ(d.Run(MemoryReader::Read, &in, MemoryWriter::Write, &out), 0);  // clean end
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_EQ(out.data, a);
}

// A 20,000-byte random block codes to five chunks. The first payload read
// gets 256 of its 4096 bytes: the pair in progress is finished from them,
// the call returns CODEC_SUSPENDED without a write, and the next call (whose
// own arguments are ignored) first asks for the remaining 3840 bytes.
TEST(Stream, SuspendsOnAShortPayloadAndResumes) {
    Bytes plain = test::RandomBytes(20000, 12);
    Bytes stream = test::CompressBytes(plain, 1);
    MemoryReader in(stream);
    in.limit = [](int call, int asked) { return asked == 4096 && call < 12 ? 256 : asked; };
    MemoryWriter out;
    Decompressor d;
    ASSERT_EQ(d.Run(MemoryReader::Read, &in, MemoryWriter::Write, &out), CODEC_SUSPENDED);
    EXPECT_TRUE(d.suspended());
    EXPECT_TRUE(out.calls.empty());
    EXPECT_EQ(in.asked.back(), 4096);
    std::size_t before = in.asked.size();
    int status = d.Run(nullptr, nullptr, nullptr, nullptr);
    ASSERT_GT(in.asked.size(), before);
    EXPECT_EQ(in.asked[before], 3840);
    while (status == CODEC_SUSPENDED) status = d.Run(nullptr, nullptr, nullptr, nullptr);
    EXPECT_GE(status, 0);
    EXPECT_EQ(out.data, plain);
}

TEST(Stream, CancelAndErrorsWhileSuspended) {
    Bytes stream = test::CompressBytes(test::RandomBytes(20000, 13), 1);
    auto suspendFirst = [](int call, int asked) {
        return asked == 4096 && call < 12 ? 256 : asked;
    };
    {
        MemoryReader in(stream);
        in.limit = suspendFirst;
        MemoryWriter out;
        Decompressor d;
        ASSERT_EQ(d.Run(MemoryReader::Read, &in, MemoryWriter::Write, &out), CODEC_SUSPENDED);
        d.Cancel();
        EXPECT_FALSE(d.suspended());
        MemoryReader next(test::CompressBytes(test::ToBytes("fresh"), 1));
        MemoryWriter fresh;
        EXPECT_EQ(d.Run(MemoryReader::Read, &next, MemoryWriter::Write, &fresh), 5);
        EXPECT_EQ(fresh.data, test::ToBytes("fresh"));
    }
    {
        MemoryReader in(stream);
        bool failNow = false;
        in.limit = [&](int call, int asked) { return failNow ? -4 : suspendFirst(call, asked); };
        MemoryWriter out;
        Decompressor d;
        ASSERT_EQ(d.Run(MemoryReader::Read, &in, MemoryWriter::Write, &out), CODEC_SUSPENDED);
        failNow = true;
        EXPECT_EQ(d.Run(nullptr, nullptr, nullptr, nullptr), -4);
        EXPECT_FALSE(d.suspended());
        EXPECT_TRUE(out.calls.empty());
    }
}

// Process-wide instance: a suspended stream survives between calls and is
// dropped by CancelDecompress.
TEST(Stream, ProcessWideSuspendAndCancel) {
    Bytes stream = test::CompressBytes(test::RandomBytes(20000, 14), 1);
    MemoryReader in(stream);
    in.limit = [](int call, int asked) { return asked == 4096 && call < 12 ? 256 : asked; };
    MemoryWriter out;
    ASSERT_EQ(Decompress(MemoryReader::Read, &in, MemoryWriter::Write, &out), CODEC_SUSPENDED);
    CancelDecompress();
    MemoryReader next(test::CompressBytes(test::ToBytes("again"), 1));
    MemoryWriter fresh;
    EXPECT_EQ(Decompress(MemoryReader::Read, &next, MemoryWriter::Write, &fresh), 5);
}

// A stream cut anywhere never ends in success: the decoder fails, or stays
// suspended (the caller has no more input: a failure) and fails once called
// again; whatever it wrote is a prefix of the plain data.
TEST(Stream, TruncatedStreamsFail) {
    Bytes plain = test::TextBytes(60000, 15);
    Bytes tail = test::RandomBytes(9000, 16);
    plain.insert(plain.end(), tail.begin(), tail.end());
    Bytes stream = test::CompressBytes(plain, 1);
    for (std::size_t cut = 1; cut < stream.size(); cut += cut < 64 ? 1 : 97) {
        MemoryReader in(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)));
        MemoryWriter out;
        Decompressor d;
        int status = d.Run(MemoryReader::Read, &in, MemoryWriter::Write, &out);
        for (int again = 0; status == CODEC_SUSPENDED && again < 100000; ++again) {
            status = d.Run(MemoryReader::Read, &in, MemoryWriter::Write, &out);
        }
        EXPECT_LT(status, 0) << "cut at " << cut;
        EXPECT_NE(status, CODEC_SUSPENDED) << "cut at " << cut;
        ASSERT_LE(out.data.size(), plain.size());
        EXPECT_TRUE(std::equal(out.data.begin(), out.data.end(), plain.begin())) << cut;
    }
    // Only the end marker missing: a failure, not a clean end, and the last
    // (up to 4096) bytes stay undelivered.
    int status = 0;
    Bytes out = test::DecompressBytes(Bytes(stream.begin(), stream.end() - 1), &status);
    EXPECT_EQ(status, CODEC_ERR_DATA);
    EXPECT_LT(out.size(), plain.size());
}

// Flipped bytes in coded chunks (headers and payloads): never a crash and
// never success with wrong output.
TEST(Stream, CorruptedChunksNeverDecodeWrongly) {
    Bytes plain = test::TextBytes(6000, 17);
    Bytes more = test::RandomBytes(1500, 18);
    plain.insert(plain.end(), more.begin(), more.end());
    Bytes stream = test::CompressBytes(plain, 1);
    ASSERT_EQ(stream[3], 0x01);
    std::size_t first = 12;  // FE 49 p, marker, length, origin
    int checked = 0;
    for (std::size_t at = first; at + 1 < stream.size(); at += 1 + at % 5) {
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            Bytes damaged = stream;
            damaged[at] ^= flip;
            int status = 0;
            Bytes out = test::DecompressBytes(damaged, &status);
            if (status >= 0) {
                EXPECT_EQ(out, plain) << "byte " << at << " ^ " << int(flip);
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 2000);
}

// Golden streams: any change of either side that alters the format shows here.
struct Golden {
    const char* file;
    Bytes plain;
    int p;
};

std::vector<Golden> Goldens() {
    Bytes mixed = test::TextBytes(12000, 31);
    mixed.insert(mixed.end(), 700, 0x00);
    Bytes noise = test::RandomBytes(2500, 32);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), 300, 0xA7);
    Bytes stored = test::ToBytes("stored: ");
    stored.insert(stored.end(), {0xA7, 0xA7, 0xA7, 0x41, 0x41, 0x00, 0x00, 0x00, 0x42, 0x42, 0x42,
                                 0x42, 0x42, 0x42, 0x43});
    return {
        {"stored.zv", stored, 1},
        {"text.zv", test::TextBytes(40000, 30), 1},
        {"mixed.zv", mixed, 2},
        {"runs.zv", Bytes(100000, 0x42), 6},
    };
}

// ZV_CODEC_WRITE_GOLDEN=1 rewrites the files from the current code.
TEST(Stream, GoldenStreams) {
    for (const Golden& g : Goldens()) {
        std::string path = std::string(ZV_TEST_DATA_DIR) + "/codec/" + g.file;
        if (const char* write = std::getenv("ZV_CODEC_WRITE_GOLDEN"); write && *write == '1') {
            Bytes stream = test::CompressBytes(g.plain, g.p);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(stream.data()),
                       static_cast<std::streamsize>(stream.size()));
        }
        Bytes golden = ReadFile(path);
        ASSERT_FALSE(golden.empty()) << g.file;
        EXPECT_EQ(test::CompressBytes(g.plain, g.p), golden) << g.file;
        int status = -1;
        EXPECT_EQ(test::DecompressBytes(golden, &status), g.plain) << g.file;
        EXPECT_GE(status, 0) << g.file;
    }
}

}  // namespace
}  // namespace zv
