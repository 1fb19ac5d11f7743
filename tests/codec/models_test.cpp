// The adaptive models and the range coder: model states after reset, the
// rescale interval sequences, the full byte model's halving, a range coder
// round trip, and the flush when a block's byte count passes 2^24.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/byte_model.h"
#include "codec/frequency_model.h"
#include "codec/range_decoder.h"
#include "codec/range_encoder.h"
#include "codec/small_division.h"
#include "codec/stream_format.h"
#include "tests/codec/codec_test_util.h"

namespace zv {
namespace {

TEST(BlockCapacity, TruncatesTheDoubleProduct) {
    EXPECT_EQ(BlockCapacity(1), 166666);
    EXPECT_EQ(BlockCapacity(3), 500000);
    EXPECT_EQ(BlockCapacity(6), 1000000);
    EXPECT_EQ(BlockCapacity(25), 4166666);
    EXPECT_EQ(BlockCapacity(99), 16499999);
    EXPECT_EQ(BlockCapacity(128), 21333333);
}

TEST(FrequencyModel, SevenSymbolsAfterReset) {
    FrequencyModel m;
    m.Init(7, 150);
    const std::uint16_t cum[] = {0, 147, 294, 440, 586, 732, 878, 1024};
    for (int i = 0; i <= 7; ++i) EXPECT_EQ(m.cum[i], cum[i]) << i;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(m.counts[i], 73) << i;
    EXPECT_EQ(m.interval, 4);
    EXPECT_EQ(m.step, 128);
    EXPECT_EQ(m.extra, 1);
    EXPECT_EQ(m.remaining, 3);
    // Cell 18 covers 144..151, shared by symbols 0 and 1: the lower wins.
    struct Range {
        int first, last, symbol;
    };
    for (Range r : {Range{0, 18, 0},
                    {19, 36, 1},
                    {37, 54, 2},
                    {55, 73, 3},
                    {74, 91, 4},
                    {92, 109, 5},
                    {110, 128, 6}}) {
        for (int j = r.first; j <= r.last; ++j) EXPECT_EQ(m.lookup[j], r.symbol) << j;
    }
}

TEST(FrequencyModel, SixteenSymbolsAfterReset) {
    FrequencyModel m;
    m.Init(16, 400);
    for (int i = 0; i <= 16; ++i) EXPECT_EQ(m.cum[i], 64 * i) << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.counts[i], 33) << i;
    EXPECT_EQ(m.interval, 6);
    EXPECT_EQ(m.step, 82);
    EXPECT_EQ(m.extra, 4);
    EXPECT_EQ(m.remaining, 2);
    for (int j = 0; j < 128; ++j) EXPECT_EQ(m.lookup[j], j / 8) << j;
    EXPECT_EQ(m.lookup[128], 15);
}

// The interval doubles at every full rescale up to the target; in between,
// the last `extra` symbols of an interval add step + 1.
std::vector<int> IntervalSequence(int symbols, int target, int codedSymbols) {
    FrequencyModel m;
    m.Init(symbols, target);
    std::vector<int> intervals{m.interval};
    for (int k = 0; k < codedSymbols; ++k) {
        int before = m.interval;
        m.Update(k % symbols);
        if (m.interval != before) intervals.push_back(m.interval);
        int sum = 0;
        for (int i = 0; i < symbols; ++i) sum += m.counts[i];
        EXPECT_LE(sum, FrequencyModel::kTotal);
    }
    return intervals;
}

TEST(FrequencyModel, RescaleIntervalsDoubleUpToTheTarget) {
    EXPECT_EQ(IntervalSequence(16, 400, 2000),
              (std::vector<int>{6, 12, 24, 48, 96, 192, 384, 400}));
    EXPECT_EQ(IntervalSequence(7, 150, 1000), (std::vector<int>{4, 8, 16, 32, 64, 128, 150}));
}

TEST(FrequencyModel, CountsSumTo1024AtEveryRescale) {
    FrequencyModel m;
    m.Init(7, 150);
    test::Lcg rng(7);
    for (int k = 0; k < 5000; ++k) {
        if (m.remaining <= 0 && m.extra == 0) {
            int sum = 0;
            for (int i = 0; i < 7; ++i) sum += m.counts[i];
            ASSERT_EQ(sum, 1024) << k;
        }
        int s = static_cast<int>(rng.Next() % 100);
        m.Update(s < 60 ? 0 : s < 80 ? 1 : s % 7);
        for (int x = 0; x < 1024; x += 5) {
            int sym = m.SymbolOf(x);
            ASSERT_TRUE(m.cum[sym] <= x && x < m.cum[sym + 1]);
        }
    }
}

// The decoder finds symbols from interval bounds; for every value and every
// size of alphabet it must land on the symbol the cumulative lookup gives.
template <int N>
void CheckSymbolFromBounds() {
    FrequencyModel m;
    m.Init(N, 150);
    test::Lcg rng(static_cast<std::uint32_t>(N));
    for (int k = 0; k < 2000; ++k) {
        m.Update(static_cast<int>(rng.Next() % 100) < 70 ? 0 : static_cast<int>(rng.Next() % N));
        for (int x = 0; x < 1024; ++x) {
            int sym = m.SymbolAmong<N>(
                [&](std::uint32_t b) { return static_cast<std::uint32_t>(x) < b; });
            ASSERT_EQ(sym, m.SymbolOf(x)) << N << " " << k << " " << x;
        }
    }
}

TEST(FrequencyModel, SymbolFromBoundsMatchesLookup) {
    CheckSymbolFromBounds<2>();
    CheckSymbolFromBounds<5>();
    CheckSymbolFromBounds<7>();
    CheckSymbolFromBounds<16>();
}

TEST(FrequencyModelDeathTest, InconsistentCountsEndTheProcess) {
    FrequencyModel m;
    m.Init(7, 150);
    m.extra = 0;
    m.counts[3] = static_cast<std::uint16_t>(m.counts[3] + 1);  // counts no longer sum to 1024
    EXPECT_EXIT(m.Rescale(), testing::ExitedWithCode(1), "BUG: rescaling left 585 total frequency");
}

TEST(FullByteModel, CreatedWithAllFrequenciesOne) {
    FullByteModel m;
    m.Init();
    EXPECT_EQ(m.total, 256);
    std::uint32_t lt;
    EXPECT_EQ(m.Find(100, lt), 100);
    EXPECT_EQ(lt, 100u);
    EXPECT_EQ(m.Below(200), 200u);
}

TEST(FullByteModel, ExclusionAndCodedStep) {
    FullByteModel m;
    m.Init();
    m.Exclude(10);
    EXPECT_EQ(m.total, 255);
    EXPECT_EQ(m.Below(11), 10u);
    std::uint32_t lt;
    EXPECT_EQ(m.Find(10, lt), 11);  // 10 is skipped
    m.Coded(20);
    EXPECT_TRUE(m.IsExcluded(20));
    EXPECT_EQ(m.Frequency(20), 3);
    EXPECT_EQ(m.total, 254);
    m.Include(20);
    EXPECT_EQ(m.total, 257);
    EXPECT_EQ(m.Below(21) - m.Below(20), 3u);
}

TEST(FullByteModel, IncludingPastTheLimitHalvesExcludedBytesToo) {
    FullByteModel m;
    m.Init();
    m.freq[7] = 9000 | FullByteModel::kExcluded;  // as if coded very often, now excluded
    m.freq[8] = 1001 | FullByteModel::kExcluded;
    m.Build();
    EXPECT_EQ(m.total, 254);
    m.Include(7);  // 254 + 9000 = 9254: no halving
    EXPECT_EQ(m.total, 9254);
    EXPECT_EQ(m.Frequency(8), 1001);
    m.Include(8);  // 9254 + 1001 > 10240: halve all, rebuild
    EXPECT_EQ(m.Frequency(7), 4500);
    EXPECT_EQ(m.Frequency(8), 501);
    EXPECT_EQ(m.Frequency(0), 1);  // (1 + 1) >> 1
    EXPECT_EQ(m.total, 4500 + 501 + 254);
    for (int b = 0; b <= 256; ++b) {
        std::uint32_t sum = 0;
        for (int c = 0; c < b; ++c) sum += m.IsExcluded(c) ? 0 : m.Frequency(c);
        ASSERT_EQ(m.Below(b), sum) << b;
    }
}

// The search of a target value against a plain scan of the bytes, for the
// SSE2 and the portable search alike, over states with excluded bytes,
// bytes and whole groups without frequency, and sums near the limit.
TEST(FullByteModel, FindGivesTheByteOfEveryTargetValue) {
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 60; ++round) {
        FullByteModel m;
        m.Init();
        for (int b = 0; b < 256; ++b) {
            const std::uint32_t r = next();
            const int cap = round % 3 == 0 ? 3 : round % 3 == 1 ? 40 : 1200;
            m.freq[b] = static_cast<std::uint16_t>(1 + r % cap);
            if ((r >> 12) % 4 == 0 || (round % 5 == 0 && b / 16 == (round / 5) % 16)) {
                m.freq[b] |= FullByteModel::kExcluded;
            }
        }
        m.Halve();
        while (m.total > FullByteModel::kLimit) m.Halve();
        ASSERT_GT(m.total, 0);
        auto share = [&m](int b) {
            return m.IsExcluded(b) ? 0u : static_cast<std::uint32_t>(m.Frequency(b));
        };
        std::uint32_t low = 0;
        int byte = 0;
        for (std::uint32_t v = 0; v < static_cast<std::uint32_t>(m.total); ++v) {
            while (low + share(byte) <= v) low += share(byte++);
            std::uint32_t lt = 0;
            ASSERT_EQ(m.Find(v, lt), byte) << round << " " << v;
            ASSERT_EQ(lt, low);
            ASSERT_EQ(m.FindScalar(v, lt), byte);
            ASSERT_EQ(lt, low);
            ASSERT_FALSE(m.IsExcluded(byte));
            ASSERT_EQ(m.Below(byte), low);
        }
    }
}

