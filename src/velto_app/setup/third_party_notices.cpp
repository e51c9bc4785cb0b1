/*
 * Turns the table rows of a markdown notices text into records for the licence screens. One pass
 * over the lines remembers the latest "## " heading and gives it to each table row below it. The
 * built-in text is parsed once, on first use, and the lookup by group copies its matches out of
 * that shared list.
 */
#include "velto_app/setup/third_party_notices.h"

#include <cstdint>
#include <sstream>

extern const char notes_ThirdPartyNoticesData[];
extern const std::uint32_t notes_ThirdPartyNoticesSize;

namespace ThirdParty {

namespace {

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// "| a | b | c |" as its cells.
std::vector<std::string> cells(std::string_view line) {
    // The line must start with its bar, as the parser has checked, since the first character is
    // dropped unseen. "| a | b |" becomes " a | b " and yields "a" and "b".
    std::vector<std::string> out;
    line.remove_prefix(1);
    if (!line.empty() && line.back() == '|') line.remove_suffix(1);
    std::size_t start = 0;
    // The test is <= so that an empty last cell still counts: "a|" gives "a" and an empty cell,
    // not "a" alone.
    while (start <= line.size()) {
        const std::size_t bar = line.find('|', start);
        const std::size_t end = bar == std::string_view::npos ? line.size() : bar;
        out.push_back(trimmed(line.substr(start, end - start)));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return out;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

} // namespace

std::vector<Notice> parseNotices(std::string_view text) {
    std::vector<Notice> rows;
    std::string group;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string_view line = text.substr(pos, (nl == std::string_view::npos ? text.size() : nl) - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.rfind("## ", 0) == 0) {
            group = trimmed(line.substr(3));
            continue;
        }
        if (line.rfind("|", 0) != 0) continue;
        const std::vector<std::string> c = cells(line);
        // The header row and the line under it are no parts.
        if (c.size() < 5 || c[0] == "Part" || c[0].rfind("---", 0) == 0) continue;
        // A row above the first heading gets an empty group.
        rows.push_back({group, c[0], c[1], c[2], c[3], words(c[4])});
    }
    return rows;
}

const std::vector<Notice>& notices() {
    // The last byte of the embedded data is left out of the text.
    static const std::vector<Notice> rows =
        parseNotices(std::string_view(notes_ThirdPartyNoticesData, notes_ThirdPartyNoticesSize - 1));
    return rows;
}

std::vector<Notice> noticesOf(const std::string& group) {
    std::vector<Notice> out;
    for (const Notice& n : notices())
        if (n.group == group) out.push_back(n);
    return out;
}

} // namespace ThirdParty
