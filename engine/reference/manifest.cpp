/*
 * Walks the manifest text line by line through string views and copies only the wanted fields into
 * strings, so the result does not depend on the caller's buffer. TakeField eats a line from the
 * left, so the order of its calls is the order of the fields, and the rest of the line is the last
 * one.
 */
#include "engine/reference/manifest.h"

namespace zv::engine {
namespace {

constexpr std::string_view kProductKeyword = "PRODUCT ";
constexpr std::string_view kComponentKeyword = "COMPONENT ";

// Cuts text at the first "|": the part before it, and text keeps the rest.
std::string TakeField(std::string_view& text) {
    const std::size_t bar = text.find('|');
    std::string field(text.substr(0, bar));
    // Without a bar, npos + 1 would wrap to 0 and keep the whole text, so that case empties it
    // instead: "a|b" gives "a" and leaves "b"; "a" gives "a" and leaves nothing.
    text = bar == std::string_view::npos ? std::string_view{} : text.substr(bar + 1);
    return field;
}

}  // namespace

Manifest ParseManifest(std::string_view text) {
    Manifest manifest;
    bool have_product = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without LF is still parsed; the emptied text then ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (line.starts_with(kProductKeyword) && !have_product) {
            have_product = true;
            line.remove_prefix(kProductKeyword.size());
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
            manifest.display_name = TakeField(line);
            manifest.short_name = std::string(line);
        } else if (line.starts_with(kComponentKeyword)) {
            line.remove_prefix(kComponentKeyword.size());
            ManifestComponent& component = manifest.components.emplace_back();
            component.name = TakeField(line);
            component.version = TakeField(line);
            component.file_name = std::string(line);
        }
    }
    return manifest;
}

}  // namespace zv::engine
