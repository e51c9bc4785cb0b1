#include "velto_app/shell/release_notes.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

extern "C" {
extern const char notes_ReleaseNotesData[];
extern const std::uint32_t notes_ReleaseNotesSize;
}

namespace VeltoUI::Release {
namespace {

constexpr std::string_view kWhite = " \t\n\v\f\r";

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(kWhite);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(kWhite);
    return std::string(s.substr(b, e - b + 1));
}

std::string stripLeadingDash(const std::string& headline) {
    static constexpr std::string_view kEmDash = "\xE2\x80\x94";
    static constexpr std::string_view kEnDash = "\xE2\x80\x93";
    const std::string_view h = headline;
    for (std::string_view dash : {kEmDash, kEnDash, std::string_view("-")}) {
        if (h.substr(0, dash.size()) == dash) return trim(h.substr(dash.size()));
    }
    return headline;
}

long componentAt(const std::string& v, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        const auto dot = v.find('.', start);
        if (dot == std::string::npos) return 0;
        start = dot + 1;
    }
    long value = 0;
    for (std::size_t i = start; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        value = value * 10 + (v[i] - '0');
    return value;
}

std::size_t componentCount(const std::string& v) {
    if (v.empty()) return 0;
    return static_cast<std::size_t>(std::count(v.begin(), v.end(), '.')) + 1;
}

} // namespace

std::vector<Entry> parseNotes(const std::string& text) {
    std::vector<Entry> entries;
    bool inChange = false;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(pos, end - pos);
        pos = end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::string line = trim(raw);
        const bool indented = !raw.empty() && (raw[0] == ' ' || raw[0] == '\t');

        if (indented && inChange && !entries.empty() && !entries.back().changes.empty()) {
            if (line.empty()) {
                inChange = false;
                continue;
            }
            if (line.size() == 1) {
                entries.back().changes.back() += " " + line;
                continue;
            }
            if (line.rfind("- ", 0) != 0) {
                entries.back().changes.back() += " " + line;
                continue;
            }
        }
        if (line.size() < 3) {
            inChange = false;
            continue;
        }
        if (line.rfind("## ", 0) == 0) {
            const std::string rest = trim(std::string_view(line).substr(3));
            inChange = false;
            if (rest.empty()) continue;
            Entry e;
            const auto blank = rest.find(' ');
            e.version = rest.substr(0, blank);
            if (blank != std::string::npos) e.headline = stripLeadingDash(trim(std::string_view(rest).substr(blank + 1)));
            entries.push_back(std::move(e));
            continue;
        }
        if (!entries.empty() && line.rfind("- ", 0) == 0) {
            std::string change = trim(std::string_view(line).substr(2));
            if (change.empty()) {
                inChange = false;
            } else {
                entries.back().changes.push_back(std::move(change));
                inChange = true;
            }
            continue;
        }
        inChange = false;
    }
    return entries;
}

const std::vector<Entry>& embeddedNotes() {
    static const std::vector<Entry> notes = [] {
        std::string text(notes_ReleaseNotesData, notes_ReleaseNotesSize);
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return parseNotes(text);
    }();
    return notes;
}

int compareVersions(const std::string& a, const std::string& b) {
    const std::size_t n = std::max(componentCount(a), componentCount(b));
    for (std::size_t i = 0; i < n; ++i) {
        const long x = componentAt(a, i);
        const long y = componentAt(b, i);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::vector<Entry> entriesSince(const std::vector<Entry>& entries, const std::string& since, const std::string& upTo,
                                std::size_t limit) {
    std::vector<Entry> out;
    for (const Entry& e : entries) {
        if (out.size() >= limit) break;
        if (!since.empty() && compareVersions(e.version, since) != 1) continue;
        if (!upTo.empty() && compareVersions(e.version, upTo) == 1) continue;
        out.push_back(e);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Entry& a, const Entry& b) { return compareVersions(a.version, b.version) > 0; });
    return out;
}

int decideGreeting(const std::string& current, const std::string& lastSeen, bool tourDone) {
    if (!lastSeen.empty() && compareVersions(lastSeen, current) < 0) return 2;
    return tourDone ? 0 : 1;
}

bool offerNewTour(bool tourDone, bool offered, bool started) { return tourDone && !offered && !started; }

} // namespace VeltoUI::Release
