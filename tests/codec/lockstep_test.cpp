// Encoder and decoder in lockstep: a block is encoded pair by pair and
// decoded pair by pair, and both pair models must be identical after every
// pair (a digest over the whole state), as must the decoded pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "codec/buffered_range_encoder.h"
#include "codec/chunk_reader.h"
#include "codec/chunk_writer.h"
#include "codec/forward_transform.h"
#include "codec/pair_decoder.h"
#include "codec/pair_model.h"
#include "codec/range_decoder.h"
#include "codec/range_encoder.h"
#include "codec/stream_format.h"
#include "codec/symbol_encoder.h"
#include "tests/codec/codec_test_util.h"

namespace zv {
namespace {

using test::Bytes;

// A hash of every field of the state, eight bytes at a time.
struct Digest {
    std::uint64_t h = 1469598103934665603ull;
    void Mix(std::uint64_t v) { h = (h ^ v) * 0x9E3779B97F4A7C15ull + (h >> 29); }
    template <class T>
    void Add(const T& value) {
        Mix(static_cast<std::uint64_t>(value));
    }
    template <class T, std::size_t N>
    void AddAll(const T (&values)[N]) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(values);
        std::size_t size = sizeof values;
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            Mix(word);
        }
        for (; i < size; ++i) Mix(bytes[i]);
    }
    // Not the lookup table: only the decoder keeps it (a wrong one would
    // decode wrong pairs).
    void AddModel(const FrequencyModel& m) {
        Add(m.n), Add(m.target), Add(m.interval), Add(m.step), Add(m.extra), Add(m.remaining);
        AddAll(m.cum), AddAll(m.counts);
    }
};

std::uint64_t StateDigest(const PairModel& m) {
    Digest d;
    for (const RingNode& node : m.ring) {
        d.Add(node.byte), d.Add(node.weight), d.Add(node.runClass), d.Add(node.sourceClass);
        d.Add(node.next), d.Add(node.prev);
    }
    d.Add(m.current), d.Add(m.ringTotal);
    d.AddAll(m.classCount), d.AddAll(m.byteState), d.AddAll(m.liveNode);
    d.AddAll(m.slotByte), d.AddAll(m.slotNext), d.AddAll(m.front);
    d.Add(m.head), d.Add(m.listLength), d.Add(m.confirmed);
    d.AddModel(m.positionModel);
    for (const FrequencyModel& r : m.runModels) d.AddModel(r);
    d.AddAll(m.full.freq), d.AddAll(m.full.tree), d.Add(m.full.total);
    return d.h;
}

struct Pair {
    int byte;
    int run;
};

std::vector<Pair> CutIntoPairs(const Bytes& l) {
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < l.size();) {
        std::size_t j = i + 1;
        while (j < l.size() && l[j] == l[i]) ++j;
        pairs.push_back({l[i], static_cast<int>(j - i)});
        i = j;
    }
    return pairs;
}

// A block's pairs coded one by one into memory, with a fresh model (the
// pair encoder starts from the state the model and the coder have when it
// is made).
struct PairCodingRig {
    PairCodingRig() {
        writer.Begin(test::MemoryWriter::Write, &coded, writeBuffer);
        encoder.Start();
        model.Reset();
        pairEncoder.emplace(encoder, model);
    }
    test::MemoryWriter coded;
    unsigned char writeBuffer[4096];
    ChunkWriter writer;
    CarryBuffer buffer{writer};
    BufferedRangeEncoder encoder{buffer};
    PairModel model;
    std::optional<PairEncoder> pairEncoder;
};

