/*
 * Reads the resource tree of an executable, changes entries in it and serialises it as the
 * contents of a new section. TreeReader turns the stored directories into ResourceDirectory
 * objects whose leaves refer to bytes of the image, so those bytes must outlive the tree.
 * SetResource edits such a tree, and WriteResourceTree first assigns all offsets and then writes,
 * since entries refer forward to places further on. The lookup and listing functions parse the
 * image anew on each call and copy the data out, so their results do not depend on it.
 */
#include "tools/setup_builder/resource_tree.h"

#include <algorithm>
#include <map>
#include <utility>

namespace zv::pe {
namespace {

// In an entry's name field this bit marks the offset of a text instead of a number; in its data
// field it marks a subdirectory instead of a data entry.
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::uint32_t kDirectoryHeaderSize = 16;
constexpr std::uint32_t kEntrySize = 8;
constexpr std::uint32_t kDataEntrySize = 16;
constexpr int kMaxDepth = 3;  // type, name, language

// Folds ASCII and Latin-1 letters only. Other characters come back unchanged, so Cyrillic keys,
// for example, match only in identical case.
char16_t UpperChar(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // 0xE9 becomes 0xC9. 0xF7 is the division sign, which would otherwise turn into the
    // multiplication sign 0xD7.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    // The capitals of these last two characters lie outside Latin-1, so the fixed distance of 32
    // does not apply.
    if (c == 0xFF) return 0x178;
    if (c == 0xB5) return 0x39C;
    return c;
}

std::u16string UpperText(const std::u16string& text) {
    std::u16string result = text;
    for (char16_t& c : result) c = UpperChar(c);
    return result;
}

// Walks the resource directory of one image. All directory, entry and text
// offsets are relative to the root and must stay inside the raw data of the
// section that holds the root.
class TreeReader {
  public:
    // Keeps references to the layout and the error string, so both must outlive the reader.
    TreeReader(ByteSpan image, const PeLayout& layout, std::string& error)
        : image_(image), layout_(layout), error_(error) {}

    bool Read(ResourceDirectory& root) {
        const DataDirectory dir = layout_.Directory(kDirectoryResource);
        if (dir.address == 0) return true;  // no resources at all
        for (const SectionHeader& s : layout_.sections) {
            const std::uint64_t present = std::min<std::uint64_t>(s.raw_size, s.MappedSize());
            if (s.raw_size == 0 || dir.address < s.virtual_address ||
                dir.address - s.virtual_address >= present)
                continue;
            const std::uint64_t delta = dir.address - s.virtual_address;
            // Runs from the root to the end of the section's data, which makes root_.size() the
            // limit for the offset checks below. A root at 0x5010 in a section with address 0x5000
            // and raw offset 0x400 starts at file offset 0x410.
            root_ = image_.subspan(s.raw_offset + delta, present - delta);
            return ReadDirectory(0, 1, root);
        }
        return Fail("the resource directory lies outside every section's data");
    }

  private:
    bool Fail(const char* reason) {
        error_ = std::string("invalid resource tree: ") + reason;
        return false;
    }

    // A text is stored as a 16-bit length in code units followed by the units, without a
    // terminator. The range check covers all units at once, so the reads in the loop need no check
    // of their own.
    bool ReadKey(std::uint32_t field, ResourceKey& key) {
        if ((field & kHighBit) == 0) {
            key = ResourceKey::Number(field);
            return true;
        }
        const std::uint32_t at = field & ~kHighBit;
        std::uint16_t length = 0;
        if (!ReadU16(root_, at, length) || !InBounds(root_.size(), at + 2ull, 2ull * length))
            return Fail("a key text lies outside the resource section");
        key.is_text = true;
        key.text.resize(length);
        for (std::uint16_t i = 0; i < length; ++i) {
            std::uint16_t c = 0;
            ReadU16(root_, at + 2ull + 2ull * i, c);
            key.text[i] = static_cast<char16_t>(c);
        }
        return true;
    }

