// Splitting and joining container bytes for pkv make-setup.
#include "tools/pkv/setup_container.h"

#include "archive/setup_archive.h"

namespace zv::pkv {
namespace {

// Each byte is widened before its shift, so the top byte cannot run into the sign bit of an int.
// The bytes 0, 0, 1, 2 read as 258.
std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

void AppendBigEndian32(std::vector<std::uint8_t>* out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<std::uint8_t>(value >> shift));
}

void Append(std::vector<std::uint8_t>* out, const std::vector<std::uint8_t>& bytes) {
    out->insert(out->end(), bytes.begin(), bytes.end());
}

// The most files a table may list (its count is read as 16 bits).
constexpr std::uint32_t kMaxEntries = 65535;

}  // namespace

// Walks the head in order: mark, table length, table with its leading count, manifest length,
// manifest, payload. Each length is checked before it is used to find the next part, and parts is
// written only after the last check, so a failure leaves it unchanged.
bool SplitContainer(const std::vector<std::uint8_t>& bytes, ContainerParts* parts,
                    std::string* problem) {
    const std::size_t size = bytes.size();
    // Twelve bytes hold the mark and the two length fields, the least any head needs.
    if (size < 12 || bytes[0] != '.' || bytes[1] != 'p' || bytes[2] != 'k' || bytes[3] != 'v') {
        *problem = "not a container";
        return false;
    }
    const std::uint32_t tableLength = ReadBigEndian32(&bytes[4]);
    // The table length includes the 4-byte count, hence the minimum. The limit is tested before
    // the sum, which is 32-bit arithmetic and could wrap for a huge length.
    if (tableLength < 4 || tableLength > kMaxTableLength || size < 12u + tableLength) {
        *problem = "its file table does not read";
        return false;
    }
    // With a table length of 20, the manifest length is at offset 28 and the manifest at 32; a
    // manifest of 10 bytes puts the payload at 42.
    const std::uint32_t manifestLength = ReadBigEndian32(&bytes[8 + tableLength]);
    const std::size_t payloadStart = 12u + tableLength + manifestLength;
    if (manifestLength > kMaxManifestLength || size < payloadStart) {
        *problem = "its manifest does not read";
        return false;
    }
    parts->entries = ReadBigEndian32(&bytes[8]);
    // Skips the count at offset 8. A table length of 4 makes both ends 12, which gives an empty
    // list.
    parts->tableEntries.assign(bytes.begin() + 12, bytes.begin() + 8 + tableLength);
    parts->manifest.assign(bytes.begin() + 12 + tableLength, bytes.begin() + payloadStart);
    parts->payload.assign(bytes.begin() + payloadStart, bytes.end());
    return true;
}

bool JoinContainers(const ContainerParts& first, const ContainerParts& second,
                    std::vector<std::uint8_t>* joined, std::string* problem) {
    // Both sums are made in 64 bits so that they cannot wrap before the limits are tested.
    const std::uint64_t entries = std::uint64_t{first.entries} + second.entries;
    // The joined table has a single count: entry bytes of 100 and 200 give a length of 304.
    const std::uint64_t tableLength =
        4u + std::uint64_t{first.tableEntries.size()} + second.tableEntries.size();
    if (entries > kMaxEntries || tableLength > kMaxTableLength) {
        *problem = "the file table would list " + std::to_string(entries) + " files in " +
                   std::to_string(tableLength) + " bytes; a container holds at most " +
                   std::to_string(kMaxTableLength) + " bytes of table";
        return false;
    }
    // Cleared only after the limits hold, so a refusal leaves the caller's bytes alone.
    joined->clear();
    joined->reserve(16 + tableLength + second.manifest.size() + first.payload.size() +
                    second.payload.size());
    Append(joined, {'.', 'p', 'k', 'v'});
    AppendBigEndian32(joined, static_cast<std::uint32_t>(tableLength));
    AppendBigEndian32(joined, static_cast<std::uint32_t>(entries));
    Append(joined, first.tableEntries);
    Append(joined, second.tableEntries);
    AppendBigEndian32(joined, static_cast<std::uint32_t>(second.manifest.size()));
    Append(joined, second.manifest);
    // The payloads must follow in the same order as the table entries above, or the table would
    // list the files in another order than the stream holds them.
    Append(joined, first.payload);
    Append(joined, second.payload);
    return true;
}

}  // namespace zv::pkv
