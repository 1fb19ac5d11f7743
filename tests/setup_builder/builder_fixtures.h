// Shared helpers of the setup.exe builder tests: the checked-in stub
// fixtures (tests/data/setup_builder, see make-fixtures.sh there) and
// reproducible container bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/setup_builder/setup_builder.h"

namespace zv::test {

inline std::vector<std::uint8_t> LoadFixture(const std::string& name) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    ReadFileBytes(std::string(ZV_TEST_DATA_DIR) + "/setup_builder/" + name, bytes, error);
    return bytes;
}

// Bytes from a small linear congruential generator: the same for a seed on
// every platform, and incompressible enough to catch offset mistakes.
inline std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

}  // namespace zv::test
