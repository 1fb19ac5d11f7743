// The container that goes into a setup.exe: the product's tree with the setup
// engine at its top level. The product and the engine are packed separately
// (each relative to its own folder) and then joined: one container head, the
// engine's table entries followed by the product's, the product's manifest,
// and the engine's compressed streams followed by the product's. This is a
// valid container because the entry stream simply continues from one stream
// into the next, and each packed payload ends with a complete entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::pkv {

// The parts of a container's bytes. False when the head does not read.
struct ContainerParts {
    std::uint32_t entries = 0;
    std::vector<std::uint8_t> tableEntries;  // the table without its count
    std::vector<std::uint8_t> manifest;
    std::vector<std::uint8_t> payload;
};
bool SplitContainer(const std::vector<std::uint8_t>& bytes, ContainerParts* parts,
                    std::string* problem);

// first's entries and payload come first; the manifest is second's (the
// product's). False when the joined table would exceed the format's limits.
bool JoinContainers(const ContainerParts& first, const ContainerParts& second,
                    std::vector<std::uint8_t>* joined, std::string* problem);

}  // namespace zv::pkv
