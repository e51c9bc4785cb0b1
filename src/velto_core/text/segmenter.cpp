#include "velto_core/text/segmenter.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <map>
#include <mutex>
#include <tuple>

#include "velto_core/grammar/deinflector.h"
#include "velto_core/grammar/word_class.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/kana_proc.h"
#include "velto_core/text/morpheme_bounds.h"
#include "velto_core/text/unicode_convert.h"
#include "velto_core/text/word_index.h"

namespace Segmenter {
namespace {

enum class Script { Kanji, Hiragana, Katakana, Latin, Space, Punctuation, Other };

Script scriptOf(char32_t c) {
    if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0x3000 || c == 0xA0) return Script::Space;
    if (KanaProc::isJKanji(c)) return Script::Kanji;
    if (KanaProc::isJHiragana(c)) return Script::Hiragana;
    if (KanaProc::isJKatakana(c) && c != U'・') return Script::Katakana;
    if ((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0xFF10 && c <= 0xFF19) ||
        (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A) || (c >= 0xC0 && c <= 0x24F))
        return Script::Latin;
    if (c < 0x80 || KanaProc::isJPunctuation(c) || (c >= 0x2000 && c <= 0x206F)) return Script::Punctuation;
    return Script::Other;
}

// Costs: a path of fewer, commoner words is cheaper; text no word covers costs most.
constexpr int kWordCost = 1000;
constexpr int kParticleCost = 750;
constexpr int kPhrasePenalty = 1500;      // 今日は, 雨が降る: set phrases lose to their words
constexpr int kKanaOfKanjiPenalty = 400;  // すね for 脛: a kanji word spelled in kana is rarely meant
constexpr int kLoneKanaPenalty = 500;     // a single kana that is no particle
constexpr int kCommonBonus = 200;
constexpr int kRareKanaPenalty = 400;    // はいい: an uncommon word in kana is rarely the reading meant
constexpr int kKanjiOfKanaPenalty = 1000; // 本の for ほんの: a kana word in kanji joining morphemes is rarely meant
constexpr int kStepCost = 30;             // per inflection step
constexpr int kUnknownCost = 4000;
constexpr int kUnknownKanaCost = 1500;    // per further hiragana: unknown kana is rarely one word
constexpr std::size_t kMaxEnding = 12;    // kana after a stem an inflected form may have
constexpr std::size_t kMaxUnknownRun = 24;

struct Edge {
    std::size_t to = 0;
    int cost = 0;
    std::uint32_t id = 0;
    bool hasId = false;
    bool known = false;
    bool skip = false;   // white space: no token
    std::string dictionaryForm;
    std::vector<std::string> reasons;
};

class Lattice {
public:
    // `cuts`, when given, holds one flag per position: words may only begin and end where it
    // is set (the analyser's morpheme bounds), so no word cuts a morpheme in two.
    Lattice(std::string_view text, const WordIndex* index, Search::DictSearch* search, bool forbidWhole,
            std::vector<bool> cuts = {})
        : m_text(text), m_index(index), m_search(search), m_forbidWhole(forbidWhole), m_cuts(std::move(cuts)) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            m_offsets.push_back(pos);
            bool bad = false;
            std::size_t next = pos + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
            m_cps.push_back(UnicodeConvert::detail::utf8ToUtf32(text.substr(pos, next - pos), false, &bad).front());
            pos = next;
        }
        m_offsets.push_back(text.size());
        if (m_cuts.size() != m_cps.size() + 1) {
            m_cuts.clear();
        } else {
            // White space stands apart whatever the analyser made of it.
            for (std::size_t i = 0; i < m_cps.size(); ++i)
                if (scriptOf(m_cps[i]) == Script::Space) m_cuts[i] = m_cuts[i + 1] = true;
        }
    }

    bool constrained() const { return !m_cuts.empty(); }

    std::vector<Tokenizer::Token> solve() {
        const std::size_t n = m_cps.size();
        std::vector<int> best(n + 1, INT_MAX);
        std::vector<std::pair<std::size_t, Edge>> back(n + 1);
        best[0] = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (best[i] == INT_MAX) continue;
            for (Edge& e : edgesFrom(i)) {
                if (m_forbidWhole && i == 0 && e.to == n && n > 0) continue;
                const int total = best[i] + e.cost;
                if (total < best[e.to]) {
                    best[e.to] = total;
                    back[e.to] = {i, std::move(e)};
                }
            }
        }
        std::vector<Tokenizer::Token> tokens;
        if (n == 0 || best[n] == INT_MAX) return tokens;
        for (std::size_t at = n; at > 0;) {
            const auto& [from, e] = back[at];
            if (!e.skip) {
                Tokenizer::Token t;
                t.text = std::string(slice(from, at));
                t.begin = from;
                t.end = at;
                t.known = e.known;
                t.hasId = e.hasId;
                t.id = e.id;
                t.dictionaryForm = e.known ? (e.dictionaryForm.empty() ? t.text : e.dictionaryForm) : std::string();
                t.reasons = e.reasons;
                tokens.push_back(std::move(t));
            }
            at = from;
        }
        std::reverse(tokens.begin(), tokens.end());
        for (Tokenizer::Token& t : tokens)
            if (t.hasId && t.dictionaryForm == t.text) t.id = bestEntry(t.text, t.id);
        return tokens;
    }

