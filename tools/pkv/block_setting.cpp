/*
 * Checks the text of a block-size option and derives a default setting from a product's size; the
 * two functions share no state.
 */
#include "tools/pkv/block_setting.h"

#include <cstdlib>

namespace zv::pkv {

bool ParseBlockSetting(const std::string& text, int* setting) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Numbers too large for long are clamped by strtol and so fail the range check.
    if (text.empty() || *end != '\0' || value < 1 || value > 128) return false;
    *setting = static_cast<int>(value);
    return true;
}

int SetupBlockSetting(std::uintmax_t payloadBytes) {
    constexpr std::uintmax_t kStream = 10000000;
    constexpr std::uintmax_t kQuarterBlock = 4 * 166666;  // four blocks of setting 1
    // Capping first also keeps the rounding sum below from overflowing.
    const std::uintmax_t stream = payloadBytes < kStream ? payloadBytes : kStream;
    const std::uintmax_t setting = (stream + kQuarterBlock - 1) / kQuarterBlock;
    return setting < 6 ? 6 : setting > 16 ? 16 : static_cast<int>(setting);
}

}  // namespace zv::pkv
