// Translation between the internal path form and POSIX paths.
#include "platform/posix/native_path.h"

#include <cstring>

namespace zv::posix {

std::string ToNativePath(const char* text) {
    std::string native = text != nullptr ? text : "";
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return native;
}

RefString ToInternalPath(const char* text) {
    std::string internal = text != nullptr ? text : "";
    for (char& c : internal) {
        if (c == '/') c = '\\';
    }
    return RefString(internal.c_str());
}

}  // namespace zv::posix
