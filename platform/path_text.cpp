// Path text helpers: trailing-backslash test and joining.
#include "platform/path_text.h"

#include <cstring>

#include "foundation/dbcs.h"

namespace zv {

bool EndsWithBackslash(const char* text) {
    // Empty text has no last character, so DbcsPrev is not asked to step back from its start.
    if (text == nullptr || *text == '\0') return false;
    const char* last = DbcsPrev(text, text + std::strlen(text));
    return DbcsIsByteChar(last, '\\');
}

RefString JoinPath(const RefString& directory, const char* name) {
    RefString joined = directory;
    // An empty directory counts as not ending with "\", so "" and "a" give "\a".
    if (!EndsWithBackslash(directory.CStr())) joined.Append("\\");
    joined.Append(name);
    return joined;
}

}  // namespace zv
