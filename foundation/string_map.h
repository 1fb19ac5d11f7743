// StringMap: a hash map from RefString keys to RefString values, with entries
// carved out of EntryBlocks and kept on a free list, so that filling a map
// reaches the allocator once per block. Keys are compared byte for byte
// (case-sensitive); the hash steps over double-byte characters so that trail
// bytes do not enter it.
//
// Iterate with
//     for (StringMapPosition pos = map.StartPosition(); pos != nullptr;)
//         map.NextEntry(pos, key, value);
// which visits every entry once, bucket by bucket from bucket 0 and newest
// first within a bucket. There is no removal of single entries; RemoveAll
// frees everything. Not locked: one thread at a time.
#pragma once

#include <cstdint>

#include "foundation/ref_string.h"

namespace zv {

struct StringMapEntry {
    StringMapEntry* next;  // next in the same bucket, or next free entry
    std::uint32_t bucket;
    RefString key;
    RefString value;
};

// One allocation: this header, then `count` entries.
struct EntryBlock {
    EntryBlock* next;
    std::int32_t count;
    std::int32_t reserved;  // always 0
};

using StringMapPosition = StringMapEntry*;

class StringMap {
  public:
    static constexpr std::uint32_t kDefaultBucketCount = 17;

    explicit StringMap(int entriesPerBlock = 10);
    StringMap(const StringMap&) = delete;
    StringMap& operator=(const StringMap&) = delete;
    ~StringMap();

    // Frees the bucket array (entries in it become unreachable until
    // RemoveAll); with allocate, makes a new zeroed one of n buckets. Stores n
    // (0 is taken as 17) as the bucket count either way.
    void InitBuckets(std::uint32_t n, bool allocate);

    // Copies the value stored under key into value and returns true, or
    // returns false (value untouched). A null key is the empty key.
    bool Lookup(const char* key, RefString& value) const;

    // The value stored under key, made (empty) when missing. The reference
    // stays valid until RemoveAll or destruction. When no memory is left, a
    // spare value not in the map is returned (emptied first), so the caller's
    // assignment is lost but harmless.
    RefString& ValueFor(const char* key);

    // The start marker when the map has entries, else null.
    StringMapPosition StartPosition() const;
    // Copies the entry at pos (the start marker: the first entry) into key and
    // value and moves pos to the following entry, null after the last. A null
    // pos does nothing.
    void NextEntry(StringMapPosition& pos, RefString& key, RefString& value) const;

    // Drops every entry, the bucket array and the blocks; the bucket count is
    // kept.
    void RemoveAll();

    int Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    std::uint32_t BucketCount() const { return bucket_count_; }

    // h = h * 33 + (first byte of each character, as a signed value), over the
    // characters as DbcsNext steps them; unsigned 32-bit arithmetic.
    static std::uint32_t HashKey(const char* key);
    std::uint32_t BucketOf(const char* key) const { return HashKey(key) % bucket_count_; }

  private:
    StringMapEntry* FindEntry(const char* key, std::uint32_t bucket) const;
    StringMapEntry* TakeFreeEntry();
    StringMapEntry* FirstEntryFrom(std::uint32_t bucket) const;

    StringMapEntry** buckets_ = nullptr;
    std::uint32_t bucket_count_ = kDefaultBucketCount;
    std::int32_t count_ = 0;
    StringMapEntry* free_entries_ = nullptr;
    EntryBlock* blocks_ = nullptr;
    std::int32_t entries_per_block_;
    RefString spare_value_;
};

}  // namespace zv