void Lockstep(const std::vector<Pair>& pairs) {
    PairCodingRig rig;
    std::vector<std::uint64_t> digests;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        rig.pairEncoder->Encode(i == 0, pairs[i].byte, pairs[i].run);
        digests.push_back(StateDigest(rig.model));
    }
    rig.encoder.Flush();
    ASSERT_EQ(rig.writer.error(), 0);
    const test::MemoryWriter& coded = rig.coded;

    test::MemoryReader input(coded.data);
    unsigned char readBuffer[4096];
    ChunkReader reader;
    reader.Begin(test::MemoryReader::Read, &input, readBuffer);
    RangeDecoder<ChunkReader> decoder(reader);
    decoder.Start();
    PairModel decoding;
    decoding.Reset();
    ASSERT_EQ(StateDigest(decoding), [] {
        PairModel fresh;
        fresh.Reset();
        return StateDigest(fresh);
    }());
    PairDecoder pairDecoder(decoder, decoding);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        int byte = -1;
        int run = -1;
        ASSERT_TRUE(pairDecoder.Decode(i == 0, byte, run)) << "pair " << i;
        ASSERT_EQ(reader.error(), 0) << "pair " << i;
        ASSERT_EQ(byte, pairs[i].byte) << "pair " << i;
        ASSERT_EQ(run, pairs[i].run) << "pair " << i;
        ASSERT_EQ(StateDigest(decoding), digests[i]) << "pair " << i;
    }
    decoder.Finish();
    reader.EndBlock();
    EXPECT_EQ(reader.error(), 0);
    EXPECT_EQ(input.pos,
              coded.data.size());  // the last chunk ends exactly at the final normalisation
}

// The buffered encoder against the held-back form of the coder, on the same
// values: both must write the same chunks. `Next(low, range)` picks each
// value (sy, lt of a total 2^16) from the coder's registers after its
// normalisation.
template <class Pick>
void SameBytesAsRangeEncoder(int count, Pick pick) {
    test::MemoryWriter expected;
    unsigned char expectedBuffer[4096];
    ChunkWriter expectedWriter;
    expectedWriter.Begin(test::MemoryWriter::Write, &expected, expectedBuffer);
    RangeEncoder<ChunkWriter> reference(expectedWriter);
    reference.Start();

    test::MemoryWriter actual;
    unsigned char actualBuffer[4096];
    ChunkWriter actualWriter;
    actualWriter.Begin(test::MemoryWriter::Write, &actual, actualBuffer);
    CarryBuffer buffer(actualWriter);
    BufferedRangeEncoder encoder(buffer);
    encoder.Start();

    for (int i = 0; i < count; ++i) {
        reference.Normalise();
        const auto [sy, lt] = pick(i, reference.low, reference.range);
        reference.EncodeOfBits(sy, lt, 16);
        encoder.EncodeOfBits(sy, lt, 16);
        encoder.Drain();
    }
    reference.Flush();
    expectedWriter.EndBlock();
    encoder.Flush();
    ASSERT_EQ(actualWriter.error(), 0);
    EXPECT_EQ(actual.data, expected.data);
    EXPECT_EQ(actual.calls, expected.calls);
}

struct Value {
    std::uint32_t sy;
    std::uint32_t lt;
};

// Keeps the interval around the point where a carry out of low happens, so
// that every byte is 0xFF while it might still become 0x00; from `resolve`
// on it takes the part above that point (a carry through all of them) or
// below it (they stay 0xFF), then random values again.
Value NearCarry(int i, std::uint32_t low, std::uint32_t range, int resolve, bool above,
                test::Lcg& rng) {
    const std::uint64_t top = 0x80000000u;
    const std::uint64_t r = range >> 16;
    const bool straddles = low < top && low + static_cast<std::uint64_t>(range) > top;
    const std::uint64_t j = straddles ? (top - low) / r : 0;
    if (i < resolve && straddles && j >= 1 && j + 1 < 0x10000) {
        return {2, static_cast<std::uint32_t>(j - 1)};
    }
    if (i == resolve && straddles && j >= 1 && j + 1 < 0x10000) {
        return above ? Value{1, static_cast<std::uint32_t>(j + 1)}
                     : Value{1, static_cast<std::uint32_t>(j - 1)};
    }
    const std::uint32_t sy = 1 + rng.Next() % 3000;
    return {sy, rng.Next() % (0x10000 - sy + 1)};
}

