// StringMap: the x33 hash, bucket chains, block allocation of entries and the
// bucket-by-bucket iteration.
#include "foundation/string_map.h"

#include <cstring>
#include <memory>
#include <new>

#include "foundation/dbcs.h"

namespace zv {
namespace {

// All bits set is not an aligned address, so it cannot equal a real entry. It is only compared,
// not dereferenced; NextEntry turns it into the first entry.
const auto kStartMarker = reinterpret_cast<StringMapPosition>(~std::uintptr_t{0});

StringMapEntry* EntriesOf(EntryBlock* block) {
    return reinterpret_cast<StringMapEntry*>(block + 1);
}

static_assert(sizeof(EntryBlock) % alignof(StringMapEntry) == 0,
              "entries follow the block header without padding");

}  // namespace

// At least 1, because TakeFreeEntry relies on a new block putting an entry on the free list.
StringMap::StringMap(int entriesPerBlock)
    : entries_per_block_(entriesPerBlock > 0 ? entriesPerBlock : 1) {}

StringMap::~StringMap() {
    RemoveAll();
}

std::uint32_t StringMap::HashKey(const char* key) {
    std::uint32_t h = 0;
    if (key == nullptr) return h;
    for (const char* p = key; *p != '\0'; p = DbcsNext(p)) {
        // For "ab": 97 * 33 + 98 = 3299, which is bucket 1 of 17. Going through signed char gives
        // the same hash whether plain char is signed or not; byte 0xE9 adds -23, wrapped to 32
        // bits.
        h = h * 33 +
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
    }
    return h;
}

void StringMap::InitBuckets(std::uint32_t n, bool allocate) {
    delete[] buckets_;
    buckets_ = nullptr;
    if (n == 0) n = kDefaultBucketCount;
    // If this fails, buckets_ stays null, which lookups treat as an empty map and ValueFor takes
    // as a cue to try again.
    if (allocate) buckets_ = new (std::nothrow) StringMapEntry*[n]();
    bucket_count_ = n;
}

StringMapEntry* StringMap::FindEntry(const char* key, std::uint32_t bucket) const {
    if (buckets_ == nullptr) return nullptr;
    for (StringMapEntry* entry = buckets_[bucket]; entry != nullptr; entry = entry->next) {
        // The whole key is compared, since different keys can share a bucket. key must not be null
        // here; the callers replace null by "".
        if (std::strcmp(entry->key.CStr(), key) == 0) return entry;
    }
    return nullptr;
}

bool StringMap::Lookup(const char* key, RefString& value) const {
    if (count_ == 0) return false;
    if (key == nullptr) key = "";
    const StringMapEntry* entry = FindEntry(key, BucketOf(key));
    if (entry == nullptr) return false;
    value = entry->value;
    return true;
}

StringMapEntry* StringMap::TakeFreeEntry() {
    if (free_entries_ == nullptr) {
        const std::size_t n = static_cast<std::size_t>(entries_per_block_);
        void* memory =
            ::operator new(sizeof(EntryBlock) + n * sizeof(StringMapEntry), std::nothrow);
        if (memory == nullptr) return nullptr;
        auto* block = static_cast<EntryBlock*>(memory);
        // Linked in at once, as blocks_ is how RemoveAll finds the memory again.
        block->next = blocks_;
        block->count = entries_per_block_;
        block->reserved = 0;
        blocks_ = block;
        // Pushed from the last to the first: the lowest address is taken first.
        StringMapEntry* entries = EntriesOf(block);
        for (std::size_t i = n; i-- > 0;) {
            // The memory is raw, so each entry is constructed in place; its two strings start on
            // the shared empty buffer and allocate nothing.
            StringMapEntry* entry = new (&entries[i]) StringMapEntry{free_entries_, 0, {}, {}};
            free_entries_ = entry;
        }
    }
    StringMapEntry* entry = free_entries_;
    free_entries_ = entry->next;
    return entry;
}

RefString& StringMap::ValueFor(const char* key) {
    if (key == nullptr) key = "";
    // Usable before the array exists, because bucket_count_ is set from the start and InitBuckets
    // below is given that same count.
    const std::uint32_t bucket = BucketOf(key);
    if (StringMapEntry* found = FindEntry(key, bucket)) return found->value;

    if (buckets_ == nullptr) InitBuckets(bucket_count_, true);
    StringMapEntry* entry = buckets_ != nullptr ? TakeFreeEntry() : nullptr;
    if (entry == nullptr) {
        spare_value_.Clear();
        return spare_value_;
    }
    ++count_;
    entry->key.Clear();
    entry->value.Clear();
    entry->bucket = bucket;
    entry->key = key;
    // Put in front of the chain, which makes iteration newest first. Entries do not move
    // afterwards, so the returned reference holds while others are added.
    entry->next = buckets_[bucket];
    buckets_[bucket] = entry;
    return entry->value;
}

StringMapPosition StringMap::StartPosition() const {
    return count_ != 0 ? kStartMarker : nullptr;
}

StringMapEntry* StringMap::FirstEntryFrom(std::uint32_t bucket) const {
    if (buckets_ == nullptr) return nullptr;
    // A bucket equal to bucket_count_ is allowed and gives null; NextEntry passes it after the
    // last bucket.
    for (; bucket < bucket_count_; ++bucket) {
        if (buckets_[bucket] != nullptr) return buckets_[bucket];
    }
    return nullptr;
}

void StringMap::NextEntry(StringMapPosition& pos, RefString& key, RefString& value) const {
    if (pos == nullptr) return;
    const StringMapEntry* current = pos == kStartMarker ? FirstEntryFrom(0) : pos;
    // Possible when InitBuckets has dropped the array while entries are still counted.
    if (current == nullptr) {
        pos = nullptr;
        return;
    }
    // At the end of a chain the entry's own bucket number tells where to go on: after the last
    // entry of bucket 3 the search starts at 4.
    pos = current->next != nullptr ? current->next : FirstEntryFrom(current->bucket + 1);
    key = current->key;
    value = current->value;
}

void StringMap::RemoveAll() {
    if (buckets_ != nullptr) {
        for (std::uint32_t i = 0; i < bucket_count_; ++i) {
            for (StringMapEntry* entry = buckets_[i]; entry != nullptr; entry = entry->next) {
                entry->key.Clear();
                entry->value.Clear();
            }
        }
        delete[] buckets_;
        buckets_ = nullptr;
    }
    count_ = 0;
    // The free entries lie inside the blocks freed below, so the list must not outlive them.
    free_entries_ = nullptr;
    while (blocks_ != nullptr) {
        EntryBlock* next = blocks_->next;
        // Destroys used and unused entries alike, since TakeFreeEntry constructed the whole block.
        // next was read beforehand because the header goes with the block.
        std::destroy_n(EntriesOf(blocks_), static_cast<std::size_t>(blocks_->count));
        ::operator delete(blocks_);
        blocks_ = next;
    }
}

}  // namespace zv