    // Unlike the other offsets in the tree, the address in a data entry is relative to the image,
    // so it is resolved through the section table and may lead to another section.
    bool ReadLeaf(std::uint32_t at, ResourceEntry& entry) {
        std::uint32_t rva = 0, size = 0;
        // The reads cover the first 12 bytes; the final check includes the last four, which are
        // not used.
        if (!ReadU32(root_, at, rva) || !ReadU32(root_, at + 4ull, size) ||
            !ReadU32(root_, at + 8ull, entry.code_page) ||
            !InBounds(root_.size(), at, kDataEntrySize))
            return Fail("a data entry lies outside the resource section");
        // An empty resource is valid, and its address is ignored.
        if (size == 0) return true;
        std::uint32_t offset = 0;
        if (!RvaToFileOffset(layout_, image_.size(), rva, size, offset))
            return Fail("resource data lies outside the image's section data");
        entry.data = image_.subspan(offset, size);
        return true;
    }

    // Builds one directory and calls itself for its subdirectories; `depth` is 1 for the root, 2
    // for the names and 3 for the languages.
    bool ReadDirectory(std::uint32_t at, int depth, ResourceDirectory& dir) {
        std::uint16_t named = 0, numbered = 0;
        if (!ReadU32(root_, at, dir.characteristics) ||
            !ReadU32(root_, at + 4ull, dir.time_date_stamp) ||
            !ReadU16(root_, at + 8ull, dir.major_version) ||
            !ReadU16(root_, at + 10ull, dir.minor_version) || !ReadU16(root_, at + 12ull, named) ||
            !ReadU16(root_, at + 14ull, numbered))
            return Fail("a directory lies outside the resource section");
        const std::uint32_t count = std::uint32_t{named} + numbered;
        if (!InBounds(root_.size(), at + std::uint64_t{kDirectoryHeaderSize},
                      std::uint64_t{kEntrySize} * count))
            return Fail("a directory's entries lie outside the resource section");
        // Counted over the whole tree, because several entries may point at the same directory,
        // which is then built again for each of them. The limit is tested before the entries are
        // allocated.
        entries_ += count;
        if (entries_ > kMaxResourceEntries) return Fail("too many entries");
        dir.entries.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t e = at + std::uint64_t{kDirectoryHeaderSize} + kEntrySize * i;
            std::uint32_t name_field = 0, data_field = 0;
            ReadU32(root_, e, name_field);
            ReadU32(root_, e + 4, data_field);
            ResourceEntry& entry = dir.entries[i];
            if (!ReadKey(name_field, entry.key)) return false;
            if ((data_field & kHighBit) == 0) {
                if (!ReadLeaf(data_field, entry)) return false;
                continue;
            }
            // The depth limit also ends the recursion when a directory points back to itself or to
            // a parent.
            if (depth >= kMaxDepth) return Fail("more than three directory levels");
            entry.directory = std::make_unique<ResourceDirectory>();
            if (!ReadDirectory(data_field & ~kHighBit, depth + 1, *entry.directory)) return false;
        }
        return true;
    }

