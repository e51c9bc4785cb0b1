#include "velto_core/importers/writing_order.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "velto_core/importers/edict_importer.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/text/kana_proc.h"
#include "velto_core/text/morpheme_bounds.h"
#include "velto_core/text/unicode_convert.h"

namespace Import {
namespace {

// A writing the analyser does not know as one word costs more than any it knows.
constexpr double kUnknownCost = 30000;
// Cost units a writing gains back per e-fold of the dictionary's writings that use its rarest
// kanji: the analyser's costs of two spellings of one verb often differ by less than its
// noise (会う and 逢う), while 会 stands in a hundred times the words 逢 does.
constexpr double kKanjiUseWeight = 150;
constexpr int kUnlisted = INT_MAX;

std::u32string codePoints(std::string_view text) {
    bool bad = false;
    return UnicodeConvert::detail::utf8ToUtf32(text, false, &bad);
}

// Per kanji, the number of the dictionary's writings it stands in.
std::unordered_map<char32_t, int> kanjiUse(const std::vector<EdictEntry>& entries) {
    std::unordered_map<char32_t, int> use;
    for (const EdictEntry& e : entries)
        for (const std::string& writing : e.kanji)
            for (char32_t c : codePoints(writing))
                if (KanaProc::isJKanji(c)) ++use[c];
    return use;
}

double costOf(const std::string& writing, const std::unordered_map<char32_t, int>& use) {
    const int analysed = MorphemeBounds::wordCost(writing);
    int rarest = INT_MAX;
    for (char32_t c : codePoints(writing))
        if (KanaProc::isJKanji(c))
            if (const auto it = use.find(c); it != use.end()) rarest = std::min(rarest, it->second);
    const double cost = analysed < 0 ? kUnknownCost : analysed;
    return cost - (rarest == INT_MAX ? 0.0 : kKanjiUseWeight * std::log(static_cast<double>(rarest)));
}

// JMdict's words by their writings, to find an entry's own word among them.
class JmdictWords {
public:
    explicit JmdictWords(const nlohmann::json* doc) : m_doc(doc) {
        if (!doc || !doc->contains("words") || !(*doc)["words"].is_array()) return;
        const auto& words = (*doc)["words"];
        for (std::size_t i = 0; i < words.size(); ++i)
            for (const auto& k : words[i].value("kanji", nlohmann::json::array()))
                if (k.contains("text") && k["text"].is_string()) m_byWriting[k["text"].get<std::string>()].push_back(i);
    }

    // Per writing of the entry, its place in JMdict's word of the entry (those marked common
    // first); kUnlisted for a writing it does not list, or all when it has no such word.
    std::vector<int> ranks(const EdictEntry& e) const {
        std::vector<int> out(e.kanji.size(), kUnlisted);
        const nlohmann::json* word = wordOf(e);
        if (!word) return out;
        const auto& kanji = (*word)["kanji"];
        for (std::size_t k = 0; k < kanji.size(); ++k) {
            const auto at = std::find(e.kanji.begin(), e.kanji.end(), kanji[k].value("text", ""));
            if (at == e.kanji.end()) continue;
            const bool common = kanji[k].value("common", false);
            out[static_cast<std::size_t>(at - e.kanji.begin())] = static_cast<int>(k) + (common ? 0 : 1000);
        }
        return out;
    }

private:
    // The word that has one of the entry's writings with one of its readings.
    const nlohmann::json* wordOf(const EdictEntry& e) const {
        for (const std::string& writing : e.kanji) {
            const auto it = m_byWriting.find(writing);
            if (it == m_byWriting.end()) continue;
            for (std::size_t i : it->second) {
                const auto& word = (*m_doc)["words"][i];
                for (const auto& kana : word.value("kana", nlohmann::json::array()))
                    if (std::find(e.readings.begin(), e.readings.end(), kana.value("text", "")) != e.readings.end())
                        return &word;
            }
        }
        return nullptr;
    }

    const nlohmann::json* m_doc;
    std::unordered_map<std::string, std::vector<std::size_t>> m_byWriting;
};

} // namespace

const char* orderWritings(std::vector<EdictEntry>& entries, const nlohmann::json* jmdict) {
    VELTO_TIMED_SCOPE();
    const std::unordered_map<char32_t, int> use = kanjiUse(entries);
    const JmdictWords listed(jmdict);
    for (EdictEntry& e : entries) {
        if (e.kanji.size() < 2) continue;
        const std::vector<int> ranks = listed.ranks(e);
        std::vector<double> costs;
        for (const std::string& writing : e.kanji) costs.push_back(costOf(writing, use));
        std::vector<std::size_t> order(e.kanji.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (ranks[a] != ranks[b]) return ranks[a] < ranks[b];
            return costs[a] < costs[b];
        });
        std::vector<std::string> ordered;
        for (std::size_t i : order) ordered.push_back(std::move(e.kanji[i]));
        e.kanji = std::move(ordered);
    }
    return jmdict ? kOrderByJmdict : kOrderByCosts;
}

} // namespace Import
