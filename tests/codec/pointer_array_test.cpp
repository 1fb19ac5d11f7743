// PointerArray: the growth rule and slot handling the byte queues rely on.
#include <gtest/gtest.h>

#include "codec/pointer_array.h"

namespace zv {
namespace {

// Gives a distinct non-null marker per index: 0 gives 16, 1 gives 32. The + 1 keeps index 0 from
// yielding null, which these tests read as an unset slot. The pointers are only compared, never
// dereferenced.
void* Tag(int i) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(i + 1) * 16);
}

TEST(PointerArray, FirstAllocationIsExactAndZeroed) {
    PointerArray array;
    ASSERT_TRUE(array.SetSize(3));
    EXPECT_EQ(array.Size(), 3);
    EXPECT_EQ(array.Capacity(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(array.At(i), nullptr);
}

struct GrowthCase {
    std::int32_t growBy;
    std::int32_t startSize;
    std::int32_t newSize;
    std::int32_t wantCapacity;
};

class PointerArrayGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(PointerArrayGrowth, GrowsByTheRule) {
    const GrowthCase& c = GetParam();
    PointerArray array;
    // The grow-by passed here has to be remembered, because the second SetSize gives none. In the
    // row with 7, a forgotten value would fall back to the size/8 rule and give 10 + 4 = 14
    // instead of 17.
    ASSERT_TRUE(array.SetSize(c.startSize, c.growBy));
    for (int i = 0; i < c.startSize; ++i) array.SetAtGrow(i, Tag(i));
    ASSERT_TRUE(array.SetSize(c.newSize));
    EXPECT_EQ(array.Size(), c.newSize);
    EXPECT_EQ(array.Capacity(), c.wantCapacity);
    // Growth has to carry the old slots over unchanged and null the ones it adds.
    for (int i = 0; i < c.startSize; ++i) EXPECT_EQ(array.At(i), Tag(i));
    for (int i = c.startSize; i < c.newSize; ++i) EXPECT_EQ(array.At(i), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rule, PointerArrayGrowth,
                         ::testing::Values(GrowthCase{0, 1, 2, 5},  // size/8 = 0, clamped up to 4
                                           GrowthCase{0, 80, 81, 90},  // size/8 = 10
                                           GrowthCase{0, 16000, 16001,
                                                      17024},  // size/8 = 2000, clamped to 1024
                                           GrowthCase{0, 10, 40, 40},    // newSize beyond one step
                                           GrowthCase{7, 10, 11, 17}));  // stored grow-by

TEST(PointerArray, ShrinkAndRegrowWithinCapacityZeroesTheNewSlots) {
    PointerArray array;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(array.SetAtGrow(i, Tag(i)));
    // Slots 1 and 2 still held tags before this shrink, so the regrow must clear them rather than
    // bring the old pointers back.
    ASSERT_TRUE(array.SetSize(1));
    ASSERT_TRUE(array.SetSize(3));
    EXPECT_EQ(array.At(0), Tag(0));
    EXPECT_EQ(array.At(1), nullptr);
    EXPECT_EQ(array.At(2), nullptr);
}

TEST(PointerArray, SizeZeroReleasesAndNegativeIsRefused) {
    PointerArray array;
    ASSERT_TRUE(array.SetSize(5));
    ASSERT_TRUE(array.SetSize(0));
    EXPECT_EQ(array.Size(), 0);
    EXPECT_EQ(array.Capacity(), 0);
    EXPECT_FALSE(array.SetSize(-1));
    EXPECT_FALSE(array.SetAtGrow(-1, Tag(0)));
}

TEST(PointerArray, RemoveAtShiftsLaterSlotsDown) {
    PointerArray array;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(array.SetAtGrow(i, Tag(i)));
    // Slots 1 and 2 go, so the tags from 3 and 4 move down to 1 and 2.
    array.RemoveAt(1, 2);
    ASSERT_EQ(array.Size(), 3);
    EXPECT_EQ(array.At(0), Tag(0));
    EXPECT_EQ(array.At(1), Tag(3));
    EXPECT_EQ(array.At(2), Tag(4));
    array.RemoveAt(2, 10);  // clipped at the end
    EXPECT_EQ(array.Size(), 2);
}

}  // namespace
}  // namespace zv
