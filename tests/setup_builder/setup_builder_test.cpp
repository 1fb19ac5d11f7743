// The setup.exe builder on the checked-in stubs: containers of several sizes
// embedded and read back, every other resource kept, the headers consistent
// (sections adjacent, SizeOfImage, SizeOfInitializedData, checksum, nothing
// after the image but the moved symbol table), ARCHIVE replaced in place,
// refusals with their reasons, and hostile stubs handled without a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "tests/setup_builder/builder_fixtures.h"
#include "tools/setup_builder/pe_image.h"
#include "tools/setup_builder/resource_tree.h"
#include "tools/setup_builder/setup_builder.h"

namespace zv {
namespace {

using pe::Bytes;
using pe::PeLayout;
using pe::ResourceKey;
using test::LoadFixture;
using test::PatternBytes;

// Builds images from stub fixtures with BuildSetupExe and reads them back through the PE parser
// and the resource reader. Parse, ResourcesExceptArchive and FoundArchive extract what is
// compared, and ExpectConsistentImage sets the output against the stub it came from. Separate
// groups cover plain embedding, building on an already built image, the resource tree and its
// order, single changes that must give a stated reason, and random damage. Tests that need a stub
// load their own copy, so they share no changing state and can run in any order.
const char* const kFixtures[] = {"stub-reloc.exe", "stub-rsrc-last.exe", "stub-bare.exe"};

PeLayout Parse(const Bytes& image) {
    PeLayout layout;
    std::string error;
    EXPECT_TRUE(pe::ParsePe(image, layout, error)) << error;
    return layout;
}

std::vector<pe::ResourceItem> ResourcesExceptArchive(const Bytes& image) {
    std::vector<pe::ResourceItem> items;
    std::string error;
    EXPECT_TRUE(pe::ListPeResources(image, items, error)) << error;
    std::erase_if(items, [](const pe::ResourceItem& item) {
        return item.type.Matches(ResourceKey::Text("Binary"));
    });
    return items;
}

// A container of size 0 gives the same empty bytes as a missing resource; the EXPECT tells the two
// apart.
Bytes FoundArchive(const Bytes& image) {
    pe::ResourceItem item;
    std::string error;
    EXPECT_TRUE(pe::FindPeResource(image, ResourceKey::Text("Binary"), ResourceKey::Text("ARCHIVE"),
                                   item, error))
        << error;
    return item.bytes;
}

// Widened before adding, because 32 bits could wrap: 0xFFFFF000 + 0x2000 would give 0x1000 instead
// of 0x100001000.
std::uint64_t VirtualEnd(const pe::SectionHeader& s) {
    return std::uint64_t{s.virtual_address} + s.MappedSize();
}

// What must hold for every image the builder writes from `stub`.
void ExpectConsistentImage(const Bytes& stub, const Bytes& out) {
    const PeLayout before = Parse(stub);
    const PeLayout after = Parse(out);
    ASSERT_FALSE(after.sections.empty());

    // Sections ascend and are adjacent in memory; SizeOfImage covers them.
    for (std::size_t i = 1; i < after.sections.size(); ++i)
        EXPECT_EQ(after.sections[i].virtual_address,
                  pe::AlignUp(VirtualEnd(after.sections[i - 1]), after.section_alignment));
    // For example, a last section at 0x5000 with 0x1234 mapped bytes ends at 0x6234, which an
    // alignment of 0x1000 rounds up to 0x7000.
    EXPECT_EQ(after.size_of_image,
              pe::AlignUp(VirtualEnd(after.sections.back()), after.section_alignment));

    // The resource directory opens the last section, named ".rsrc".
    const pe::SectionHeader& last = after.sections.back();
    EXPECT_EQ(std::string(last.name.data(), 5), ".rsrc");
    EXPECT_EQ(after.Directory(pe::kDirectoryResource).address, last.virtual_address);
    EXPECT_EQ(after.Directory(pe::kDirectoryResource).size, last.virtual_size);
    EXPECT_EQ(last.raw_offset % after.file_alignment, 0u);
    EXPECT_EQ(last.raw_size % after.file_alignment, 0u);

    // SizeOfInitializedData changes by exactly the raw size added or replaced.
    std::int64_t raw_before = 0, raw_after = 0;
    // The stub's resource section is the one that starts where its resource directory does. A stub
    // without resources leaves raw_before at 0.
    for (const auto& s : before.sections)
        if (s.virtual_address == before.Directory(pe::kDirectoryResource).address)
            raw_before = s.raw_size;
    // An unchanged section count means that the old section was rebuilt, so its raw size drops
    // out; otherwise it stays in the image and still counts. With 0x3000 before, an old section of
    // 0x600 and a new one of 0x800, the result is 0x3200 when replaced and 0x3800 when added.
    const bool replaced = after.section_count == before.section_count;
    raw_after = last.raw_size;
    EXPECT_EQ(
        std::int64_t{after.size_of_initialized_data},
        std::int64_t{before.size_of_initialized_data} + raw_after - (replaced ? raw_before : 0));

    // Nothing after the image except the stub's symbol table, moved intact.
    const std::uint64_t image_end = std::uint64_t{last.raw_offset} + last.raw_size;
    if (before.symbol_table_offset == 0) {
        EXPECT_EQ(out.size(), image_end);
    } else {
        ASSERT_EQ(after.symbol_table_offset, image_end);
        // The range runs to the end of the stub, so whatever follows the symbols, such as their
        // string table, has to move with them.
        EXPECT_TRUE(std::equal(stub.begin() + before.symbol_table_offset, stub.end(),
                               out.begin() + after.symbol_table_offset, out.end()));
    }
    EXPECT_EQ(after.checksum, pe::ComputePeChecksum(out, after.ChecksumOffset()));

    // Every other resource is still there, byte for byte.
    const auto kept_before = ResourcesExceptArchive(stub);
    const auto kept_after = ResourcesExceptArchive(out);
    // Items are paired by position below, so the counts must agree first and both listings must
    // come in the same order.
    ASSERT_EQ(kept_before.size(), kept_after.size());
    for (std::size_t i = 0; i < kept_before.size(); ++i) {
        EXPECT_TRUE(kept_before[i].type.Matches(kept_after[i].type));
        EXPECT_TRUE(kept_before[i].name.Matches(kept_after[i].name));
        EXPECT_TRUE(kept_before[i].language.Matches(kept_after[i].language));
        EXPECT_EQ(kept_before[i].bytes, kept_after[i].bytes);
    }
}

class EmbedTest : public ::testing::TestWithParam<std::tuple<const char*, std::size_t>> {};

TEST_P(EmbedTest, ContainerIsFoundByteForByteAndTheRestIsKept) {
    const auto [fixture, size] = GetParam();
    const Bytes stub = LoadFixture(fixture);
    ASSERT_FALSE(stub.empty()) << fixture;
    const Bytes container = PatternBytes(size, static_cast<std::uint32_t>(size));
    Bytes out;
    std::string error;
    ASSERT_TRUE(BuildSetupExe(stub, container, out, error)) << error;
    EXPECT_EQ(FoundArchive(out), container);
    ExpectConsistentImage(stub, out);

    // The loader upper-cases what it is asked for, so any spelling finds it.
    pe::ResourceItem item;
    EXPECT_TRUE(pe::FindPeResource(out, ResourceKey::Text("binary"), ResourceKey::Text("archive"),
                                   item, error));
}

// Three fixtures times four sizes make twelve tests. Size 0 covers an empty container, and 3 << 20
// is 3145728 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, EmbedTest,
                         ::testing::Combine(::testing::ValuesIn(kFixtures),
                                            ::testing::Values(0, 18, 100000, 3 << 20)));

TEST(EmbedReplace, ExistingArchiveIsReplacedAndKeepsItsLanguage) {
    for (const char* fixture : kFixtures) {
        SCOPED_TRACE(fixture);
        const Bytes stub = LoadFixture(fixture);
        // The second container is shorter than the first, so bytes left over from the 100 would
        // show up as a wrong size.
        const Bytes first = PatternBytes(100, 1), second = PatternBytes(18, 2);
        Bytes once, twice;
        std::string error;
        ASSERT_TRUE(BuildSetupExe(stub, first, once, error)) << error;
        ASSERT_TRUE(BuildSetupExe(once, second, twice, error)) << error;
        EXPECT_EQ(FoundArchive(twice), second);
        ExpectConsistentImage(once, twice);

        std::vector<pe::ResourceItem> items;
        ASSERT_TRUE(pe::ListPeResources(twice, items, error));
        const auto archives = std::count_if(items.begin(), items.end(), [](const auto& item) {
            return item.type.Matches(ResourceKey::Text("BINARY"));
        });
        EXPECT_EQ(archives, 1);

        // The second build finds its own .rsrc last and rebuilds it in place.
        EXPECT_EQ(Parse(twice).section_count, Parse(once).section_count);
        // The bare stub has no resources, so its new entry gets the default language. The others
        // keep 0x407 from the ARCHIVE entry they already had, through both builds.
        const bool had_resources = std::string(fixture) != "stub-bare.exe";
        pe::ResourceItem item;
        ASSERT_TRUE(pe::FindPeResource(twice, ResourceKey::Text("Binary"),
                                       ResourceKey::Text("ARCHIVE"), item, error));
        EXPECT_EQ(item.language.number, had_resources ? 0x407u : pe::kDefaultResourceLanguage);
    }
}

TEST(EmbedReplace, ResourceSectionNotLastIsLeftBehindRenamed) {
    const Bytes stub = LoadFixture("stub-reloc.exe");
    Bytes out;
    std::string error;
    ASSERT_TRUE(BuildSetupExe(stub, PatternBytes(50, 3), out, error)) << error;
    const PeLayout before = Parse(stub), after = Parse(out);
    // In this stub other sections follow the resource section, so it cannot grow without running
    // into their addresses. The builder appends a new one and renames the old, which makes one
    // section more.
    ASSERT_EQ(after.section_count, before.section_count + 1);
    std::vector<std::string> names;
    // A name of eight characters, such as .oldrsrc, fills its field without a zero byte, so
    // strnlen has to bound the length.
    for (const auto& s : after.sections)
        names.emplace_back(s.name.data(), strnlen(s.name.data(), 8));
    EXPECT_EQ(std::count(names.begin(), names.end(), ".rsrc"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".oldrsrc"), 1);
    EXPECT_EQ(names.back(), ".rsrc");
}

TEST(ResourceTree, SetResourceReplacesEntriesThatDifferOnlyInCase) {
    const Bytes old_data = PatternBytes(4, 4), new_data = PatternBytes(5, 5);
    pe::ResourceDirectory root;
    // Three levels as in an image: type, name, language. The references type and name stay valid
    // because the lists they point into get no second entry.
    auto& type = root.entries.emplace_back();
    type.key = ResourceKey::Text("Binary");  // stored as some other tool might: unfindable
    type.directory = std::make_unique<pe::ResourceDirectory>();
    auto& name = type.directory->entries.emplace_back();
    name.key = ResourceKey::Text("archive");
    name.directory = std::make_unique<pe::ResourceDirectory>();
    // Two languages under one name: SetResource has to leave a single entry, which takes the
    // language of the first, 0x407.
    for (std::uint32_t language : {0x407u, 0x409u}) {
        auto& leaf = name.directory->entries.emplace_back();
        leaf.key = ResourceKey::Number(language);
        leaf.data = old_data;
    }

    pe::SetResource(root, ResourceKey::Text("Binary"), ResourceKey::Text("ARCHIVE"), new_data);
    ASSERT_EQ(root.entries.size(), 1u);
    // The key is rewritten in upper case, since the loader upper-cases what it looks for and would
    // not find Binary as stored.
    EXPECT_EQ(root.entries[0].key.text, u"BINARY");
    ASSERT_EQ(root.entries[0].directory->entries.size(), 1u);
    const auto& languages = *root.entries[0].directory->entries[0].directory;
    EXPECT_EQ(root.entries[0].directory->entries[0].key.text, u"ARCHIVE");
    ASSERT_EQ(languages.entries.size(), 1u);
    EXPECT_EQ(languages.entries[0].key.number, 0x407u);
    EXPECT_TRUE(std::equal(languages.entries[0].data.begin(), languages.entries[0].data.end(),
                           new_data.begin(), new_data.end()));
}

TEST(ResourceTree, EntriesAreWrittenInTheOrderTheLoaderSearches) {
    // Named entries by text (shorter prefix first), then numbers ascending.
    Bytes image = LoadFixture("stub-bare.exe");
    const Bytes data = PatternBytes(3, 6);
    // The types come in mixed order. ALPHA is a prefix of ALPHABET, and 3 and 16 would change
    // places if compared as text.
    const ResourceKey types[] = {ResourceKey::Number(16), ResourceKey::Text("ZED"),
                                 ResourceKey::Number(3), ResourceKey::Text("ALPHABET"),
                                 ResourceKey::Text("ALPHA")};
    // Each round embeds into the image of the round before, so an entry also has to be put between
    // existing ones.
    for (const ResourceKey& type : types) {
        Bytes next;
        std::string error;
        ASSERT_TRUE(EmbedResource(image, type, ResourceKey::Number(1), data, next, error)) << error;
        image = std::move(next);
    }
    std::vector<pe::ResourceItem> items;
    std::string error;
    ASSERT_TRUE(pe::ListPeResources(image, items, error));
    std::vector<std::string> order;
    for (const auto& item : items) order.push_back(item.type.ToString());
    EXPECT_EQ(order, (std::vector<std::string>{"ALPHA", "ALPHABET", "ZED", "#3", "#16"}));
}

// A stub changed in one way, the reason the builder must give, and whether
// it must succeed anyway.
struct StubCase {
    const char* name;
    const char* fixture;
    std::function<void(Bytes&)> change;
    const char* reason;  // empty: must succeed
};

// GoogleTest finds this function by argument lookup and prints the name; without it the failure
// output would show the raw bytes of the struct.
void PrintTo(const StubCase& c, std::ostream* os) {
    *os << c.name;
}

void PutU32At(Bytes& b, std::size_t at, std::uint32_t v) {
    pe::PutU32(b, at, v);
}

// NoRoomForSectionHeader sets one nonzero byte in the slot behind the last section header, so the
// slot is not free any more. Overlay and ZeroPaddingIsDropped are a pair: one appended x is
// refused, 512 zero bytes are accepted and left out.
const StubCase kStubCases[] = {
    {"Empty", "stub-bare.exe", [](Bytes& b) { b.clear(); }, "no MZ signature"},
    {"Text", "stub-bare.exe",
     [](Bytes& b) {
         b.assign({'h', 'e', 'l', 'l', 'o'});
     },
     "no MZ signature"},
    {"DosHeaderOnly", "stub-bare.exe", [](Bytes& b) { b.resize(0x40); }, "no PE signature"},
    {"TruncatedSectionTable", "stub-bare.exe", [](Bytes& b) { b.resize(0x190); },
     "truncated section table"},
    {"Signed", "stub-rsrc-last.exe",
     [](Bytes& b) {
         // The certificate entry holds a file offset, not a memory address. It is set to the old
         // end of the file, so it has to be written before the resize that adds the 8 bytes it
         // covers.
         const PeLayout l = Parse(b);
         PutU32At(b, l.DirectoryOffset(pe::kDirectoryCertificate),
                  static_cast<std::uint32_t>(b.size()));
         PutU32At(b, l.DirectoryOffset(pe::kDirectoryCertificate) + 4, 8);
         b.resize(b.size() + 8, 0);
     },
     "signed"},
    {"NoRoomForSectionHeader", "stub-bare.exe",
     [](Bytes& b) { b[Parse(b).SectionHeaderOffset(Parse(b).section_count) + 5] = 1; },
     "no room for another section header"},
    {"Overlay", "stub-rsrc-last.exe", [](Bytes& b) { b.push_back('x'); },
     "data appended after its last section"},
    {"ZeroPaddingIsDropped", "stub-rsrc-last.exe", [](Bytes& b) { b.resize(b.size() + 512, 0); },
     ""},
    {"ResourcesOutsideSections", "stub-rsrc-last.exe",
     [](Bytes& b) { PutU32At(b, Parse(b).DirectoryOffset(pe::kDirectoryResource), 0x7FFF0000); },
     "resources cannot be read"},
    {"DirectoryLoop", "stub-rsrc-last.exe",
     [](Bytes& b) {
         // The first entry of the root directory points back at the root.
         const PeLayout l = Parse(b);
         const auto& s = l.sections.back();
         // A directory header takes 16 bytes and an entry starts with its 4-byte name, so this is
         // the entry's offset field. The high bit marks a subdirectory and the low 31 bits, here
         // 0, give its position from the start of the resources, which is the root itself.
         PutU32At(b, s.raw_offset + 16 + 4, 0x80000000u);
     },
     "more than three directory levels"},
};

class StubCaseTest : public ::testing::TestWithParam<StubCase> {};

TEST_P(StubCaseTest, GivesTheReasonAndLeavesTheOutputAlone) {
    const StubCase& c = GetParam();
    Bytes stub = LoadFixture(c.fixture);
    c.change(stub);
    const Bytes container = PatternBytes(18, 7);
    // Known contents, so that a refused build can be shown to have left the output untouched.
    Bytes out = {1, 2, 3};
    std::string error;
    const bool built = BuildSetupExe(stub, container, out, error);
    if (std::string(c.reason).empty()) {
        ASSERT_TRUE(built) << error;
        EXPECT_EQ(FoundArchive(out), container);
        EXPECT_EQ(out.size(), std::uint64_t{Parse(out).sections.back().raw_offset} +
                                  Parse(out).sections.back().raw_size);
    } else {
        EXPECT_FALSE(built);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(out, (Bytes{1, 2, 3}));
    }
}

INSTANTIATE_TEST_SUITE_P(Stubs, StubCaseTest, ::testing::ValuesIn(kStubCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every prefix of a stub and a few thousand random corruptions: the builder
// either refuses or writes an image in which the container is found.
TEST(HostileStubs, TruncationsAndCorruptionsNeverBreakTheBuilder) {
    const Bytes container = PatternBytes(18, 8);
    std::size_t built = 0, refused = 0;
    // Counts the outcome and checks it: a refusal needs a message, a success the container. The
    // ASSERT returns from the lambda, so the remaining stubs are still tried.
    auto attempt = [&](const Bytes& stub) {
        Bytes out;
        std::string error;
        if (!BuildSetupExe(stub, container, out, error)) {
            EXPECT_FALSE(error.empty());
            ++refused;
            return;
        }
        ++built;
        pe::ResourceItem item;
        ASSERT_TRUE(pe::FindPeResource(out, ResourceKey::Text("Binary"),
                                       ResourceKey::Text("ARCHIVE"), item, error))
            << error;
        EXPECT_EQ(item.bytes, container);
    };
    for (const char* fixture : kFixtures) {
        const Bytes stub = LoadFixture(fixture);
        // Cuts the stub at multiples of 7 bytes, starting with an empty one; as 7 is odd, the cuts
        // are not tied to aligned positions.
        for (std::size_t n = 0; n <= stub.size(); n += 7)
            attempt(Bytes(stub.begin(), stub.begin() + n));
        // The fixed seed and the generator's standardized sequence give the same damage in each
        // run.
        std::mt19937 random(12345);
        for (int round = 0; round < 1500; ++round) {
            Bytes changed = stub;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < flips; ++k) {
                // Mostly the headers and the resource section, sometimes anywhere.
                const std::size_t limit = random() % 3 == 0 ? changed.size() : 0x400;
                // Taking the smaller bound keeps the position inside a stub shorter than 0x400
                // bytes.
                const std::size_t at = random() % std::min(limit, changed.size());
                changed[at] = static_cast<std::uint8_t>(random());
            }
            if (random() % 2 == 0) {
                // Parses the intact stub, because the damaged copy may no longer parse and Parse
                // would then report a failure.
                const PeLayout l = Parse(stub);
                if (!l.sections.empty()) {
                    const auto& s = l.sections.back();
                    for (int k = 0; k < 4; ++k)
                        changed[s.raw_offset + random() % s.raw_size] =
                            static_cast<std::uint8_t>(random());
                }
            }
            attempt(changed);
        }
    }
    // Both outcomes must occur, otherwise the loops would have tested one path alone.
    EXPECT_GT(built, 0u);
    EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace zv
