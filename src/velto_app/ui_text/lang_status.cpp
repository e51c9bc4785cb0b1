// How complete and current a translation is against English, and which language to use.
#include <algorithm>

#include "velto_app/ui_text/lang.h"

namespace VeltoUI::Lang {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace

Status status(const Language& language, const Language& source) {
    Status result;
    // The source language is the measure itself, so it counts as released without any check, its
    // diagnostics included.
    if (&language == &source || language.code == source.code) {
        result.released = true;
        return result;
    }
    result.problems = language.diagnostics.size();
    for (const auto& area : source.areas) {
        // An area lands in one list at most: without a file it is not also called unreviewed.
        if (!language.areas.count(area)) {
            result.withoutFile.push_back(area);
        } else if (!language.reviewed.count(area)) {
            result.unreviewed.push_back(area);
        }
    }
    // The translation's own rule decides which forms it owes: Russian needs one, few and many
    // although English has just one and other.
    const auto needed = categoriesOf(language.plural);
    // Walks the source's keys, so a phrase that exists only in the translation is not reported.
    for (const auto& [key, s] : source.phrases) {
        const auto it = language.phrases.find(key);
        if (it == language.phrases.end()) {
            result.missing.push_back(key);
            continue;
        }
        const Phrase& t = it->second;
        // A plain phrase cannot stand in for a plural one or the reverse, so a mismatch counts as
        // missing.
        if (s.forms.empty() != t.forms.empty()) {
            result.missing.push_back(key);
            continue;
        }
        if (!t.forms.empty()) {
            const bool lacksForm = std::any_of(needed.begin(), needed.end(),
                                               [&](PluralCategory c) { return !t.forms.count(c); });
            if (lacksForm) {
                result.missing.push_back(key);
                continue;
            }
        }
        // Compares the English noted beside the translation with today's. If "Save" has become
        // "Save all", a phrase still marked "# en: Save" is stale.
        if (!t.hasSource || t.source != sourceOf(s)) result.stale.push_back(key);
    }
    // The phrases come from an unordered map; sorting makes the lists the same on each run.
    std::sort(result.missing.begin(), result.missing.end());
    std::sort(result.stale.begin(), result.stale.end());
    result.released = result.missing.empty() && result.stale.empty() && result.unreviewed.empty() &&
                      result.withoutFile.empty() && result.problems == 0;
    return result;
}

std::string Status::summary() const {
    if (released) return "released";
    std::string out = "draft:";
    auto add = [&](std::uint64_t count, const char* one, const char* many) {
        if (count == 0) return;
        // The colon is the last character only before the first part, which gives "draft: 2
        // missing, 1 stale".
        out += out.back() == ':' ? " " : ", ";
        out += std::to_string(count);
        out += ' ';
        out += count == 1 ? one : many;
    };
    add(missing.size(), "missing", "missing");
    add(stale.size(), "stale", "stale");
    add(unreviewed.size(), "area unreviewed", "areas unreviewed");
    add(withoutFile.size(), "area without a file", "areas without a file");
    add(problems, "file problem", "file problems");
    return out;
}

Choice choose(std::string_view setting, const std::vector<std::string>& windows,
              const std::vector<std::string>& offered, const std::vector<std::string>& released) {
    Choice choice;
    if (!setting.empty()) {
        // Being offered is enough for an explicit setting, so a draft language can be chosen this
        // way but not through the desktop's list.
        if (contains(offered, setting)) {
            choice.code = std::string(setting);
            choice.how = 0;
            return choice;
        }
        // The note stays in the result whichever language is chosen below.
        choice.note = "the setting names '" + std::string(setting) + "', which is " +
                      (contains(released, setting) ? "not offered" : "not a released language") + " in this build";
    }
    for (const auto& entry : windows) {
        // "ru-RU" becomes "ru"; without a hyphen the whole entry is used. The list's order is the
        // preference, as the first match wins.
        const std::string base = lowerAscii(std::string_view(entry).substr(0, entry.find('-')));
        if (contains(released, base) && contains(offered, base)) {
            choice.code = base;
            choice.how = 1;
            return choice;
        }
    }
    // The last resort is taken without looking at either list, so the code is never left empty
    // here.
    choice.code = "en";
    choice.how = 2;
    return choice;
}

} // namespace VeltoUI::Lang
