// The resource tree of a PE image in memory: reading it out of an image,
// changing one entry, and laying it out again as the contents of a resource
// section. Also the read-only look-ups that tests and tools use to check a
// built setup.exe (FindPeResource, ListPeResources).
//
// Keys are numbers or UTF-16 texts. The loader upper-cases a text key before
// it searches (FindResourceA("ARCHIVE", "Binary") looks for "ARCHIVE" and
// "BINARY"), so texts added by SetResource are stored upper-cased, and every
// look-up here compares texts without regard to case.
//
// Leaf data is held as a span: it points into the image the tree was read
// from or into the bytes given to SetResource, which must outlive the tree.
// Reading accepts any byte sequence (bounds-checked, at most three directory
// levels, at most kMaxResourceEntries entries) and fails with a reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/setup_builder/byte_io.h"
#include "tools/setup_builder/pe_image.h"

namespace zv::pe {

// Well-known numeric resource types.
inline constexpr std::uint32_t kResourceTypeIcon = 3;
inline constexpr std::uint32_t kResourceTypeDialog = 5;
inline constexpr std::uint32_t kResourceTypeString = 6;
inline constexpr std::uint32_t kResourceTypeGroupIcon = 14;
inline constexpr std::uint32_t kResourceTypeVersion = 16;

// The language windres gives resources outside a LANGUAGE block (US English).
inline constexpr std::uint32_t kDefaultResourceLanguage = 0x409;

// Limit on the entries read from one image; a hostile tree whose directories
// share subdirectories could otherwise describe billions of them.
inline constexpr std::uint32_t kMaxResourceEntries = 1u << 18;

struct ResourceKey {
    bool is_text = false;
    std::uint32_t number = 0;  // 31 bits; used when !is_text
    std::u16string text;       // used when is_text

    static ResourceKey Number(std::uint32_t value);
    // Text from 8-bit characters (ASCII; bytes above 0x7F taken as Latin-1),
    // stored as given.
    static ResourceKey Text(std::string_view text);
    // The same key with its text upper-cased the way the loader does it for
    // ASCII and Latin-1 letters.
    ResourceKey UpperCased() const;
    // Equal as the loader compares keys: numbers by value, texts ignoring case.
    bool Matches(const ResourceKey& other) const;
    // "#6" for a number, the text itself (non-Latin-1 characters as "?") otherwise.
    std::string ToString() const;
};

struct ResourceDirectory;

struct ResourceEntry {
    ResourceKey key;
    std::unique_ptr<ResourceDirectory> directory;  // set: an inner node; null: a leaf
    ByteSpan data;                                 // leaf contents (see ownership above)
    std::uint32_t code_page = 0;
};

struct ResourceDirectory {
    std::uint32_t characteristics = 0;
    std::uint32_t time_date_stamp = 0;
    std::uint16_t major_version = 0;
    std::uint16_t minor_version = 0;
    std::vector<ResourceEntry> entries;
};

// Reads the tree that the image's resource directory points to. An image
// without resources gives an empty root and true.
bool ReadResourceTree(ByteSpan image, const PeLayout& layout, ResourceDirectory& root,
                      std::string& error);

// Makes type/name hold exactly one leaf with `data`: every language of an
// existing entry (matched ignoring case) is replaced; the new leaf keeps the
// language of the first one it replaces, else kDefaultResourceLanguage. New
// text keys are stored upper-cased. `data` must outlive the tree.
void SetResource(ResourceDirectory& root, const ResourceKey& type, const ResourceKey& name,
                 ByteSpan data);

// Lays the tree out as a resource section that will be loaded at
// `section_rva`: directories (named entries sorted by text, then numbered
// entries by number), data entries, key texts, then the data, each item
// 8-byte aligned. Leaves that share the same bytes are stored once. Fails
// when the result would not fit the 31-bit offsets of the format.
bool WriteResourceTree(const ResourceDirectory& root, std::uint32_t section_rva, Bytes& out,
                       std::string& error);

// One leaf of the tree, for checks and listings.
struct ResourceItem {
    ResourceKey type;
    ResourceKey name;
    ResourceKey language;
    std::uint32_t code_page = 0;
    Bytes bytes;
};

// Finds type/name (texts ignoring case) and returns its first language's
// data. False with an error when the image cannot be read or holds no such
// resource.
bool FindPeResource(ByteSpan image, const ResourceKey& type, const ResourceKey& name,
                    ResourceItem& found, std::string& error);

// Every leaf at the usual depth of three (type, name, language), in tree order.
bool ListPeResources(ByteSpan image, std::vector<ResourceItem>& items, std::string& error);

}  // namespace zv::pe