    ByteSpan image_;
    const PeLayout& layout_;
    std::string& error_;
    ByteSpan root_;
    std::uint32_t entries_ = 0;
};

// Named entries first, sorted by their UTF-16 code units (the order the
// loader's binary search expects), then numbered entries by number.
bool EntryBefore(const ResourceEntry* a, const ResourceEntry* b) {
    if (a->key.is_text != b->key.is_text) return a->key.is_text;
    // Compares by code unit, with a prefix first: "AB", "ABC", "B".
    if (a->key.is_text) return a->key.text < b->key.text;
    return a->key.number < b->key.number;
}

// Matches without regard to case, so an existing directory is reused instead of gaining a twin
// that differs only in case.
ResourceDirectory& FindOrAddDirectory(ResourceDirectory& parent, const ResourceKey& key) {
    for (ResourceEntry& entry : parent.entries) {
        if (!entry.key.Matches(key)) continue;
        // A matching leaf is turned into a directory; the writer then follows the directory and
        // ignores the leaf's data.
        if (!entry.directory) entry.directory = std::make_unique<ResourceDirectory>();
        // The stored text has to be upper case, because lookups compare it exactly with an
        // upper-cased query.
        entry.key = entry.key.UpperCased();
        return *entry.directory;
    }
    ResourceEntry& added = parent.entries.emplace_back();
    added.key = key.UpperCased();
    added.directory = std::make_unique<ResourceDirectory>();
    // The directory is allocated separately, so this reference stays valid when the parent's entry
    // list grows and moves.
    return *added.directory;
}

// Folds no case, so the caller must upper-case a text key first. The search is linear and does not
// rely on sorted entries.
const ResourceEntry* FindExact(const ResourceDirectory& dir, const ResourceKey& key) {
    for (const ResourceEntry& entry : dir.entries) {
        if (entry.key.is_text != key.is_text) continue;
        if (key.is_text ? entry.key.text == key.text : entry.key.number == key.number)
            return &entry;
    }
    return nullptr;
}

void AddItem(const ResourceKey& type, const ResourceKey& name, const ResourceEntry& leaf,
             std::vector<ResourceItem>& items) {
    ResourceItem& item = items.emplace_back();
    item.type = type;
    item.name = name;
    item.language = leaf.key;
    item.code_page = leaf.code_page;
    item.bytes.assign(leaf.data.begin(), leaf.data.end());
}

// The layout can be dropped after reading, since the leaves refer to the image and not to the
// layout.
bool LoadTree(ByteSpan image, ResourceDirectory& root, std::string& error) {
    PeLayout layout;
    return ParsePe(image, layout, error) && ReadResourceTree(image, layout, root, error);
}

}  // namespace

// Clears the top bit, which would mark the key as a text once written: 0x80000005 becomes 5.
ResourceKey ResourceKey::Number(std::uint32_t value) {
    ResourceKey key;
    key.number = value & ~kHighBit;
    return key;
}

ResourceKey ResourceKey::Text(std::string_view text) {
    ResourceKey key;
    key.is_text = true;
    // The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not
    // 0xFFE9. Each byte gives one character, so multi-byte UTF-8 is not decoded.
    for (char c : text) key.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return key;
}

ResourceKey ResourceKey::UpperCased() const {
    ResourceKey key = *this;
    if (is_text) key.text = UpperText(text);
    return key;
}

// A text and a number never match, not even the text "5" and the number 5.
bool ResourceKey::Matches(const ResourceKey& other) const {
    if (is_text != other.is_text) return false;
    return is_text ? UpperText(text) == UpperText(other.text) : number == other.number;
}

// For messages only: the number 10 gives "#10", and characters from 0x100 up become '?', so
// different keys can look alike.
std::string ResourceKey::ToString() const {
    std::string result;
    if (!is_text) return result.append("#").append(std::to_string(number));
    for (char16_t c : text) result.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    return result;
}

bool ReadResourceTree(ByteSpan image, const PeLayout& layout, ResourceDirectory& root,
                      std::string& error) {
    root = ResourceDirectory{};
    TreeReader reader(image, layout, error);
    return reader.Read(root);
}

// Replaces all language versions of a resource with a single one. The leaf refers to `data`
// without copying it, so the caller must keep those bytes until the tree has been written.
void SetResource(ResourceDirectory& root, const ResourceKey& type, const ResourceKey& name,
                 ByteSpan data) {
    ResourceDirectory& languages = FindOrAddDirectory(FindOrAddDirectory(root, type), name);
    ResourceKey language = ResourceKey::Number(kDefaultResourceLanguage);
    // Must happen before the entries are cleared. If the versions 1031 and 1033 exist in that
    // order, the new entry takes 1031.
    if (!languages.entries.empty()) language = languages.entries.front().key;
    languages.entries.clear();
    ResourceEntry& leaf = languages.entries.emplace_back();
    leaf.key = language;
    leaf.data = data;
}