TEST(BufferedRangeEncoder, SameBytesAsRangeEncoder) {
    struct Case {
        const char* name;
        int count;
        int resolve;  // values that keep the bytes at 0xFF before it
        bool above;
    };
    const Case cases[] = {
        {"random values", 30000, 0, false},
        {"a long stretch of 0xFF, then a carry through it", 30000, 20000, true},
        {"a long stretch of 0xFF that stays", 30000, 20000, false},
        {"a short stretch of 0xFF, then a carry", 3000, 40, true},
        {"the stretch still open at the end", 5000, 6000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Lcg rng(7);
        SameBytesAsRangeEncoder(c.count, [&](int i, std::uint32_t low, std::uint32_t range) {
            return NearCarry(i, low, range, c.resolve, c.above, rng);
        });
    }
}

TEST(Lockstep, TransformedText) {
    Bytes block = test::TextBytes(300000, 11);
    ForwardTransform(block.data(), static_cast<int>(block.size()));
    Lockstep(CutIntoPairs(block));
}

TEST(Lockstep, TransformedMixedBinary) {
    Bytes block = test::RandomBytes(40000, 3);
    Bytes text = test::TextBytes(60000, 5);
    block.insert(block.end(), text.begin(), text.end());
    for (int i = 0; i < 20000; ++i) block.push_back(static_cast<unsigned char>(i % 251));
    ForwardTransform(block.data(), static_cast<int>(block.size()));
    Lockstep(CutIntoPairs(block));
}

// Pairs drawn from skewed alphabets with runs of every coded shape, so that
// bytes move between ring, list (confirmed, stale, beyond position 15) and
// the full byte model, and the list's slots wrap around.
TEST(Lockstep, SyntheticPairs) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        test::Lcg rng(seed);
        std::vector<Pair> pairs;
        int previous = -1;
        for (int i = 0; i < 20000; ++i) {
            int byte;
            do {
                std::uint32_t r = rng.Next();
                int spread = seed == 4 ? 256 : 20 + static_cast<int>(seed) * 30;
                byte = static_cast<int>(r % 10 < 7 ? r % spread : r % 256);
            } while (byte == previous);
            previous = byte;
            std::uint32_t shape = rng.Next() % 100;
            int run = shape < 60   ? 1 + static_cast<int>(rng.Next() % 4)
                      : shape < 95 ? 1 + static_cast<int>(rng.Next() % 40)
                                   : 1 + static_cast<int>(rng.Next() % 200000);
            pairs.push_back({byte, run});
        }
        pairs.push_back({previous == 7 ? 8 : 7, kMaxCodedRun});  // the longest run
        Lockstep(pairs);
    }
}

TEST(Lockstep, OnePairBlock) {
    Lockstep({{0, 512}});
}

// The bytes of a block coded pair by pair, cut as CutIntoPairs cuts it.
Bytes CodedPairByPair(const Bytes& l) {
    PairCodingRig rig;
    const std::vector<Pair> pairs = CutIntoPairs(l);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        rig.pairEncoder->Encode(i == 0, pairs[i].byte, pairs[i].run);
    rig.encoder.Flush();
    return rig.coded.data;
}

Bytes CodedAsBlock(Bytes l) {
    test::MemoryWriter coded;
    unsigned char writeBuffer[4096];
    ChunkWriter writer;
    writer.Begin(test::MemoryWriter::Write, &coded, writeBuffer);
    SymbolEncoder encoder(writer);
    const int n = static_cast<int>(l.size());
    l.push_back(0);  // room for the sentinel
    EXPECT_EQ(encoder.EncodeBlock(l.data(), n), 0);
    return coded.data;
}

// The block coding finds its runs 64 places at a time: runs that end at, just
// before and just after those places, runs across several of them, and blocks
// that end anywhere in the last one must be cut exactly as pair by pair.
TEST(Lockstep, BlockCutIntoRunsAsPairByPair) {
    test::Lcg rng(9);
    for (int n : {1, 2, 3, 63, 64, 65, 66, 127, 128, 129, 191, 200, 1000, 4095, 4096, 4097}) {
        for (int shape = 0; shape < 4; ++shape) {
            Bytes l;
            while (static_cast<int>(l.size()) < n) {
                const std::uint32_t r = rng.Next();
                const int run = shape == 0   ? 1
                                : shape == 1 ? 1 + static_cast<int>(r % 5)
                                : shape == 2
                                    ? 64 - static_cast<int>(r % 3) + static_cast<int>(r % 5)
                                    : 1 + static_cast<int>(r % 300);
                unsigned char byte = static_cast<unsigned char>((r >> 16) % 6);
                if (!l.empty() && byte == l.back()) byte = static_cast<unsigned char>(byte + 1);
                l.insert(l.end(),
                         static_cast<std::size_t>(std::min(run, n - static_cast<int>(l.size()))),
                         byte);
            }
            SCOPED_TRACE(testing::Message() << "n " << n << ", shape " << shape);
            EXPECT_EQ(CodedAsBlock(l), CodedPairByPair(l));
        }
    }
}

}  // namespace
}  // namespace zv