private:
    std::string_view slice(std::size_t from, std::size_t to) const {
        return m_text.substr(m_offsets[from], m_offsets[to] - m_offsets[from]);
    }

    bool isKana(std::size_t i) const { return KanaProc::isJKana(m_cps[i]); }
    bool cutAt(std::size_t i) const { return m_cuts.empty() || m_cuts[i]; }

    // Among several entries of one written word, the one the dictionary ranks first.
    std::uint32_t bestEntry(const std::string& surface, std::uint32_t fallback) const {
        if (!m_index) return fallback;
        const auto ids = m_index->ids(surface);
        if (ids.size() < 2) return fallback;
        std::uint32_t best = fallback;
        if (m_search && m_search->JMDICT) {
            std::uint32_t bestScore = 0;
            for (std::uint32_t id : ids) {
                const std::uint32_t score = priority(id, surface);
                if (score > bestScore) {
                    bestScore = score;
                    best = id;
                }
            }
            return best;
        }
        for (std::uint32_t id : ids)
            if (m_index->marks(id).common && !m_index->marks(best).common) best = id;
        return best;
    }

    // The one-kana particles of everyday text; other one-kana glue (う, ぬ) rarely stands alone.
    static bool isCoreParticle(char32_t c) {
        static const std::u32string kCore = U"はがをにでともへやかねよなわぞさ";
        return kCore.find(c) != std::u32string::npos;
    }

    // The dictionary's priority of an entry for a surface, remembered: the same words come
    // back line after line, and asking costs a query each time.
    std::uint32_t priority(std::uint32_t id, const std::string& surface) const {
        static std::mutex mutex;
        static std::map<std::tuple<std::string, std::uint32_t, std::string>, std::uint32_t> cache;
        const auto key = std::make_tuple(m_search->databasePath(), id, surface);
        {
            std::lock_guard lock(mutex);
            if (auto it = cache.find(key); it != cache.end()) return it->second;
        }
        const std::uint32_t score = m_search->JMDICT->priority_score_by_id(id, surface);
        std::lock_guard lock(mutex);
        if (cache.size() > 200000) cache.clear();
        cache.emplace(key, score);
        return score;
    }

    // Whether a word from `from` to `to` spans more than one of the analyser's morphemes.
    bool joinsMorphemes(std::size_t from, std::size_t to) const {
        if (m_cuts.empty()) return false;
        for (std::size_t k = from + 1; k < to; ++k)
            if (m_cuts[k]) return true;
        return false;
    }

    int wordCost(const std::vector<std::uint32_t>& ids, std::size_t chars, bool kanaOnly, char32_t first, bool joins) const {
        int cost = INT_MAX;
        for (std::uint32_t id : ids) {
            const EntryMarks m = m_index->marks(id);
            int c = m.particle ? kParticleCost : kWordCost;
            if (joins && !kanaOnly && m.usuallyKana) c += kKanjiOfKanaPenalty;
            if (m.phrase) c += kPhrasePenalty;
            if (chars == 1 && kanaOnly && !(m.particle && isCoreParticle(first))) c += kLoneKanaPenalty;
            if (kanaOnly && m.hasKanji && !m.usuallyKana && !m.particle) c += kKanaOfKanjiPenalty;
            if (kanaOnly && !m.common && !m.particle && !m.usuallyKana) c += kRareKanaPenalty;
            if (m.common) c -= kCommonBonus;
            cost = std::min(cost, c);
        }
        return cost;
    }

    std::vector<Edge> edgesFrom(std::size_t i) {
        std::vector<Edge> edges;
        const std::size_t n = m_cps.size();
        const Script script = scriptOf(m_cps[i]);
        if (script == Script::Space) {
            edges.push_back(Edge{i + 1, 0, 0, false, false, true, {}, {}});
            return edges;
        }
        if (script == Script::Punctuation) {
            // One mark a word, or the analyser's run of them (……, ～～, ・ inside a name).
            std::size_t next = i + 1;
            while (next < n && !cutAt(next)) ++next;
            edges.push_back(Edge{next, 0, 0, false, false, false, {}, {}});
            return edges;
        }
        if (!cutAt(i)) return edges;
        if (m_index) {
            // Dictionary words as written, longest first so that equal costs keep the longer;
            // the search stops at the first length no form starts with.
            const std::size_t maxLen = std::min(m_index->maxFormChars(), n - i);
            std::vector<Edge> words;
            for (std::size_t len = 1; len <= maxLen; ++len) {
                const std::string_view form = slice(i, i + len);
                if (!m_index->hasPrefix(form)) break;
                if (!cutAt(i + len)) continue;
                const auto ids = m_index->ids(form);
                if (ids.empty()) continue;
                bool kanaOnly = true;
                for (std::size_t k = i; k < i + len; ++k) kanaOnly = kanaOnly && isKana(k);
                Edge e{i + len, wordCost(ids, len, kanaOnly, m_cps[i], joinsMorphemes(i, i + len)), ids.front(), true,
                       true, false, {}, {}};
                for (std::uint32_t id : ids)
                    if (m_index->marks(id).common && !m_index->marks(e.id).common) e.id = id;
                words.push_back(std::move(e));
            }
            std::move(words.rbegin(), words.rend(), std::back_inserter(edges));
            stemEdges(i, edges);
            inflectedEdges(i, edges);
        }
        // Text no word covers, grouped by script: any stretch of one run may be unknown, so a
        // known word later in the run still gets its place (毎日 unknown, then 日本語).
        std::size_t runEnd = i + 1;
        while (runEnd < n && runEnd - i < kMaxUnknownRun && scriptOf(m_cps[runEnd]) == script) ++runEnd;
        for (std::size_t end = runEnd; end > i; --end) {
            if (!cutAt(end)) continue;
            const int extra = script == Script::Hiragana ? kUnknownKanaCost * static_cast<int>(end - i - 1) : 0;
            edges.push_back(Edge{end, kUnknownCost + extra, 0, false, false, false, {}, {}});
        }
        // A morpheme of mixed scripts (or longer than a run may be) still stands as one
        // unknown word.
        std::size_t next = i + 1;
        while (next < n && !cutAt(next)) ++next;
        if (next > runEnd) edges.push_back(Edge{next, kUnknownCost * 2, 0, false, false, false, {}, {}});
        return edges;
    }

    // The bare stem of an ichidan verb (食べ in 食べに行く), which no suffix rule can undo.
    void stemEdges(std::size_t i, std::vector<Edge>& edges) {
        const std::size_t maxLen = std::min(m_index->maxFormChars(), m_cps.size() - i);
        for (std::size_t len = 2; len <= maxLen; ++len) {
            if (!isKana(i + len - 1) || !cutAt(i + len)) continue;
            const std::string form = std::string(slice(i, i + len)) + "る";
            const std::uint32_t id = m_index->entryOfClass(form, Grammar::kIchidan);
            if (!id) continue;
            const int cost = kWordCost + kStepCost - (m_index->marks(id).common ? kCommonBonus : 0);
            edges.push_back(Edge{i + len, cost, id, true, true, false, form, {"masu stem"}});
        }
    }

    void inflectedEdges(std::size_t i, std::vector<Edge>& edges) {
        const std::size_t n = m_cps.size();
        std::vector<bool> tried(kMaxEnding + m_index->maxStemChars() + 2, false);
        const std::size_t maxStem = std::min(m_index->maxStemChars(), n - i);
        for (std::size_t stem = 1; stem <= maxStem; ++stem) {
            if (!m_index->hasStem(slice(i, i + stem))) continue;
            for (std::size_t j = i + stem + 1; j <= std::min(n, i + stem + kMaxEnding); ++j) {
                if (!isKana(j - 1)) break;
                if (tried[j - i] || !cutAt(j)) continue;
                tried[j - i] = true;
                const std::string surface(slice(i, j));
                for (const Grammar::Deinflection& d : Grammar::deinflect(surface)) {
                    const std::uint32_t id = m_index->entryOfClass(d.form, d.wordClass);
                    if (!id) continue;
                    const EntryMarks m = m_index->marks(id);
                    const int cost = kWordCost + kStepCost * static_cast<int>(d.reasons.size()) -
                                     (m.common ? kCommonBonus : 0) + (m.phrase ? kPhrasePenalty : 0);
                    edges.push_back(Edge{j, cost, id, true, true, false, d.form, d.reasons});
                    break;
                }
            }
        }
    }

    std::string_view m_text;
    const WordIndex* m_index;
    Search::DictSearch* m_search;
    bool m_forbidWhole;
    std::vector<bool> m_cuts;
    std::vector<std::size_t> m_offsets;
    std::u32string m_cps;
};

} // namespace

std::vector<Tokenizer::Token> words(std::string_view text, const WordIndex& index, Search::DictSearch* search) {
    static Velto::Metrics::Site site{"Segmenter::words"};
    Velto::Metrics::ScopedTimer timer(site);
    Lattice constrained(text, &index, search, false, MorphemeBounds::boundaries(text));
    auto tokens = constrained.solve();
    if (!tokens.empty() || !constrained.constrained()) return tokens;
    return Lattice(text, &index, search, false).solve();
}

std::vector<Tokenizer::Token> parts(std::string_view text, const WordIndex& index, Search::DictSearch* search) {
    if (UnicodeConvert::detail::codePointCount(text) < 2) return {};
    return Lattice(text, &index, search, true).solve();
}

std::vector<Tokenizer::Token> words(std::string_view text, Search::DictSearch& search) {
    const auto index = WordIndex::of(search);
    if (!index) return Lattice(text, nullptr, nullptr, false).solve();
    return words(text, *index, &search);
}

std::vector<Tokenizer::Token> parts(std::string_view text, Search::DictSearch& search) {
    const auto index = WordIndex::of(search);
    if (!index) return {};
    return parts(text, *index, &search);
}

} // namespace Segmenter