// `section_rva` is the address at which `out` will be mapped; a result written for one address is
// wrong at another. The failure checks all come before `out` is touched.
bool WriteResourceTree(const ResourceDirectory& root, std::uint32_t section_rva, Bytes& out,
                       std::string& error) {
    // Breadth-first list of directories with their entries in sorted order.
    struct Node {
        const ResourceDirectory* dir;
        std::vector<const ResourceEntry*> sorted;
        std::vector<std::uint32_t> targets;  // per entry: child directory index or leaf index
        // Relative to the root; set when the loop below reaches the node, which is after its
        // parent has recorded its index.
        std::uint64_t offset = 0;
    };
    std::vector<Node> nodes;
    std::vector<const ResourceEntry*> leaves;
    std::vector<const ResourceEntry*> texts;
    nodes.push_back(Node{&root, {}, {}, 0});
    std::uint64_t directories_size = 0;
    // Uses an index because the loop appends to `nodes`, and growth would invalidate iterators and
    // references. For the same reason the sorted list and the targets are built in locals and
    // moved in at the end.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        std::vector<const ResourceEntry*> sorted;
        for (const ResourceEntry& entry : nodes[i].dir->entries) sorted.push_back(&entry);
        const auto named = std::count_if(sorted.begin(), sorted.end(),
                                         [](const ResourceEntry* e) { return e->key.is_text; });
        // The directory header stores the two counts as separate 16-bit fields.
        if (named > 0xFFFF || sorted.size() - named > 0xFFFF) {
            error = "a resource directory has more than 65535 entries of one kind";
            return false;
        }
        // Stable, so entries with equal keys keep their order in the tree.
        std::stable_sort(sorted.begin(), sorted.end(), EntryBefore);
        std::vector<std::uint32_t> targets;
        for (const ResourceEntry* entry : sorted) {
            if (entry->key.is_text) texts.push_back(entry);
            if (entry->directory) {
                // The index is taken just before the push, so it is the one the child receives.
                targets.push_back(static_cast<std::uint32_t>(nodes.size()));
                nodes.push_back(Node{entry->directory.get(), {}, {}, 0});
            } else {
                targets.push_back(static_cast<std::uint32_t>(leaves.size()));
                leaves.push_back(entry);
            }
        }
        // A root with two entries takes 16 + 2 * 8 = 32 bytes, so the next directory starts at 32.
        nodes[i].offset = directories_size;
        nodes[i].sorted = std::move(sorted);
        nodes[i].targets = std::move(targets);
        directories_size += kDirectoryHeaderSize + kEntrySize * nodes[i].sorted.size();
    }

    // Offsets of data entries, texts and data, in that order.
    const std::uint64_t data_entries_at = directories_size;
    std::uint64_t pos = data_entries_at + std::uint64_t{kDataEntrySize} * leaves.size();
    std::map<const ResourceEntry*, std::uint64_t> text_at;
    for (const ResourceEntry* entry : texts) {
        if (entry->key.text.size() > 0xFFFF) {
            error = "a resource key text is longer than 65535 characters";
            return false;
        }
        text_at[entry] = pos;
        // Two bytes for the length and two per character: "ICON" takes 10 bytes.
        pos += 2 + 2 * entry->key.text.size();
    }
    // Leaves that refer to the same address and length share one stored copy; equal bytes at
    // different addresses are stored separately.
    std::map<std::pair<const std::uint8_t*, std::size_t>, std::uint64_t> data_at;
    std::vector<std::uint64_t> leaf_data_at(leaves.size());
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const ByteSpan data = leaves[i]->data;
        const auto key = std::make_pair(data.data(), data.size());
        auto found = data_at.find(key);
        if (found == data_at.end()) {
            pos = AlignUp(pos, 8);
            found = data_at.emplace(key, pos).first;
            pos += data.size();
        }
        leaf_data_at[i] = found->second;
    }
    const std::uint64_t total = AlignUp(pos, 8);
    // Offsets must stay below the flag bit, and the address of the last byte must fit 32 bits; the
    // 64-bit sum shows an excess instead of wrapping.
    if (total >= kHighBit || section_rva + total > 0xFFFFFFFFull) {
        error = "the resources do not fit a 32-bit image";
        return false;
    }

    // The zero fill also supplies the alignment gaps and the last four bytes of each data entry,
    // which are not written below.
    out.assign(static_cast<std::size_t>(total), 0);
    for (const Node& node : nodes) {
        const std::size_t at = static_cast<std::size_t>(node.offset);
        std::uint16_t named = 0;
        for (const ResourceEntry* entry : node.sorted) named += entry->key.is_text ? 1 : 0;
        PutU32(out, at, node.dir->characteristics);
        PutU32(out, at + 4, node.dir->time_date_stamp);
        PutU16(out, at + 8, node.dir->major_version);
        PutU16(out, at + 10, node.dir->minor_version);
        PutU16(out, at + 12, named);
        PutU16(out, at + 14, static_cast<std::uint16_t>(node.sorted.size() - named));
        for (std::size_t k = 0; k < node.sorted.size(); ++k) {
            const ResourceEntry* entry = node.sorted[k];
            const std::size_t e = at + kDirectoryHeaderSize + kEntrySize * k;
            const std::uint32_t name_field =
                entry->key.is_text ? kHighBit | static_cast<std::uint32_t>(text_at[entry])
                                   : entry->key.number;
            const std::uint32_t target = node.targets[k];
            // `target` indexes `nodes` for a directory and `leaves` otherwise. With the data
            // entries at 0x60, leaf 2 is at 0x60 + 2 * 16 = 0x80.
            const std::uint32_t data_field =
                entry->directory
                    ? kHighBit | static_cast<std::uint32_t>(nodes[target].offset)
                    : static_cast<std::uint32_t>(data_entries_at + kDataEntrySize * target);
            PutU32(out, e, name_field);
            PutU32(out, e + 4, data_field);
        }
    }
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const std::size_t at = static_cast<std::size_t>(data_entries_at + kDataEntrySize * i);
        // The one address that is relative to the image: data at offset 0x90 in a section mapped
        // at 0x5000 is stored as 0x5090.
        PutU32(out, at, static_cast<std::uint32_t>(section_rva + leaf_data_at[i]));
        PutU32(out, at + 4, static_cast<std::uint32_t>(leaves[i]->data.size()));
        PutU32(out, at + 8, leaves[i]->code_page);
    }
    for (const auto& [entry, at] : text_at) {
        const std::u16string& text = entry->key.text;
        PutU16(out, static_cast<std::size_t>(at), static_cast<std::uint16_t>(text.size()));
        for (std::size_t i = 0; i < text.size(); ++i)
            PutU16(out, static_cast<std::size_t>(at + 2 + 2 * i), text[i]);
    }
    // Writes each shared block once. Empty data is skipped, since its pointer may be null.
    for (const auto& [key, at] : data_at)
        if (key.second != 0) std::copy_n(key.first, key.second, out.begin() + at);
    return true;
}

