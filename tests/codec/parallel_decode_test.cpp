// Decoding side by side must give what decoding block by block gives: the
// same bytes in the same 4096-byte writes, the same final status, and for a
// damaged stream the same output before the same error.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <vector>

#include "tests/codec/codec_test_util.h"
#include "codec/decompressor.h"
#include "codec/stream_format.h"

namespace zv::test {
namespace {

// What one decode left behind: the status of the last Run call, the bytes written, and one entry
// per write call, so that two decodes can be compared write by write.
struct Outcome {
    int status = 0;
    Bytes data;
    std::vector<int> writes;
};

// Runs one stream to its end, calling again after every pause; `cap` limits
// every read of more than 256 bytes (0: no limit) so that payload reads come
// short and the stream pauses often.
Outcome Decode(const Bytes& stream, int workers, int cap = 0) {
    MemoryReader reader(stream);
    if (cap > 0) reader.limit = [cap](int, int asked) { return asked > 256 ? cap : asked; };
    MemoryWriter writer;
    Decompressor decompressor;
    decompressor.SetWorkers(workers);
    Outcome outcome;
    do {
        // Reader, writer and decompressor outlive each pause, so the next Run goes on where the
        // last one stopped. The check on reader.pos ends the loop for a truncated stream, which
        // could otherwise stay suspended with no input left.
        outcome.status =
            decompressor.Run(MemoryReader::Read, &reader, MemoryWriter::Write, &writer);
    } while (outcome.status == CODEC_SUSPENDED && reader.pos < stream.size());
    // A stream that ran out of input may still be suspended here; its pending state is dropped
    // before the results are taken.
    decompressor.Cancel();
    outcome.data = writer.data;
    outcome.writes = writer.calls;
    return outcome;
}

// Several coded blocks (p = 1: 166,666 bytes each) and a stored last block.
Bytes Plain() {
    Bytes plain = TextBytes(7 * 166666 + 300, 11);
    Bytes noise = RandomBytes(200000, 12);  // a block that barely compresses
    // With 166,666-byte blocks the noise, at 400,000 to 599,999, fills the end of the third block
    // and the start of the fourth, so both mix text and noise.
    plain.insert(plain.begin() + 400000, noise.begin(), noise.end());
    return plain;
}

TEST(ParallelDecode, GivesTheBlockByBlockOutputAndWrites) {
    const Bytes plain = Plain();
    const Bytes stream = CompressBytes(plain, 1);
    const Outcome reference = Decode(stream, 1);
    ASSERT_GE(reference.status, 0);
    // The one-worker result must itself be right before it can serve as the measure for the
    // others.
    ASSERT_TRUE(reference.data == plain);
    for (int workers : {2, 3, 8}) {
        for (int cap : {0, 3000, 700}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, reads capped at " << cap);
            Outcome outcome = Decode(stream, workers, cap);
            EXPECT_EQ(outcome.status, reference.status);
            EXPECT_TRUE(outcome.data == plain);
            EXPECT_EQ(outcome.writes, reference.writes);
        }
    }
}

// Offsets of the stream's block records and of the first chunk header after
// each coded record's origin.
struct Layout {
    std::vector<std::size_t> records;
    std::vector<std::size_t> firstChunks;
};

// Walks the records by their length fields without decoding. It expects an intact stream, so the
// damage test calls it before changing any byte.
Layout Parse(const Bytes& s) {
    Layout layout;
    std::size_t at = 3;
    while (s[at] == kBlockMarker) {
        layout.records.push_back(at);
        // The length is little-endian, right after the marker. Below kStoredLimit, that many bytes
        // follow directly; otherwise a 4-byte origin and a chain of chunks follow.
        int n = s[at + 1] | s[at + 2] << 8 | s[at + 3] << 16 | s[at + 4] << 24;
        at += 5;
        if (n < kStoredLimit) {
            at += static_cast<std::size_t>(n);
            continue;
        }
        at += 4;
        layout.firstChunks.push_back(at);
        for (;;) {
            int header = s[at] | s[at + 1] << 8;
            // Steps over the 2-byte header and the chunk before testing the last-chunk bit, so
            // that after the final chunk `at` stands on the next record's marker.
            at += 2 + static_cast<std::size_t>(header & kChunkLengthMask);
            if (header & kLastChunkBit) break;
        }
    }
    return layout;
}

TEST(ParallelDecode, DamageGivesTheSameOutputAndStatus) {
    const Bytes stream = CompressBytes(Plain(), 1);
    const Layout layout = Parse(stream);
    // Covers the fixed indexes below: every coded block also has an entry in records, so
    // records[4] exists too.
    ASSERT_GE(layout.firstChunks.size(), 6u);
    struct Damage {
        const char* what;
        std::size_t at;
        unsigned char value;
    };
    const std::size_t third = layout.firstChunks[2];
    const std::size_t fifth = layout.records[4];
    // Offsets count from the marker: fifth + 3 is bits 16 to 23 of the length, where 0x10 alone
    // gives 1,048,576, and fifth + 8 is the last byte of the origin field.
    const Damage damages[] = {
        {"coded byte of the third block", third + 900, 0x5A},
        {"chunk length 0 in the third block", third + 1, 0x00},
        {"chunk length above 4096 in the third block", third + 1, 0x7F},
        {"origin beyond the fifth block", fifth + 8, 0x7F},
        {"foreign marker before the fifth block (the stream ends there)", fifth, 0x07},
        {"length of the fifth block above its capacity", fifth + 3, 0x10},
        {"last chunk bit in the second block's first chunk", layout.firstChunks[1] + 1, 0x90},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        Bytes broken = stream;
        broken[damage.at] = damage.value;
        // The reference decodes the same damaged bytes, so no particular error code is fixed here;
        // only agreement between worker counts counts.
        const Outcome reference = Decode(broken, 1);
        for (int workers : {2, 4}) {
            Outcome outcome = Decode(broken, workers);
            EXPECT_EQ(outcome.status, reference.status);
            EXPECT_TRUE(outcome.data == reference.data);
        }
    }
}

TEST(ParallelDecode, TruncatedStreamNeverEndsWell) {
    const Bytes plain = Plain();
    const Bytes stream = CompressBytes(plain, 1);
    // The last case lacks just the final byte, so even a nearly whole stream must not report
    // success.
    for (std::size_t keep : {stream.size() / 3, stream.size() / 2 + 17, stream.size() - 1}) {
        SCOPED_TRACE(keep);
        Bytes cut(stream.begin(), stream.begin() + static_cast<long>(keep));
        Outcome outcome = Decode(cut, 4);
        EXPECT_LT(outcome.status, 0);
        // Must stop the test on failure, because std::equal reads as many bytes from plain as were
        // decoded.
        ASSERT_LE(outcome.data.size(), plain.size());
        EXPECT_TRUE(std::equal(outcome.data.begin(), outcome.data.end(), plain.begin()));
    }
}

// One decompressor goes through a failed write, a cancelled pause and a full decode, so anything
// left over from one stream would show in the next.
TEST(ParallelDecode, FailedWriteEndsTheStreamAndTheDecoderGoesOn) {
    const Bytes plain = Plain();
    const Bytes stream = CompressBytes(plain, 1);
    Decompressor decompressor;
    decompressor.SetWorkers(4);
    {
        MemoryReader reader(stream);
        MemoryWriter writer;
        writer.result = [](int call, int count) { return call == 60 ? -7 : count; };
        EXPECT_EQ(decompressor.Run(MemoryReader::Read, &reader, MemoryWriter::Write, &writer), -7);
        // Calls count from 0, so call 60 is the 61st; no write may follow the failed one.
        EXPECT_EQ(writer.calls.size(), 61u);
    }
    {
        // Paused with blocks in flight, then dropped.
        MemoryReader reader(stream);
        // From call 60 on, large reads give nothing while those of up to 256 bytes still succeed,
        // which makes Run pause partway.
        reader.limit = [](int call, int asked) { return call < 60 || asked <= 256 ? asked : 0; };
        MemoryWriter writer;
        EXPECT_EQ(decompressor.Run(MemoryReader::Read, &reader, MemoryWriter::Write, &writer),
                  CODEC_SUSPENDED);
        decompressor.Cancel();
        EXPECT_FALSE(decompressor.suspended());
    }
    // A fresh reader starts at the stream's first byte, and the whole data must come out.
    MemoryReader reader(stream);
    MemoryWriter writer;
    EXPECT_GE(decompressor.Run(MemoryReader::Read, &reader, MemoryWriter::Write, &writer), 0);
    EXPECT_TRUE(writer.data == plain);
}

}  // namespace
}  // namespace zv::test