// Byte sink and source over a vector, for the bare range coder.
struct VectorSink {
    std::vector<unsigned char> bytes;
    void Put(unsigned char b) { bytes.push_back(b); }
};
struct VectorSource {
    const std::vector<unsigned char>* bytes;
    std::size_t pos = 0;
    unsigned char Next() { return pos < bytes->size() ? (*bytes)[pos++] : 0; }
};

struct Symbol {
    std::uint32_t sy, lt, total;
};

std::vector<Symbol> RandomSymbols(std::uint32_t seed, int count) {
    test::Lcg rng(seed);
    std::vector<Symbol> symbols;
    for (int i = 0; i < count; ++i) {
        std::uint32_t total = 2 + rng.Next() % 10000;
        std::uint32_t sy = 1 + rng.Next() % (rng.Next() % 2 ? total : 3);
        if (sy > total) sy = total;
        std::uint32_t lt = rng.Next() % (total - sy + 1);
        symbols.push_back({sy, lt, total});
    }
    return symbols;
}

// Encodes the symbols from a preset byte count, decodes them back, and
// checks that the decoder consumes exactly the encoder's bytes.
void RoundTrip(const std::vector<Symbol>& symbols, std::uint32_t presetCount) {
    VectorSink sink;
    RangeEncoder<VectorSink> enc(sink);
    enc.Start();
    enc.count = presetCount;
    for (const Symbol& s : symbols) enc.Encode(s.sy, s.lt, s.total);
    enc.Flush();
    std::uint32_t written = static_cast<std::uint32_t>(sink.bytes.size());
    ASSERT_EQ(enc.count, presetCount + written);
    std::size_t n = sink.bytes.size();
    EXPECT_EQ(sink.bytes[n - 3], (enc.count >> 16) & 0xFF);
    EXPECT_EQ(sink.bytes[n - 2], (enc.count >> 8) & 0xFF);
    EXPECT_EQ(sink.bytes[n - 1], enc.count & 0xFF);

    VectorSource source{&sink.bytes};
    RangeDecoder<VectorSource> dec(source);
    dec.Start();
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const Symbol& s = symbols[i];
        dec.SetTotal(s.total);
        std::uint32_t t = dec.Target();
        ASSERT_TRUE(s.lt <= t && t < s.lt + s.sy) << "symbol " << i << " count " << presetCount;
        dec.Commit(s.sy, s.lt);
    }
    dec.Finish();
    EXPECT_EQ(source.pos, sink.bytes.size()) << presetCount;
}

