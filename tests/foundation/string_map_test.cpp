// StringMap: the hash and bucket choice, entry creation and lookup, block
// allocation order, iteration order and RemoveAll.
#include "foundation/string_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

// Checks a hash map from text keys to RefString values, from the hash up to whole-map iteration.
// The hash multiplies by 33 and adds each byte as a signed value, and its remainder by the bucket
// count, 17 by default, selects the chain. ValueFor creates missing entries and returns a
// reference into the map, whereas Lookup leaves the map alone and reports through its result. The
// expected iteration order depends on these bucket numbers.
TEST(StringMapTest, HashOverSignedBytes) {
    StringMap map;
    EXPECT_EQ(map.BucketCount(), 17u);
    EXPECT_EQ(StringMap::HashKey("A"), 65u);
    // 65 = 3 * 17 + 14.
    EXPECT_EQ(map.BucketOf("A"), 14u);
    EXPECT_EQ(StringMap::HashKey("\xC0"), static_cast<std::uint32_t>(-64));
    // The byte C0 counts as -64, so the hash is 3201 - 64 = 3137. Unsigned bytes would give 3201 +
    // 192 and could choose a different bucket.
    EXPECT_EQ(StringMap::HashKey("a\xC0"), 97u * 33u - 64u);
    EXPECT_EQ(StringMap::HashKey(""), 0u);
    // Wraps in 32 bits: 33^7 * 'z' overflows.
    std::uint32_t h = 0;
    for (int i = 0; i < 8; ++i) h = h * 33 + 'z';
    EXPECT_EQ(StringMap::HashKey("zzzzzzzz"), h);
}

TEST(StringMapTest, ValueForCreatesOnceAndLookupCopies) {
    StringMap map;
    RefString value("untouched");
    EXPECT_FALSE(map.Lookup("DT_Common", value));
    // A failed lookup leaves the caller's string as it was, so a default can be set beforehand.
    EXPECT_STREQ(value.CStr(), "untouched");

    RefString& stored = map.ValueFor("DT_Common");
    EXPECT_EQ(map.Count(), 1);
    EXPECT_TRUE(stored.IsEmpty());
    stored = "common";
    // The second call must find the existing entry: same address, same count, and the stored text
    // not reset.
    EXPECT_EQ(&map.ValueFor("DT_Common"), &stored);
    EXPECT_EQ(map.Count(), 1);

    ASSERT_TRUE(map.Lookup("DT_Common", value));
    EXPECT_STREQ(value.CStr(), "common");
    EXPECT_EQ(value.CStr(), stored.CStr());  // shared, not copied
    EXPECT_FALSE(map.Lookup("dt_common", value));
}

TEST(StringMapTest, EntriesComeFromBlocksLowestAddressFirst) {
    StringMap map(2);
    RefString* first = &map.ValueFor("a");
    RefString* second = &map.ValueFor("b");
    // The distance of exactly one entry shows that the two lie side by side, with the earlier one
    // at the lower address.
    EXPECT_EQ(reinterpret_cast<char*>(second) - reinterpret_cast<char*>(first),
              static_cast<std::ptrdiff_t>(sizeof(StringMapEntry)));
    for (const char* key : {"c", "d", "e"}) map.ValueFor(key) = key;
    EXPECT_EQ(map.Count(), 5);
    RefString value;
    ASSERT_TRUE(map.Lookup("e", value));
    EXPECT_STREQ(value.CStr(), "e");
}

TEST(StringMapTest, IteratesBucketByBucketNewestFirst) {
    StringMap map;
    // Buckets: "A", "R", "0" -> 14; "B" -> 15; "3", "\"" -> 0.
    for (const char* key : {"A", "3", "B", "R", "\"", "0"})
        map.ValueFor(key) = RefString(key) + "!";
    std::vector<std::string> keys;
    RefString key;
    RefString value;
    // NextEntry moves pos on and sets it to null after the last entry, so the loop has no step of
    // its own.
    for (StringMapPosition pos = map.StartPosition(); pos != nullptr;) {
        map.NextEntry(pos, key, value);
        EXPECT_EQ(std::string(value.CStr()), std::string(key.CStr()) + "!");
        keys.emplace_back(key.CStr());
    }
    // Buckets are visited in the order 0, 14, 15, and a new entry goes to the front of its chain.
    // Bucket 14 received A, R, 0 and therefore yields 0, R, A.
    EXPECT_EQ(keys, (std::vector<std::string>{"\"", "3", "0", "R", "A", "B"}));
}

TEST(StringMapTest, RemoveAllEmptiesAndTheMapStaysUsable) {
    StringMap map;
    EXPECT_EQ(map.StartPosition(), nullptr);
    // With 25 keys in 17 buckets at least one chain holds several entries, so RemoveAll has to
    // deal with whole chains.
    for (int i = 0; i < 25; ++i) map.ValueFor(std::to_string(i).c_str()) = "value";
    EXPECT_EQ(map.Count(), 25);
    map.RemoveAll();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.StartPosition(), nullptr);
    EXPECT_EQ(map.BucketCount(), 17u);
    RefString value;
    EXPECT_FALSE(map.Lookup("3", value));
    map.ValueFor("3") = "again";
    ASSERT_TRUE(map.Lookup("3", value));
    EXPECT_STREQ(value.CStr(), "again");
}

TEST(StringMapTest, OtherBucketCounts) {
    StringMap map;
    // Done while the map is empty, because an entry's bucket depends on the count in force when it
    // was added.
    map.InitBuckets(5, false);
    EXPECT_EQ(map.BucketCount(), 5u);
    EXPECT_EQ(map.BucketOf("A"), 0u);  // 65 mod 5
    map.ValueFor("A") = "x";
    RefString value;
    EXPECT_TRUE(map.Lookup("A", value));
}

}  // namespace
}  // namespace zv
