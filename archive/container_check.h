// CheckContainer: the full soundness check of a ".pkv" container, beyond
// what extraction needs: the head, the file table, the manifest, the whole
// payload decoded, every entry header's checksum, magic, name and prefix, and
// the table compared entry by entry with the files of the entry stream.
// Nothing is written to disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/status.h"

namespace zv {

struct ContainerReport {
    std::string problem;  // the first problem found; empty for a sound container
    std::uint64_t containerBytes = 0;
    std::uint32_t tableLength = 0;
    std::uint32_t tableEntries = 0;
    std::uint32_t manifestLength = 0;
    std::uint64_t payloadBytes = 0;
    std::uint64_t entryStreamBytes = 0;
    std::uint32_t files = 0;
    std::uint32_t directories = 0;
    std::uint64_t fileBytes = 0;
};

// Reads file (open for binary reading, at its start) to its end. S_OK for a
// sound container; E_ARCHIVE_INVALID with report->problem telling the first
// fault; E_OUTOFMEMORY when the table or the codec cannot be made.
HResult CheckContainer(std::FILE* file, ContainerReport* report);

}  // namespace zv
