/*
 * Computes its results from the arguments alone: no function keeps state or calls another, so
 * their order is free. SetupShell feeds the name changed by NumberTempName into its next attempt,
 * and compares the result of RequiredSpace with the free space of the drive.
 */
#include "launcher/launch_rules.h"

#include <string>

namespace zv::launch {

void NumberTempName(std::string& name, unsigned attempt) {
    const std::string digits = std::to_string(attempt);
    if (digits.size() > name.size()) return;
    // Longer numbers overwrite the digits of earlier ones: "~zvsetu9" becomes "~zvset10".
    name.replace(name.size() - digits.size(), digits.size(), digits);
}

std::string ProductNameFromManifest(std::string_view manifest) {
    std::string_view name = manifest;
    const std::size_t keyword = name.find("PRODUCT");
    if (keyword != std::string_view::npos) {
        name.remove_prefix(keyword + 7);
        // Cutting at the line end comes before trimming, so a "PRODUCT" alone on its line yields
        // an empty name and not the text of the next line.
        name = name.substr(0, name.find('\n'));
        name = name.substr(0, name.find('|'));
    }
    while (!name.empty() &&
           (name.front() == ' ' || name.front() == '\t' || name.front() == '\n' ||
            name.front() == '\v' || name.front() == '\f' || name.front() == '\r')) {
        name.remove_prefix(1);
    }
    return std::string(name);
}

std::uint32_t RequiredSpace(std::uint32_t archiveSize, std::uint32_t totalBytes) {
    const std::uint64_t sum =
        std::uint64_t{archiveSize} + std::uint64_t{totalBytes} + std::uint64_t{0x100000};
    return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(sum);
}

std::uint32_t FreeBytes(std::uint32_t freeClusters, std::uint32_t sectorsPerCluster,
                        std::uint32_t bytesPerSector) {
    if (sectorsPerCluster == 0 || bytesPerSector == 0) return 0;
    // Dividing the limit first detects overflow without a wider type. With 8 sectors of 512 bytes,
    // 1,000,000 clusters give 8,000,000 sectors, below 8,388,607, and so 4,096,000,000 bytes;
    // 1,100,000 clusters give 8,800,000 sectors and saturate.
    if (freeClusters >= 0xFFFFFFFFu / sectorsPerCluster) return 0xFFFFFFFFu;
    const std::uint32_t sectors = freeClusters * sectorsPerCluster;
    if (sectors >= 0xFFFFFFFFu / bytesPerSector) return 0xFFFFFFFFu;
    return sectors * bytesPerSector;
}

void FormatBounded(char* out, std::size_t capacity, const char* format, const char* argument) {
    if (capacity == 0) return;
    std::size_t used = 0;
    const auto put = [&](char c) {
        // One byte is held back for the terminator: capacity 4 and the text "abcd" give "abc".
        if (used + 1 < capacity) out[used++] = c;
    };
    bool substituted = false;
    for (const char* f = format != nullptr ? format : ""; *f != '\0'; ++f) {
        if (f[0] == '%' && f[1] == '%') {
            put('%');
            ++f;
        } else if (f[0] == '%' && f[1] == 's' && !substituted) {
            for (const char* a = argument != nullptr ? argument : ""; *a != '\0'; ++a) put(*a);
            substituted = true;
            ++f;
        } else {
            put(*f);
        }
    }
    out[used] = '\0';
}

}  // namespace zv::launch
