/*
 * Parses key=value text line by line into an EngineSettings, stopping at the first malformed line
 * with a numbered message. Keys match in any ASCII case, unknown keys are ignored and a repeated
 * key takes its last value. Values are stored as they are met, so after a failure the settings
 * from earlier lines remain changed.
 */
#include "engine/reference/engine_settings.h"

namespace zv::engine {
namespace {

std::string_view Trim(std::string_view text) {
    // '\r' counts as blank so that lines ending in CR LF parse like those ending in LF.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

bool LineError(std::string& error, int line, const char* reason) {
    error = "line " + std::to_string(line) + ": " + reason;
    return false;
}

}  // namespace

bool ParseSettings(std::string_view text, EngineSettings& settings, std::string& error) {
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first key.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int number = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so messages give the line's place in
        // the text.
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return LineError(error, number, "expected key=value");
        const std::string key = Lower(Trim(line.substr(0, equals)));
        std::string_view value = Trim(line.substr(equals + 1));
        if (key.empty()) return LineError(error, number, "empty key");
        // One pair of quotes is removed after trimming, so blanks inside them survive.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);

        if (key == "destination") {
            settings.destination = std::string(value);
        } else if (key == "log") {
            settings.log = std::string(value);
        } else if (key == "overwrite") {
            const std::string answer = Lower(value);
            if (answer != "yes" && answer != "no")
                return LineError(error, number, "overwrite must be yes or no");
            settings.overwrite = answer == "yes";
        }
    }
    return true;
}

}  // namespace zv::engine
