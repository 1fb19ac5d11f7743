/*
 * Builds a new executable in memory from an existing PE image so that one resource holds given
 * data. EmbedResource parses the stub, changes its resource tree, decides where the new section
 * goes, lays the tree out for that address, joins the pieces, and then patches the headers in the
 * result. The checksum comes last because it depends on the finished bytes. BuildSetupExe fixes
 * the resource key, and BuildSetupExeFile adds file reading and writing around it. Failures travel
 * back as false plus a reason, and outputs are assigned once the work has succeeded.
 */
#include "tools/setup_builder/setup_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/setup_builder/pe_image.h"

namespace zv {
namespace {

using pe::AlignUp;
using pe::Bytes;
using pe::ByteSpan;
using pe::PeLayout;
using pe::SectionHeader;

constexpr std::uint32_t kResourceSectionFlags = 0x40000040;  // initialised data, readable
constexpr char kResourceSectionName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
// Fills all eight bytes of a section name, leaving no terminating zero, so it must be copied by
// length and not as a C string.
constexpr char kOldResourceSectionName[8] = {'.', 'o', 'l', 'd', 'r', 's', 'r', 'c'};

// Returns false so that a caller can set the reason and leave in one statement.
bool Fail(std::string& error, const std::string& reason) {
    error = reason;
    return false;
}

// A section without file data ends at 0, so a stray raw offset in its header cannot push up a
// maximum or fail a comparison. The 64-bit sum cannot wrap.
std::uint64_t RawEnd(const SectionHeader& s) {
    return s.raw_size == 0 ? 0 : std::uint64_t{s.raw_offset} + s.raw_size;
}

std::uint64_t VirtualEnd(const SectionHeader& s) {
    return std::uint64_t{s.virtual_address} + s.MappedSize();
}

// Index of the section holding the resource directory when that section can
// be rebuilt in place: last in the table, in the file and in memory, starting
// with the directory, and holding nothing another data directory points to.
int ReplaceableResourceSection(const PeLayout& layout, std::uint64_t image_end) {
    const std::uint32_t rva = layout.Directory(pe::kDirectoryResource).address;
    if (rva == 0 || layout.sections.empty()) return -1;
    const int last = static_cast<int>(layout.sections.size()) - 1;
    const SectionHeader& s = layout.sections[last];
    // The rebuilt tree is written from the section's first byte, so the directory must start
    // there. Ending at image_end means that cutting the file at this section drops no other
    // section's data.
    if (s.virtual_address != rva || s.raw_size == 0 || RawEnd(s) != image_end) return -1;
    // Being last in the table is not enough: the section may change size, so no other section may
    // reach past its start in memory or in the file.
    for (const SectionHeader& other : layout.sections)
        if (&other != &s && (VirtualEnd(other) > s.virtual_address || RawEnd(other) > s.raw_offset))
            return -1;
    for (std::uint32_t slot = 0; slot < layout.directories.size(); ++slot) {
        // The certificate slot holds a file offset instead of an RVA, so comparing it with section
        // addresses would be meaningless.
        if (slot == pe::kDirectoryResource || slot == pe::kDirectoryCertificate) continue;
        const std::uint32_t at = layout.directories[slot].address;
        if (at >= s.virtual_address && at < VirtualEnd(s)) return -1;
    }
    return last;
}

// True when one more section header fits after the table: inside the headers,
// before the first section's data, over bytes nothing uses (all zero).
bool HasRoomForSectionHeader(ByteSpan stub, const PeLayout& layout) {
    // The index one past the last section gives the offset of the first free header slot.
    const std::uint64_t at = layout.SectionHeaderOffset(layout.section_count);
    const std::uint64_t end = at + pe::kSectionHeaderSize;
    // The section count is a 16-bit field, so 0xFFFF plus one would wrap to 0. The bound on
    // stub.size() also keeps the iterators below in range.
    if (layout.section_count == 0xFFFF || end > layout.size_of_headers || end > stub.size())
        return false;
    for (const SectionHeader& s : layout.sections)
        if (s.raw_size != 0 && s.raw_offset < end) return false;
    return std::all_of(stub.begin() + at, stub.begin() + end,
                       [](std::uint8_t b) { return b == 0; });
}

}  // namespace

bool EmbedResource(ByteSpan stub, const pe::ResourceKey& type, const pe::ResourceKey& name,
                   ByteSpan data, std::vector<std::uint8_t>& out, std::string& error) {
    PeLayout layout;
    std::string reason;
    if (!pe::ParsePe(stub, layout, reason))
        return Fail(error, "the stub is not a usable PE image: " + reason);
    const pe::DataDirectory certificate = layout.Directory(pe::kDirectoryCertificate);
    if (certificate.address != 0 || certificate.size != 0)
        return Fail(error,
                    "the stub is signed (it has a certificate table); embed into the unsigned "
                    "stub and sign the built setup.exe");
    // The new address and size are written into this slot later; without it they would overwrite
    // whatever follows the optional header.
    if (layout.directories.size() <= pe::kDirectoryResource)
        return Fail(error, "the stub's optional header has no resource directory slot");

    // The leaves of this tree point into `stub` and `data`, so both must stay alive and unchanged
    // until WriteResourceTree has copied them.
    pe::ResourceDirectory root;
    if (!pe::ReadResourceTree(stub, layout, root, reason))
        return Fail(error, "the stub's resources cannot be read: " + reason);
    pe::SetResource(root, type, name, data);

    std::uint64_t image_end = layout.size_of_headers;
    for (const SectionHeader& s : layout.sections) image_end = std::max(image_end, RawEnd(s));

    // Where the new resource section goes, and where the stub's bytes stop.
    const int replaced = ReplaceableResourceSection(layout, image_end);
    std::vector<SectionHeader> sections = layout.sections;
    SectionHeader section;
    std::memcpy(section.name.data(), kResourceSectionName, 8);
    section.characteristics = kResourceSectionFlags;
    // Stub bytes before `cut` are kept. When appending, that is everything up to image_end; when
    // replacing, the old resource section is left out.
    std::uint64_t cut = image_end;
    std::uint64_t raw_offset = 0;
    std::uint64_t virtual_address = 0;
    if (replaced >= 0) {
        cut = sections[replaced].raw_offset;
        raw_offset = cut;
        virtual_address = sections[replaced].virtual_address;
    } else {
        if (!HasRoomForSectionHeader(stub, layout))
            return Fail(error, "the stub has no room for another section header");
        std::uint64_t virtual_end = layout.size_of_headers;
        for (const SectionHeader& s : sections) virtual_end = std::max(virtual_end, VirtualEnd(s));
        virtual_address = AlignUp(virtual_end, layout.section_alignment);
        // With a file alignment of 0x200, an image_end of 0x1A10 gives a raw offset of 0x1C00; the
        // gap is filled with zeros below.
        raw_offset = AlignUp(image_end, layout.file_alignment);
    }

    // Data after the last section: a COFF symbol table (with its string table,
    // which gives long section names) moves along; zero padding is dropped;
    // anything else is an overlay we would have to break.
    ByteSpan trailer = stub.subspan(static_cast<std::size_t>(image_end));
    std::uint64_t symbols = layout.symbol_table_offset;
    const bool symbols_in_trailer = symbols >= image_end && symbols < stub.size();
    // Can apply only when replacing, since otherwise cut equals image_end. The table would be
    // discarded with the old section. A table before `cut` keeps its offset and needs no change.
    if (symbols != 0 && symbols >= cut && symbols < image_end)
        return Fail(error, "the stub's symbol table overlaps its resource section");
    if (!trailer.empty() && !symbols_in_trailer) {
        if (!std::all_of(trailer.begin(), trailer.end(), [](std::uint8_t b) { return b == 0; }))
            return Fail(error, "the stub has data appended after its last section");
        trailer = {};
    }

    // Must come before the cast in the next call. The address is settled before layout because
    // resource data entries store RVAs, which depend on where the section is loaded.
    if (virtual_address > 0xFFFFFFFFull) return Fail(error, "the stub's image is too large");
    Bytes blob;
    if (!pe::WriteResourceTree(root, static_cast<std::uint32_t>(virtual_address), blob, reason))
        return Fail(error, reason);
    // For a blob of 0x1234 bytes and a file alignment of 0x200, raw_size is 0x1400, while the
    // virtual size stays 0x1234.
    const std::uint64_t raw_size = AlignUp(blob.size(), layout.file_alignment);
    // The new section is the highest in memory in both cases, so its aligned end is the image
    // size: 0x6000 + 0x1234 with alignment 0x1000 gives 0x8000.
    const std::uint64_t size_of_image =
        AlignUp(virtual_address + blob.size(), layout.section_alignment);
    const std::uint64_t trailer_at = raw_offset + raw_size;
    // These two limits also cover the parts of each sum, so the 32-bit casts of addresses, offsets
    // and sizes below lose nothing.
    if (size_of_image > 0xFFFFFFFFull || trailer_at + trailer.size() > 0xFFFFFFFFull)
        return Fail(error, "the result does not fit a 32-bit image");
    section.virtual_size = static_cast<std::uint32_t>(blob.size());
    section.virtual_address = static_cast<std::uint32_t>(virtual_address);
    section.raw_size = static_cast<std::uint32_t>(raw_size);
    section.raw_offset = static_cast<std::uint32_t>(raw_offset);

    Bytes result(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(cut));
    // Pads up to the aligned start when appending; when replacing, `cut` already equals raw_offset
    // and nothing is added.
    result.resize(static_cast<std::size_t>(raw_offset), 0);
    result.insert(result.end(), blob.begin(), blob.end());
    result.resize(static_cast<std::size_t>(trailer_at), 0);
    result.insert(result.end(), trailer.begin(), trailer.end());

    std::uint64_t initialized = std::uint64_t{layout.size_of_initialized_data} + raw_size;
    std::uint32_t header_index = layout.section_count;
    if (replaced >= 0) {
        // Takes the old section out of the total: 0x3000 in the header, plus 0x1400 new, minus
        // 0x800 old, gives 0x3C00. The minimum keeps a too-small header value from wrapping below
        // zero.
        initialized -= std::min<std::uint64_t>(initialized, sections[replaced].raw_size);
        header_index = static_cast<std::uint32_t>(replaced);
    } else {
        // Changes just the name of the old section, whose data and addresses stay put because
        // other directories may point into it. `sections` follows table order, so the element's
        // position is also its header index.
        for (SectionHeader& s : sections)
            if (s.virtual_address == layout.Directory(pe::kDirectoryResource).address &&
                std::memcmp(s.name.data(), kResourceSectionName, 8) == 0) {
                std::memcpy(s.name.data(), kOldResourceSectionName, 8);
                pe::PutSectionHeader(
                    result,
                    layout.SectionHeaderOffset(static_cast<std::uint32_t>(&s - sections.data())),
                    s);
            }
        pe::PutU16(result, layout.SectionCountOffset(),
                   static_cast<std::uint16_t>(layout.section_count + 1));
    }
    pe::PutSectionHeader(result, layout.SectionHeaderOffset(header_index), section);
    pe::PutU32(result, layout.SizeOfImageOffset(), static_cast<std::uint32_t>(size_of_image));
    pe::PutU32(result, layout.InitializedDataOffset(),
               static_cast<std::uint32_t>(std::min<std::uint64_t>(initialized, 0xFFFFFFFFull)));
    // The directory entry is an address followed by a size, and the size is the unpadded blob
    // length.
    pe::PutU32(result, layout.DirectoryOffset(pe::kDirectoryResource), section.virtual_address);
    pe::PutU32(result, layout.DirectoryOffset(pe::kDirectoryResource) + 4, section.virtual_size);
    if (symbols_in_trailer) {
        // The table keeps its distance from the start of the trailer: symbols at 0x1A40 with
        // image_end 0x1A10 and trailer_at 0x3000 move to 0x3030.
        pe::PutU32(result, layout.SymbolTableOffsetOffset(),
                   static_cast<std::uint32_t>(symbols - image_end + trailer_at));
    } else if (symbols >= image_end) {
        // A stale pointer past the end would now point into our section.
        pe::PutU32(result, layout.SymbolTableOffsetOffset(), 0);
        // The symbol count follows the table offset in the COFF header and is cleared with it.
        pe::PutU32(result, layout.SymbolTableOffsetOffset() + 4, 0);
    }
    pe::PutU32(result, layout.ChecksumOffset(),
               pe::ComputePeChecksum(result, layout.ChecksumOffset()));
    out = std::move(result);
    return true;
}

// The resource type goes before the name here, the reverse of the argument order of FindResourceA.
bool BuildSetupExe(const std::vector<std::uint8_t>& stub,
                   const std::vector<std::uint8_t>& container, std::vector<std::uint8_t>& out,
                   std::string& error) {
    return EmbedResource(stub, pe::ResourceKey::Text(kArchiveResourceType),
                         pe::ResourceKey::Text(kArchiveResourceName), container, out, error);
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, path + ": cannot open for reading");
    // The extra parentheses stop this from being parsed as a function declaration. Stream buffer
    // iterators deliver raw bytes without skipping white space.
    std::vector<std::uint8_t> read((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal, so only a bad stream counts as an error; an empty
    // file gives an empty vector and true.
    if (in.bad()) return Fail(error, path + ": read error");
    bytes = std::move(read);
    return true;
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return Fail(error, path + ": cannot open for writing");
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes buffered bytes, so the check after it catches failures of both the write and
    // the flush.
    file.close();
    if (!file) return Fail(error, path + ": write error");
    return true;
}

bool BuildSetupExeFile(const std::string& stub_path, const std::string& container_path,
                       const std::string& out_path, std::string& error) {
    std::vector<std::uint8_t> stub, container, out;
    // These errors already name their file, unlike the build reasons below, which get the stub's
    // path in front. Both inputs are fully in memory before the output is opened.
    if (!ReadFileBytes(stub_path, stub, error) || !ReadFileBytes(container_path, container, error))
        return false;
    std::string reason;
    if (!BuildSetupExe(stub, container, out, reason)) return Fail(error, stub_path + ": " + reason);
    return WriteFileBytes(out_path, out, error);
}

}  // namespace zv
