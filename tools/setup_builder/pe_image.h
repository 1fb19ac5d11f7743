// The headers of a PE image (32-bit PE32 or 64-bit PE32+) as the setup.exe
// builder needs them: the file header, the optional header fields that change
// when a section is added, the data directories and the section table, each
// with its file offset so that it can be patched in place. Also the mapping
// from relative virtual addresses to file offsets and the PE checksum.
//
// ParsePe never reads outside the given bytes and accepts any byte sequence:
// a malformed image gives false and a one-line English reason.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/setup_builder/byte_io.h"

namespace zv::pe {

// Data directory slots used by the builder.
inline constexpr std::uint32_t kDirectoryResource = 2;
inline constexpr std::uint32_t kDirectoryCertificate = 4;  // its "address" is a file offset

inline constexpr std::uint32_t kSectionHeaderSize = 40;

struct SectionHeader {
    std::array<char, 8> name{};  // not zero-terminated when all 8 bytes are used
    std::uint32_t virtual_size = 0;
    std::uint32_t virtual_address = 0;
    std::uint32_t raw_size = 0;
    std::uint32_t raw_offset = 0;
    std::uint32_t relocations_offset = 0;
    std::uint32_t line_numbers_offset = 0;
    std::uint16_t relocation_count = 0;
    std::uint16_t line_number_count = 0;
    std::uint32_t characteristics = 0;

    // The extent the loader maps: the virtual size, or the raw size when a
    // linker left the virtual size 0.
    std::uint32_t MappedSize() const { return virtual_size != 0 ? virtual_size : raw_size; }
};

struct DataDirectory {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
};

struct PeLayout {
    std::uint32_t pe_offset = 0;  // "PE\0\0"; the file header follows
    std::uint32_t file_header_offset = 0;
    std::uint16_t machine = 0;
    std::uint16_t section_count = 0;
    std::uint32_t symbol_table_offset = 0;  // COFF symbols (0 when stripped)
    std::uint32_t symbol_count = 0;
    std::uint16_t optional_header_size = 0;
    std::uint32_t optional_header_offset = 0;
    bool pe32_plus = false;
    std::uint32_t size_of_initialized_data = 0;
    std::uint32_t section_alignment = 0;
    std::uint32_t file_alignment = 0;
    std::uint32_t size_of_image = 0;
    std::uint32_t size_of_headers = 0;
    std::uint32_t checksum = 0;
    std::uint32_t data_directory_offset = 0;  // file offset of slot 0
    std::vector<DataDirectory> directories;   // NumberOfRvaAndSizes slots present in the file
    std::uint32_t section_table_offset = 0;
    std::vector<SectionHeader> sections;

    // File offsets of the fields that the builder rewrites.
    std::uint32_t SectionCountOffset() const { return file_header_offset + 2; }
    std::uint32_t SymbolTableOffsetOffset() const { return file_header_offset + 8; }
    std::uint32_t InitializedDataOffset() const { return optional_header_offset + 8; }
    std::uint32_t SizeOfImageOffset() const { return optional_header_offset + 56; }
    std::uint32_t ChecksumOffset() const { return optional_header_offset + 64; }
    std::uint32_t DirectoryOffset(std::uint32_t slot) const {
        return data_directory_offset + 8 * slot;
    }
    std::uint32_t SectionHeaderOffset(std::uint32_t index) const {
        return section_table_offset + kSectionHeaderSize * index;
    }
    DataDirectory Directory(std::uint32_t slot) const {
        return slot < directories.size() ? directories[slot] : DataDirectory{};
    }
};

// Parses the headers of `image`. Checks the DOS and PE signatures, the
// optional header magic (0x10B or 0x20B), power-of-two alignments, and that
// every header and every section's raw data lies inside the file.
bool ParsePe(ByteSpan image, PeLayout& layout, std::string& error);

// Finds the file offset of [rva, rva + size) when that range lies wholly in
// the raw data of one section. False for ranges in the zero-filled tail of a
// section, across sections, or outside the file.
bool RvaToFileOffset(const PeLayout& layout, std::uint64_t file_size, std::uint32_t rva,
                     std::uint32_t size, std::uint32_t& offset);

// The PE checksum: 16-bit one's-complement-style sum of the whole file with
// the checksum field taken as zero, plus the file length.
std::uint32_t ComputePeChecksum(ByteSpan image, std::uint32_t checksum_offset);

// Writes a section header at `offset` (40 bytes must exist there).
void PutSectionHeader(Bytes& image, std::size_t offset, const SectionHeader& header);

}  // namespace zv::pe
