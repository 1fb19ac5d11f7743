#include "launcher/command_line.h"

namespace zv::command_line {
namespace {

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsWhiteSpace(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsWhiteSpace(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool HasOption(std::string_view line, std::string_view name, std::string* value) {
    if (name.empty()) return false;
    std::string_view s = line;
    std::size_t p = s.find(name);
    // Skip occurrences inside a word (not at the start, not after a space).
    while (p != std::string_view::npos && p > 0 && s[p - 1] != ' ') {
        s.remove_prefix(p + 1);
        p = s.find(name);
    }
    if (p == std::string_view::npos) return false;
    const std::size_t e = p + name.size();
    // The first word-starting occurrence must also end its word.
    if (e < s.size() && s[e] != ' ') return false;
    if (value != nullptr) {
        value->clear();
        if (e < s.size()) {
            // Cut at the next option before trimming, so that an option given
            // without a value ("-cfg -s") does not take the next option as its
            // value.
            std::string_view rest = s.substr(e);
            const std::size_t next = rest.find(" -");
            if (next != std::string_view::npos) rest = rest.substr(0, next);
            value->assign(TrimRight(TrimLeft(rest)));
        }
    }
    return true;
}

bool IsAbsolutePath(std::string_view text) {
    return text.find(':') != std::string_view::npos || text.starts_with("\\\\");
}

std::string MakeAbsolutePath(std::string_view path, std::string_view base) {
    std::string result;
    if (!path.empty() && (path.front() == '\\' || path.front() == '/') && base.size() >= 2 &&
        base[1] == ':') {
        result.assign(base.substr(0, 2));
        result.append(path);
    } else {
        result.assign(base);
        result.push_back('\\');
        result.append(path);
    }
    return result;
}

}  // namespace zv::command_line
