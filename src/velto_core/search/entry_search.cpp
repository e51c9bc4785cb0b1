#include "velto_core/search/entry_search.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "velto_core/text/kana_proc.h"
#include "velto_core/text/unicode_convert.h"

namespace Search {
namespace {

// Common and easy entries first, and those the query writes as listed; the dictionary's
// own order on ties.
IdList byPriority(const DictSearch::JmdictTable& jmdict, IdList ids, const std::string& query) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranked;   // (priority, id)
    ranked.reserve(ids.size());
    for (std::uint32_t id : ids) ranked.emplace_back(jmdict.priority_score_by_id(id, query), id);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = ranked[i].second;
    return ids;
}

// The query as kana when it is romaji and reads as kana through and through.
std::string romajiAsKana(const std::string& query) {
    if (query.empty() || !std::all_of(query.begin(), query.end(), [](unsigned char c) {
            return std::isalpha(c) || c == '-' || c == '\'';
        }))
        return {};
    std::string lower;
    for (unsigned char c : query) lower += static_cast<char>(std::tolower(c));
    const std::string kana = KanaProc::fromRomaji(lower, KanaProc::Hiragana);
    for (char32_t c : UnicodeConvert::detail::utf8ToUtf32(kana))
        if (!KanaProc::isJKana(c) && c != U'ー') return {};
    return kana;
}

// Whether an entry has the query itself as a gloss ("eat" or "to eat"; "water (esp. cool or
// cold)" for "water").
bool glossIsQuery(const DictSearch::JmdictTable& jmdict, std::uint32_t id, const std::string& query) {
    std::string lower;
    for (unsigned char c : query) lower += static_cast<char>(std::tolower(c));
    for (const std::string& gloss : jmdict.gloss_by_id(id)) {
        std::string g;
        for (unsigned char c : gloss) g += static_cast<char>(std::tolower(c));
        if (const std::size_t note = g.find(" ("); note != std::string::npos && note > 0) g.resize(note);
        if (g == lower || g == "to " + lower) return true;
    }
    return false;
}

bool isKana(const std::string& text) {
    const std::u32string chars = UnicodeConvert::detail::utf8ToUtf32(text);
    return !chars.empty() && std::all_of(chars.begin(), chars.end(), [](char32_t c) { return KanaProc::isJKana(c) || c == U'ー'; });
}

// A kana query that is a particle (は, から) is most likely asked for as one: the particles
// read that way go first, the nouns that share the sound (歯, 葉; 空) after them.
IdList particlesFirst(const DictSearch::JmdictTable& jmdict, IdList ids, const std::string& query) {
    if (!isKana(query)) return ids;
    std::stable_partition(ids.begin(), ids.end(), [&](std::uint32_t id) {
        const auto pos = jmdict.pos_by_id(id);
        if (std::find(pos.begin(), pos.end(), "prt") == pos.end()) return false;
        const auto readings = jmdict.reading_by_id(id);
        return !readings.empty() && readings.front() == query;
    });
    return ids;
}

} // namespace

std::vector<std::uint32_t> findEntries(const DictSearch& search, const std::string& query, std::size_t limit) {
    std::vector<std::uint32_t> out;
    if (!search.JMDICT || query.empty()) return out;
    const auto& jmdict = *search.JMDICT;
    std::unordered_set<std::uint32_t> seen;
    auto take = [&](const IdList& ids) {
        for (std::uint32_t id : ids) {
            if (out.size() >= limit) return;
            if (seen.insert(id).second) out.push_back(id);
        }
    };
    take(byPriority(jmdict, jmdict.id_by_kanji(query), query));
    take(particlesFirst(jmdict, byPriority(jmdict, jmdict.id_by_reading(query), query), query));
    const IdList glossed = jmdict.id_by_glossary(query);   // glosses equal to the query come first
    std::size_t exact = 0;
    while (exact < glossed.size() && glossIsQuery(jmdict, glossed[exact], query)) ++exact;
    take(IdList(glossed.begin(), glossed.begin() + static_cast<std::ptrdiff_t>(exact)));
    if (const std::string kana = romajiAsKana(query); !kana.empty()) {
        take(byPriority(jmdict, jmdict.id_by_reading(kana), kana));
        take(byPriority(jmdict, jmdict.id_by_reading(KanaProc::toKatakana(kana)), KanaProc::toKatakana(kana)));
    }
    take(IdList(glossed.begin() + static_cast<std::ptrdiff_t>(exact), glossed.end()));
    return out;
}

} // namespace Search