TEST(RangeCoder, StartTakesTwoBytesThenThreeOnFirstNormalise) {
    std::vector<unsigned char> bytes{0x00, 0x81, 0x02, 0x03, 0x04, 0x05};
    VectorSource source{&bytes};
    RangeDecoder<VectorSource> dec(source);
    dec.Start();
    EXPECT_EQ(dec.range, 0x80u);
    EXPECT_EQ(dec.low, 0x40u);
    EXPECT_EQ(source.pos, 2u);
    dec.Normalise();
    EXPECT_EQ(dec.range, 0x80000000u);
    EXPECT_EQ(source.pos, 5u);
}

TEST(RangeCoder, RoundTripOfRandomSymbols) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) RoundTrip(RandomSymbols(seed, 2000), 0);
    RoundTrip({}, 0);  // the flush alone: held, final and three trailer bytes
}

// Both coders divide by totals up to 10,240 through a multiplication; it
// must give the quotient of the divide for every range value, at the edges
// of the range registers, for the ring's totals, the full byte model's up
// to its limit, and beyond the table of totals.
TEST(RangeCoder, SmallTotalDivisionMatchesTheDivide) {
    std::vector<std::uint32_t> totals;
    for (std::uint32_t d = 1; d <= 300; ++d) totals.push_back(d);
    for (std::uint32_t d = 301; d < 10200; d += 97) totals.push_back(d);
    for (std::uint32_t d = 10200; d <= 10300; ++d) totals.push_back(d);
    std::uint32_t state = 12345;
    for (std::uint32_t d : totals) {
        std::vector<std::uint32_t> values{0,           1,           d - 1,       d,
                                          d + 1,       0x7FFFFFu,   0x800000u,   0x7FFFFFFFu,
                                          0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu, d * 0x800001u};
        for (int i = 0; i < 200; ++i) {
            state = state * 1664525u + 1013904223u;
            values.push_back(state);
        }
        for (std::uint32_t x : values)
            ASSERT_EQ(DivideBySmallTotal(x, d), x / d) << x << " / " << d;
    }
}

// The trailer carries the byte count modulo 2^24 and the decoder reads it as
// code bits; the flush must round with that value, not the full count.
TEST(RangeCoder, FlushStaysDecodableWhenTheCountPassesTwoToThe24) {
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        for (std::uint32_t preset : {0x1000000u, 0x1000100u, 0x17FFFFFu, 0x2345678u, 0xFFFFFF0u}) {
            RoundTrip(RandomSymbols(seed, 1 + seed % 7), preset);
        }
    }
}

}  // namespace
}  // namespace zv
