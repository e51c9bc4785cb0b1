/*
 * Pure functions that keep no state: trimming returns a view into the caller's text, escaping
 * builds a new string, and the name check only gives a verdict.
 */
#include "velto_app/ui_text/lang_helpers.h"

namespace VeltoUI::Lang::detail {

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == ' ' && (i == 0 || i + 1 == text.size())) {
            // Only an edge space needs the mark, because trim() would take it off when the value
            // is read again; " a b " becomes "\sa b\s".
            out += "\\s";
        } else {
            out += c;
        }
    }
    return out;
}

bool validPlaceholderName(std::string_view name) {
    constexpr std::string_view kKeyPrefix = "key:";
    if (name.substr(0, kKeyPrefix.size()) == kKeyPrefix) {
        const std::string_view rest = name.substr(kKeyPrefix.size());
        // "key:" alone is refused. A name with this prefix is settled inside this branch, as the
        // plain rule below accepts neither the colon nor digits.
        if (rest.empty()) return false;
        for (char c : rest) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
            if (!ok) return false;
        }
        return true;
    }
    if (name.empty()) return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
    }
    return true;
}

} // namespace VeltoUI::Lang::detail
