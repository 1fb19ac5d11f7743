/*
 * Decodes the headers of an executable into a PeLayout, answers address queries from that layout
 * and writes single section headers back. ParsePe has to run first: it goes from the DOS header to
 * the PE signature, the file header, the optional header and the section table, and derives each
 * position from values read just before. RvaToFileOffset then searches the section list that
 * ParsePe filled. The checksum and the header writer depend only on the bytes and offsets passed
 * in, and nothing here keeps state between calls.
 */
#include "tools/setup_builder/pe_image.h"

#include <algorithm>
#include <cstring>

namespace zv::pe {
namespace {

// Read as a little-endian word, so 'M' (0x4D), the first byte of the file, is the low half.
constexpr std::uint16_t kDosMagic = 0x5A4D;     // "MZ"
constexpr std::uint32_t kPeMagic = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kFileHeaderSize = 20;

// Clearing the lowest set bit leaves zero only for a power of two: 0x200 & 0x1FF is 0, but 0x300 &
// 0x2FF is 0x200. Zero would pass that test as well, hence the separate check.
bool IsPowerOfTwo(std::uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

bool Fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

// The whole 40-byte record is checked first because memcpy has no bounds check of its own; the
// field reads after it then stay inside the same range.
bool ReadSection(ByteSpan image, std::uint64_t offset, SectionHeader& header) {
    if (!InBounds(image.size(), offset, kSectionHeaderSize)) return false;
    std::memcpy(header.name.data(), image.data() + offset, 8);
    return ReadU32(image, offset + 8, header.virtual_size) &&
           ReadU32(image, offset + 12, header.virtual_address) &&
           ReadU32(image, offset + 16, header.raw_size) &&
           ReadU32(image, offset + 20, header.raw_offset) &&
           ReadU32(image, offset + 24, header.relocations_offset) &&
           ReadU32(image, offset + 28, header.line_numbers_offset) &&
           ReadU16(image, offset + 32, header.relocation_count) &&
           ReadU16(image, offset + 34, header.line_number_count) &&
           ReadU32(image, offset + 36, header.characteristics);
}

}  // namespace

// When this returns false, `layout` may hold the fields decoded up to the failing check, so it is
// meaningful only after true.
bool ParsePe(ByteSpan image, PeLayout& layout, std::string& error) {
    layout = PeLayout{};
    std::uint16_t dos_magic = 0;
    if (!ReadU16(image, 0, dos_magic) || dos_magic != kDosMagic)
        return Fail(error, "not an executable: no MZ signature");
    std::uint32_t pe_magic = 0;
    // The order matters: the first read stores the signature's position, taken from offset 0x3C,
    // and the second read uses it.
    if (!ReadU32(image, 0x3C, layout.pe_offset) || !ReadU32(image, layout.pe_offset, pe_magic) ||
        pe_magic != kPeMagic)
        return Fail(error, "not a PE executable: no PE signature");

    layout.file_header_offset = layout.pe_offset + 4;
    const std::uint64_t fh = layout.file_header_offset;
    if (!InBounds(image.size(), fh, kFileHeaderSize) || !ReadU16(image, fh, layout.machine) ||
        !ReadU16(image, fh + 2, layout.section_count) ||
        !ReadU32(image, fh + 8, layout.symbol_table_offset) ||
        !ReadU32(image, fh + 12, layout.symbol_count) ||
        !ReadU16(image, fh + 16, layout.optional_header_size))
        return Fail(error, "truncated PE file header");

    layout.optional_header_offset = layout.file_header_offset + kFileHeaderSize;
    const std::uint64_t oh = layout.optional_header_offset;
    std::uint16_t magic = 0;
    if (!ReadU16(image, oh, magic)) return Fail(error, "truncated optional header");
    if (magic != kPe32Magic && magic != kPe32PlusMagic)
        return Fail(error, "unknown optional header magic (neither PE32 nor PE32+)");
    layout.pe32_plus = magic == kPe32PlusMagic;

    // Fixed fields up to the directory count; PE32+ has a 64-bit image base
    // and 64-bit stack/heap sizes, which moves the count and the directories.
    const std::uint32_t count_field = layout.pe32_plus ? 108 : 92;
    // The directories follow the 4-byte count directly, at offset 96 for PE32 and 112 for PE32+.
    const std::uint32_t directories_field = count_field + 4;
    if (layout.optional_header_size < directories_field)
        return Fail(error, "optional header too small");
    if (!InBounds(image.size(), oh, layout.optional_header_size))
        return Fail(error, "truncated optional header");
    std::uint32_t directory_count = 0;
    // These offsets hold for both formats: PE32+ drops a 4-byte field before the image base and
    // widens the base by 4 bytes, so the fields from 32 to 64 do not move.
    if (!ReadU32(image, oh + 8, layout.size_of_initialized_data) ||
        !ReadU32(image, oh + 32, layout.section_alignment) ||
        !ReadU32(image, oh + 36, layout.file_alignment) ||
        !ReadU32(image, oh + 56, layout.size_of_image) ||
        !ReadU32(image, oh + 60, layout.size_of_headers) ||
        !ReadU32(image, oh + 64, layout.checksum) ||
        !ReadU32(image, oh + count_field, directory_count))
        return Fail(error, "truncated optional header");
    if (!IsPowerOfTwo(layout.file_alignment) || !IsPowerOfTwo(layout.section_alignment) ||
        layout.file_alignment > 0x10000 || layout.section_alignment < layout.file_alignment)
        return Fail(error, "invalid section or file alignment");

    // Only the directories that fit the optional header are real.
    const std::uint32_t room = (layout.optional_header_size - directories_field) / 8;
    // A PE32 optional header of 224 bytes has room for (224 - 96) / 8 = 16 slots, so a stated
    // count of 20 is cut to 16 and the section table is not read as directories.
    if (directory_count > room) directory_count = room;
    layout.data_directory_offset = layout.optional_header_offset + directories_field;
    layout.directories.resize(directory_count);
    for (std::uint32_t i = 0; i < directory_count; ++i) {
        const std::uint64_t at = layout.data_directory_offset + 8ull * i;
        if (!ReadU32(image, at, layout.directories[i].address) ||
            !ReadU32(image, at + 4, layout.directories[i].size))
            return Fail(error, "truncated data directories");
    }

    // The table starts where the stated optional header size ends, not after the last directory,
    // so extra bytes between the two are skipped.
    const std::uint64_t table = oh + layout.optional_header_size;
    const std::uint64_t table_end =
        table + std::uint64_t{kSectionHeaderSize} * layout.section_count;
    if (table_end > image.size()) return Fail(error, "truncated section table");
    if (layout.size_of_headers > image.size()) return Fail(error, "headers extend past the file");
    layout.section_table_offset = static_cast<std::uint32_t>(table);
    layout.sections.resize(layout.section_count);
    for (std::uint32_t i = 0; i < layout.section_count; ++i) {
        SectionHeader& s = layout.sections[i];
        if (!ReadSection(image, table + std::uint64_t{kSectionHeaderSize} * i, s))
            return Fail(error, "truncated section table");
        // A section without raw data occupies nothing in the file, so its raw offset is not
        // checked.
        if (s.raw_size != 0 && !InBounds(image.size(), s.raw_offset, s.raw_size))
            return Fail(error, "a section's raw data extends past the end of the file");
    }
    return true;
}

bool RvaToFileOffset(const PeLayout& layout, std::uint64_t file_size, std::uint32_t rva,
                     std::uint32_t size, std::uint32_t& offset) {
    for (const SectionHeader& s : layout.sections) {
        // Skipping sections that start above `rva` also keeps the unsigned subtraction below from
        // wrapping.
        if (s.raw_size == 0 || rva < s.virtual_address) continue;
        const std::uint64_t delta = rva - s.virtual_address;
        // Raw bytes beyond the mapped size are padding, and mapped bytes beyond the raw size are
        // not in the file. With raw size 0x200 and virtual size 0x1234, only 0x200 bytes count, so
        // 0x20 bytes at delta 0x1F0 are refused.
        const std::uint64_t present = std::min<std::uint64_t>(s.raw_size, s.MappedSize());
        if (!InBounds(present, delta, size)) continue;
        const std::uint64_t at = std::uint64_t{s.raw_offset} + delta;
        if (!InBounds(file_size, at, size)) return false;
        offset = static_cast<std::uint32_t>(at);
        return true;
    }
    return false;
}

std::uint32_t ComputePeChecksum(ByteSpan image, std::uint32_t checksum_offset) {
    // The checksum field itself counts as zero wherever it lies.
    const std::uint64_t skip_begin = checksum_offset;
    const std::uint64_t skip_end = skip_begin + 4;
    // The test is per byte rather than per word, so the field is skipped correctly even at an odd
    // offset.
    auto byte_at = [&](std::size_t i) -> std::uint32_t {
        return (i >= skip_begin && i < skip_end) ? 0u : image[i];
    };
    std::uint64_t sum = 0;
    const std::size_t n = image.size();
    for (std::size_t i = 0; i < n; i += 2) {
        // A file of odd length is summed as if one zero byte followed it.
        const std::uint32_t high = i + 1 < n ? byte_at(i + 1) : 0u;
        sum += byte_at(i) | (high << 8);
        // Adds the carry back into the low 16 bits: 0xFFFF + 0x0002 gives 0x10001, which folds to
        // 0x0002.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + n);
}

// Uses the same field offsets as ReadSection; a change to one must be made in the other.
void PutSectionHeader(Bytes& image, std::size_t offset, const SectionHeader& header) {
    std::memcpy(image.data() + offset, header.name.data(), 8);
    PutU32(image, offset + 8, header.virtual_size);
    PutU32(image, offset + 12, header.virtual_address);
    PutU32(image, offset + 16, header.raw_size);
    PutU32(image, offset + 20, header.raw_offset);
    PutU32(image, offset + 24, header.relocations_offset);
    PutU32(image, offset + 28, header.line_numbers_offset);
    PutU16(image, offset + 32, header.relocation_count);
    PutU16(image, offset + 34, header.line_number_count);
    PutU32(image, offset + 36, header.characteristics);
}

}  // namespace zv::pe
