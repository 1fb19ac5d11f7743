/*
 * Judges and builds paths purely as text, without asking the file system. Since the second byte of
 * a double-byte character can equal a backslash, the code steps through whole characters with
 * DbcsNext and DbcsPrev wherever it looks for separators. Comparisons first bring both sides to
 * one form through Canonical.
 */
#include "engine/reference/install_paths.h"

#include "foundation/dbcs.h"

namespace zv::engine {
namespace {

bool IsSeparator(const char* p) {
    return DbcsIsByteChar(p, '\\') || DbcsIsByteChar(p, '/');
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The path with "/" as "\\" and ASCII letters upper-cased, character by
// character, so trail bytes stay as they are.
std::string Canonical(const std::string& path) {
    std::string result;
    for (const char* p = path.c_str(); *p != '\0';) {
        const char* next = DbcsNext(p);
        if (next == p + 1) {
            char c = *p == '/' ? '\\' : *p;
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            result.push_back(c);
        } else {
            result.append(p, next);
        }
        p = next;
    }
    return result;
}

}  // namespace

bool IsAbsolutePath(const std::string& path) {
    if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' &&
        (path[2] == '\\' || path[2] == '/'))
        return true;
    // Exactly two separators must lead: "\\server" passes, while "\dir" and three separators in a
    // row do not.
    return path.size() >= 3 && (path[0] == '\\' || path[0] == '/') &&
           (path[1] == '\\' || path[1] == '/') && path[2] != '\\' && path[2] != '/';
}

std::string JoinPath(const std::string& base, const std::string& relative) {
    if (base.empty()) return relative;
    std::string result = WithoutTrailingSeparator(base);
    // After trimming, a drive root still ends in its separator: "C:\" and "a" give "C:\a", not a
    // doubled one. A base of separators only is trimmed to nothing and gets one back.
    if (result.empty() || !IsSeparator(DbcsPrev(result.c_str(), result.c_str() + result.size())))
        result.push_back('\\');
    return result + relative;
}

std::string ParentFolder(const std::string& path) {
    const char* last = nullptr;
    for (const char* p = path.c_str(); *p != '\0'; p = DbcsNext(p))
        if (IsSeparator(p)) last = p;
    // The separator itself is cut off too, so the parent of "C:\a" is "C:" and not "C:\".
    return last ? std::string(path.c_str(), last) : std::string();
}

std::string WithoutTrailingSeparator(const std::string& path) {
    // Character boundaries first, then cut the separators at the end.
    std::string result = path;
    while (!result.empty()) {
        const char* start = result.c_str();
        const char* last = DbcsPrev(start, start + result.size());
        if (!IsSeparator(last)) break;
        // "C:\" must keep its separator, since "C:" alone means the current directory of that
        // drive.
        const bool drive_root = result.size() == 3 && result[1] == ':';
        if (drive_root) break;
        result.resize(static_cast<std::size_t>(last - start));
    }
    return result;
}

bool IsSameOrInside(const std::string& path, const std::string& folder) {
    const std::string p = Canonical(WithoutTrailingSeparator(path));
    const std::string f = Canonical(WithoutTrailingSeparator(folder));
    if (f.empty() || !p.starts_with(f)) return false;
    // The prefix has to end at a level boundary: "C:\DATA" contains "C:\DATA\X" but not
    // "C:\DATABASE", where a "B" follows. The prefix "C:\" already ends in its separator.
    return p.size() == f.size() || f.back() == '\\' || p[f.size()] == '\\';
}

bool IsPlainFolderName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    const char* last = nullptr;
    for (const char* p = name.c_str(); *p != '\0'; p = DbcsNext(p)) {
        last = p;
        // Its second byte may look like a forbidden character and must not be tested.
        if (DbcsNext(p) != p + 1) continue;  // a double-byte character
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || std::string_view("\\/:*?\"<>|").find(*p) != std::string_view::npos)
            return false;
    }
    return !(DbcsIsByteChar(last, ' ') || DbcsIsByteChar(last, '.'));
}

bool IsLauncherTemporaryFolder(const std::string& folder) {
    const std::string path = WithoutTrailingSeparator(folder);
    const std::string parent = ParentFolder(path);
    const std::string name = Canonical(parent.empty() ? path : path.substr(parent.size() + 1));
    constexpr std::string_view kBaseName = "~ZVSETUP";
    if (name.size() != kBaseName.size() || !name.starts_with(kBaseName.substr(0, 5))) return false;
    // The last three characters: letters of the base name up to where the
    // number begins, digits from there on.
    bool in_number = false;
    for (std::size_t i = 5; i < name.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        // Traced for "~ZVSET42": "T" matches the base name, then 4 and 2 are digits. "~ZVSET4P"
        // fails, as a letter follows a digit.
        if (!digit && (in_number || name[i] != kBaseName[i])) return false;
        in_number = in_number || digit;
    }
    return true;
}

}  // namespace zv::engine
