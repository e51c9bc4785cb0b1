// The lookups every screen uses: tr, label, fill, plural, term, list, numbers and dates.
#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "brisktrace/brisktrace.h"
#include "velto_app/ui_text/text_state.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_platform/common/locale.h"

namespace VeltoUI::Text {

namespace detail {

// Needs the mutex held and the languages loaded. The pointer leads into a parsed phrase or into
// textCache, which also holds the key itself when no phrase exists.
const char* trLocked(State& s, std::string_view key) {
    const Lang::Phrase* phrase = find(s, key, nullptr);
    if (phrase) {
        // A phrase with plural forms is asked for here without a number, so its last form in map
        // order stands in.
        const std::string& text = phrase->forms.empty() ? phrase->text : phrase->forms.rbegin()->second;
        if (!s.pseudo) return text.c_str();
        auto it = s.textCache.find(key);
        // The pseudo text is made once and stored, because the returned pointer needs storage that
        // outlives this call.
        if (it == s.textCache.end()) it = s.textCache.emplace(std::string(key), Lang::pseudo(text)).first;
        return it->second.c_str();
    }
    // The key may be a view without a terminating zero, so a copy in the cache supplies the C
    // string.
    auto it = s.textCache.find(key);
    if (it == s.textCache.end()) it = s.textCache.emplace(std::string(key), std::string(key)).first;
    return it->second.c_str();
}

} // namespace detail

namespace {

using detail::State;

// A copy of tr(key) taken under the lock: a cached text may be erased by a language change on
// another thread as soon as the lock is released.
std::string trCopy(std::string_view key) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    detail::ensureLoaded(s);
    return detail::trLocked(s, key);
}

} // namespace

const char* tr(std::string_view key) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    detail::ensureLoaded(s);
    return detail::trLocked(s, key);
}

const char* label(std::string_view key, std::string_view id) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    detail::ensureLoaded(s);
    std::string& cacheKey = s.labelKey;
    // The separator keeps different pairs apart: without it, "ab" with "c" and "a" with "bc" would
    // both be cached as "abc".
    cacheKey.assign(key).append(1, '\x1F').append(id);
    auto it = s.labelCache.find(cacheKey);
    if (it == s.labelCache.end()) {
        // trLocked() rather than tr(), since the mutex is already held and std::mutex cannot be
        // locked twice by one thread.
        std::string text = detail::trLocked(s, key);
        // ImGui takes a widget's identity from the part after "###", so the widget stays the same
        // one when its visible text changes with the language.
        text.append("###").append(id);
        it = s.labelCache.emplace(cacheKey, std::move(text)).first;
    }
    return it->second.c_str();
}

const char* label(std::string_view key) { return label(key, key); }

std::string fill(std::string_view key, Pairs pairs) {
    const std::string text = trCopy(key);
    return Lang::fill(text, pairs);
}

// Picks the text under the lock, then fills it in after the lock is released. A missing phrase
// gives the key as text.
std::string plural(std::string_view key, long long n, Pairs pairs) {
    std::string text;
    {
        State& s = detail::state();
        std::lock_guard lock(s.mutex);
        detail::ensureLoaded(s);
        const Lang::Language* from = nullptr;
        const Lang::Phrase* phrase = detail::find(s, key, &from);
        if (!phrase) {
            text = std::string(key);
        } else if (phrase->forms.empty()) {
            text = phrase->text;
        } else {
            const auto& forms = phrase->forms;
            // The category follows the language that supplied the phrase: with Russian selected
            // and only an English phrase present, the English plural rule applies. A category
            // without a form falls back to "other", then to the last form.
            auto it = forms.find(Lang::category(from->plural, n));
            if (it == forms.end()) it = forms.find(Lang::PluralCategory::other);
            text = it != forms.end() ? it->second : forms.rbegin()->second;
        }
        // A missing key stays unaltered even in pseudo mode, so it can still be recognised on
        // screen.
        if (phrase && s.pseudo) text = Lang::pseudo(text);
    }
    Lang::OwnedPairs list;
    list.reserve(pairs.size() + 1);
    // number() locks the mutex through currentCode(), so this has to come after the block above;
    // inside it the thread would block on itself.
    list.emplace_back("count", number(n));
    for (const auto& [name, value] : pairs) list.emplace_back(std::string(name), std::string(value));
    return Lang::fill(text, list);
}

// Looks up data text as a phrase: prefix "pos." with "Proper Noun" gives the key
// "pos.proper_noun". Without an English phrase the text comes back unchanged.
std::string term(std::string_view prefix, std::string_view text) {
    if (text.empty()) return {};
    const std::string key = std::string(prefix) + slug(text);
    if (has(key)) return trCopy(key);
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    // insert() reports true for a new key only, so a term drawn every frame is logged once.
    if (s.reported.insert(key).second) {
        BT_INFO("Interface text: no phrase {} for the term \"{}\"; shown as given\n", key, text);
    }
    return std::string(text);
}

std::string list(const std::vector<std::string>& items) {
    const std::string separator = trCopy("common.list_separator");
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

std::string number(long long n) {
    const std::string code(currentCode());
    return Velto::Platform::Locale::formatNumber(code, std::to_string(n), 0);
}

std::string number(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 9);
    // fmt writes "." as the decimal point here whatever the C locale is, which gives the formatter
    // one fixed input form.
    const std::string digits = fmt::format("{:.{}f}", value, decimals);
    const std::string code(currentCode());
    return Velto::Platform::Locale::formatNumber(code, digits, decimals);
}

std::string shortDate(long long t) {
    const std::string code(currentCode());
    return Velto::Platform::Locale::shortDate(code, t);
}

std::string shortTime(long long t) {
    const std::string code(currentCode());
    return Velto::Platform::Locale::shortTime(code, t);
}

// Makes the key part of a text: " Noun (common)" becomes "noun_common". Bytes outside ASCII
// letters and digits count as gaps, so a text without any such letter or digit gives an empty
// slug.
std::string slug(std::string_view text) {
    std::string out;
    bool gap = false;
    for (char c : text) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        const bool digit = c >= '0' && c <= '9';
        if (!lower && !upper && !digit) {
            gap = true;
            continue;
        }
        // The underscore is written only when another letter or digit follows, so a run of gaps
        // yields one and neither end gets any.
        if (gap && !out.empty()) out += '_';
        gap = false;
        out += upper ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

std::string keyFor(std::string_view prefix, std::string_view text) {
    std::string out(prefix);
    out += text;
    return out;
}

std::wstring wide(std::string_view text) {
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0;
        std::size_t follow = 0;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xF0) {
            cp = b & 0x07u;
            follow = 3;
        } else if (b >= 0xE0) {
            cp = b & 0x0Fu;
            follow = 2;
        } else {
            cp = b & 0x1Fu;
            follow = 1;
        }
        // A sequence cut off by the end of the text is dropped, since the loop below would read
        // past the last byte.
        if (i + follow >= text.size() && follow > 0) break;
        for (std::size_t k = 1; k <= follow; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        i += follow + 1;
        if (cp > 0xFFFF) {
            // UTF-16, as the Windows calls take it, whatever the width of wchar_t.
            cp -= 0x10000;
            // Example: U+1F600 less 0x10000 is 0xF600; its upper bits give 0xD83D and its low ten
            // bits 0xDE00.
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
    }
    return out;
}

} // namespace VeltoUI::Text
