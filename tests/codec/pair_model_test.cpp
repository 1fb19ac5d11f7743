// The pair model: its initial state, the ring selections of a block's first
// pair, the run mapping, the recency list's confirmation and slot reuse, and
// the invariants that hold between pairs.
#include <gtest/gtest.h>

#include <cstdint>

#include "codec/pair_model.h"
#include "codec/symbol_encoder.h"
#include "tests/codec/codec_test_util.h"

namespace zv {
namespace {

TEST(PairModel, InitialState) {
    PairModel m;
    m.Reset();
    EXPECT_EQ(m.current, 30);
    EXPECT_EQ(m.ringTotal, 32);
    EXPECT_EQ(m.classCount[kRingClass], 41);
    EXPECT_EQ(m.classCount[kListClass], 8);
    EXPECT_EQ(m.classCount[kFullClass], 15);
    for (int k = 0; k < 31; ++k) {
        EXPECT_EQ(m.ring[k].byte, 30 - k);
        EXPECT_EQ(m.ring[k].weight, 1);
        EXPECT_EQ(m.byteState[30 - k], kRingedByte);
        EXPECT_EQ(m.liveNode[30 - k], k);
        EXPECT_TRUE(m.full.IsExcluded(30 - k));
    }
    EXPECT_EQ(m.ring[31].weight, 0);
    EXPECT_EQ(m.ring[0].sourceClass, kFullClass);
    EXPECT_EQ(m.ring[26].sourceClass, kFullClass);
    EXPECT_EQ(m.ring[27].sourceClass, kListClass);
    EXPECT_EQ(m.ring[28].sourceClass, kRingClass);
    EXPECT_EQ(m.head, 31);
    EXPECT_EQ(m.listLength, 32);
    EXPECT_EQ(m.confirmed, 0);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(m.slotByte[i], 32 + i);
        EXPECT_EQ(m.byteState[32 + i], kFreeByte);  // listed only once confirmed
    }
    EXPECT_EQ(m.slotNext[32], PairModel::kFreeSlot);
    EXPECT_EQ(m.full.total, 256 - 31);
    EXPECT_EQ(m.RingCodingTotal(), 31u);
}

// The weight move after a pair, taken without a branch on the pair's class,
// against the rule: node c gets the run class plus the source's weight, then
// the source's weight becomes 0; list and full pairs (no source) leave node
// 31 alone, also when it is c. The source may be c itself (the oldest node).
TEST(PairModel, FinishPairMovesTheSourceWeight) {
    struct Case {
        int c;
        int source;
        int runClass;
    };
    for (Case k : {Case{31, -1, 3}, {5, -1, 1}, {8, 7, 2}, {12, 12, 4}, {0, 31, 4}}) {
        PairModel m;
        m.Reset();
        for (int i = 0; i < PairModel::kRingSize; ++i) {
            m.ring[i].weight = static_cast<std::uint8_t>(1 + i % 5);
        }
        m.current = k.c;
        PairModel expected = m;
        expected.ring[k.c].runClass = static_cast<std::uint8_t>(k.runClass);
        const int moved = k.source >= 0 ? expected.ring[k.source].weight : 0;
        expected.ring[k.c].weight = static_cast<std::uint8_t>(k.runClass + moved);
        if (k.source >= 0) expected.ring[k.source].weight = 0;
        expected.Update(200);
        m.FinishPairOfRunClass(k.c, k.source, k.runClass, 200, false);
        for (int i = 0; i < PairModel::kRingSize; ++i) {
            EXPECT_EQ(m.ring[i].weight, expected.ring[i].weight)
                << k.c << " " << k.source << " " << i;
            EXPECT_EQ(m.ring[i].runClass, expected.ring[i].runClass) << k.c << " " << i;
        }
        EXPECT_EQ(m.ringTotal, expected.ringTotal);
    }
}

TEST(PairModel, FirstPairRingSelections) {
    PairModel m;
    m.Reset();
    struct Case {
        std::uint32_t target;
        int byte;
    };
    for (Case c : {Case{30, 0}, {0, 1}, {29, 30}, {15, 16}}) {
        std::uint32_t lt = 99;
        int node = m.RingNodeOf([&](std::uint32_t b) { return c.target < b; }, lt);
        ASSERT_GE(node, 0);
        EXPECT_EQ(m.ring[node].byte, c.byte) << c.target;
        EXPECT_EQ(lt, c.target);                 // every weight is 1
        EXPECT_EQ(m.RingIntervalLow(node), lt);  // the encoder's interval agrees
    }
    std::uint32_t lt;
    EXPECT_EQ(m.RingNodeOf([](std::uint32_t b) { return 31u < b; }, lt), -1);  // beyond the ring
}

TEST(PairModel, RunMapping) {
    struct Case {
        int run;
        RunCode code;
    };
    const Case cases[] = {
        {1, {0, 0, 0, 0, 0}},   {4, {3, 0, 0, 0, 0}},   {5, {4, 0, 2, 0, 0}},
        {8, {4, 3, 2, 0, 0}},   {9, {5, 0, 3, 0, 0}},   {16, {5, 7, 3, 0, 0}},
        {17, {6, 17, 5, 0, 0}}, {31, {6, 31, 5, 0, 0}}, {32, {6, 0, 5, 0, 5}},
        {63, {6, 0, 5, 31, 5}}, {64, {6, 1, 5, 0, 6}},  {4194303, {6, 16, 5, (1u << 21) - 1, 21}},
    };
    for (const Case& c : cases) {
        RunCode code = RunToCode(c.run);
        EXPECT_EQ(code.symbol, c.code.symbol) << c.run;
        EXPECT_EQ(code.first, c.code.first) << c.run;
        EXPECT_EQ(code.firstBits, c.code.firstBits) << c.run;
        EXPECT_EQ(code.second, c.code.second) << c.run;
        EXPECT_EQ(code.secondBits, c.code.secondBits) << c.run;
    }
    EXPECT_EQ(RunClassOf(1), 1);
    EXPECT_EQ(RunClassOf(3), 2);
    EXPECT_EQ(RunClassOf(4), 3);
    EXPECT_EQ(RunClassOf(8), 3);
    EXPECT_EQ(RunClassOf(9), 4);
}

// Checks what must hold between pairs.
void ExpectConsistent(const PairModel& m, int pair) {
    ASSERT_EQ(m.classCount[0] + m.classCount[1] + m.classCount[2], 64) << pair;
    for (int c = 0; c < 3; ++c) ASSERT_GE(m.classCount[c], 1) << pair;
    ASSERT_LE(m.confirmed, m.listLength) << pair;
    int weights = 0;
    for (const RingNode& node : m.ring) weights += node.weight;
    const RingNode& oldest = m.ring[m.ring[m.current].next];
    bool oldestLeft = oldest.weight != 0;
    ASSERT_EQ(m.ringTotal, weights - (oldestLeft ? oldest.weight : 0)) << pair;
    // Confirmed entries hold listed bytes; excluded = ringed or listed.
    int e = m.head;
    for (int pos = 0; pos < m.confirmed; ++pos) {
        ASSERT_EQ(m.byteState[m.slotByte[e]], kListedByte) << pair;
        e = m.slotNext[e];
    }
    // The front holds the slots of the first 16 positions.
    e = m.head;
    for (int pos = 0; pos < m.listLength && pos < PairModel::kListedLimit; ++pos) {
        ASSERT_EQ(m.front[pos], e) << pair << " position " << pos;
        e = m.slotNext[e];
    }
    for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(m.full.IsExcluded(b), m.byteState[b] != kFreeByte) << pair << " byte " << b;
        if (m.byteState[b] == kRingedByte) {
            ASSERT_EQ(m.ring[m.liveNode[b]].byte, b);
        }
    }
}

