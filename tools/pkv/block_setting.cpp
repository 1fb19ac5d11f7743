#include "tools/pkv/block_setting.h"

#include <cstdlib>

namespace zv::pkv {

bool ParseBlockSetting(const std::string& text, int* setting) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 128) return false;
    *setting = static_cast<int>(value);
    return true;
}

}  // namespace zv::pkv