// Returns the first language version in stored order, and leaves `found` unchanged on failure.
bool FindPeResource(ByteSpan image, const ResourceKey& type, const ResourceKey& name,
                    ResourceItem& found, std::string& error) {
    ResourceDirectory root;
    if (!LoadTree(image, root, error)) return false;
    // As the loader: the query is upper-cased, the stored text must equal it.
    const ResourceKey type_key = type.UpperCased();
    const ResourceKey name_key = name.UpperCased();
    const ResourceEntry* type_entry = FindExact(root, type_key);
    const ResourceEntry* name_entry =
        type_entry && type_entry->directory ? FindExact(*type_entry->directory, name_key) : nullptr;
    if (!name_entry || !name_entry->directory || name_entry->directory->entries.empty() ||
        name_entry->directory->entries.front().directory) {
        error = "no resource " + name.ToString() + " of type " + type.ToString();
        return false;
    }
    std::vector<ResourceItem> one;
    // AddItem appends to a list, so a temporary list of one item is used and its item moved out.
    AddItem(type_key, name_key, name_entry->directory->entries.front(), one);
    found = std::move(one.front());
    return true;
}

// Lists resources in stored order. Clearing first means that a failed parse leaves an empty list,
// not an earlier result.
bool ListPeResources(ByteSpan image, std::vector<ResourceItem>& items, std::string& error) {
    items.clear();
    ResourceDirectory root;
    if (!LoadTree(image, root, error)) return false;
    for (const ResourceEntry& type : root.entries) {
        // Data attached directly to a type or a name has no complete key of type, name and
        // language, so it is passed over.
        if (!type.directory) continue;
        for (const ResourceEntry& name : type.directory->entries) {
            if (!name.directory) continue;
            for (const ResourceEntry& language : name.directory->entries)
                if (!language.directory) AddItem(type.key, name.key, language, items);
        }
    }
    return true;
}

}  // namespace zv::pe