// Drives the model as the encoder does through many pairs of a skewed
// alphabet, so that bytes cycle through ring, list and full byte model and
// the list's slots wrap around.
TEST(PairModel, InvariantsHoldAcrossManyPairs) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        PairModel m;
        m.Reset();
        test::Lcg rng(seed);
        int previous = -1;
        bool wrapped = false;
        for (int pair = 0; pair < 30000; ++pair) {
            int byte;
            do {
                std::uint32_t r = rng.Next();
                byte = static_cast<int>(r % 100 < 70 ? r % 24 : r % 100 < 90 ? r % 90 : r % 256);
            } while (byte == previous);
            previous = byte;
            int run = 1 + static_cast<int>(rng.Next() % 12);
            // The class and list effects of PairEncoder::Encode, without coding.
            int link;
            SourceClass cls = kRingClass;
            int source = -1;
            if (m.byteState[byte] == kRingedByte) {
                source = m.liveNode[byte];
            } else if (int position = SearchList(m, byte, link); position >= 0) {
                cls = kListClass;
                m.Unlink(link, position);
                --m.confirmed;
                --m.listLength;
            } else {
                cls = kFullClass;
                ASSERT_FALSE(m.full.IsExcluded(byte));
                m.full.Coded(byte);
            }
            m.classCount[cls] += PairModel::kNewPairClassWeight;
            int c = m.AdvanceCurrent(cls);
            int rc = RunClassOf(run);
            m.ring[c].runClass = static_cast<std::uint8_t>(rc);
            m.ring[c].weight =
                static_cast<std::uint8_t>(rc + (source >= 0 ? m.ring[source].weight : 0));
            if (source >= 0) m.ring[source].weight = 0;
            m.Update(byte);
            if (pair == 0) --m.ringTotal;
            if (m.head < 100 && pair > 5000) wrapped = true;
            ExpectConsistent(m, pair);
        }
        EXPECT_TRUE(wrapped);
    }
}

}  // namespace
}  // namespace zv
