#include "velto_core/text/segmenter.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "velto_core/grammar/deinflector.h"
#include "velto_core/grammar/word_class.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/counter_reading.h"
#include "velto_core/text/entry_choice.h"
#include "velto_core/text/entry_kind.h"
#include "velto_core/text/kana_proc.h"
#include "velto_core/text/morpheme_bounds.h"
#include "velto_core/text/reading_context.h"
#include "velto_core/text/sense_context.h"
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
constexpr std::uint32_t kNounKinds = EntryKind::kNoun | EntryKind::kPronoun;

// What the dictionary says of its entries, remembered per database: the same words come back
// line after line, and asking costs a query each time.
struct EntryFacts {
    std::unordered_map<std::uint32_t, std::vector<std::string>> readings;
    std::unordered_map<std::string, std::uint32_t> priorities;   // by surface, NUL, entry id
    std::unordered_map<std::string, std::string> senses;         // by the glosses asked for, NUL, entry id
};
constexpr std::size_t kMaxFacts = 200000;
std::mutex g_factsMutex;
std::map<std::string, EntryFacts> g_facts;   // by database file

struct Edge {
    std::size_t to = 0;
    int cost = 0;
    std::uint32_t id = 0;
    bool hasId = false;
    bool known = false;
    bool skip = false;   // white space: no token
    std::string dictionaryForm;
    std::vector<std::string> reasons;
    std::uint32_t wordClass = 0;   // the class of the dictionary form an inflected word was traced to
    bool counted = false;          // a number and its counter
    bool nounPlace = false;        // a noun written in kana where its neighbours ask for one
};

class Lattice {
public:
    // `morphemes`, when given, are the analyser's: words may only begin and end at their
    // bounds, so no word cuts a morpheme in two, and what it read there picks the entries.
    Lattice(std::string_view text, const WordIndex* index, Search::DictSearch* search, bool forbidWhole,
            std::vector<MorphemeBounds::Morpheme> morphemes = {})
        : m_text(text), m_index(index), m_search(search), m_forbidWhole(forbidWhole), m_morphemes(std::move(morphemes)) {
        if (m_search) m_databasePath = m_search->databasePath();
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
        if (m_morphemes.empty()) return;
        m_cuts = MorphemeBounds::boundariesOf(m_morphemes, m_cps.size());
        m_morphemeAt.assign(m_cps.size() + 1, -1);
        for (std::size_t k = 0; k < m_morphemes.size(); ++k)
            if (m_morphemes[k].begin < m_cps.size() && m_morphemeAt[m_morphemes[k].begin] < 0)
                m_morphemeAt[m_morphemes[k].begin] = static_cast<int>(k);
        // White space stands apart whatever the analyser made of it.
        for (std::size_t i = 0; i < m_cps.size(); ++i)
            if (scriptOf(m_cps[i]) == Script::Space) m_cuts[i] = m_cuts[i + 1] = true;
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
                if (t.hasId) settle(t, e.wordClass, e.counted, e.nounPlace);
                tokens.push_back(std::move(t));
            }
            at = from;
        }
        std::reverse(tokens.begin(), tokens.end());
        return tokens;
    }

private:
    std::string_view slice(std::size_t from, std::size_t to) const {
        return m_text.substr(m_offsets[from], m_offsets[to] - m_offsets[from]);
    }

    bool isKana(std::size_t i) const { return KanaProc::isJKana(m_cps[i]); }
    bool cutAt(std::size_t i) const { return m_cuts.empty() || m_cuts[i]; }

    // The analyser's morphemes exactly covering [from, to); empty when the span is not made of
    // whole morphemes (or there is no analyser).
    std::vector<const MorphemeBounds::Morpheme*> morphemesOf(std::size_t from, std::size_t to) const {
        std::vector<const MorphemeBounds::Morpheme*> out;
        if (m_morphemeAt.empty() || m_morphemeAt[from] < 0) return out;
        for (std::size_t k = static_cast<std::size_t>(m_morphemeAt[from]); k < m_morphemes.size(); ++k) {
            const MorphemeBounds::Morpheme& m = m_morphemes[k];
            if (m.end > to) return {};
            out.push_back(&m);
            if (m.end == to) return out;
        }
        return {};
    }

    // What the analyser read over a span: its part of speech when it is one morpheme, and
    // its reading.
    EntryChoice::Evidence evidenceOf(std::size_t from, std::size_t to) const {
        EntryChoice::Evidence evidence;
        const auto found = morphemesOf(from, to);
        if (found.size() == 1) evidence.kinds = EntryKind::ofAnalyserPos(found.front()->pos, found.front()->subPos);
        for (const MorphemeBounds::Morpheme* m : found) {
            if (m->reading.empty()) return EntryChoice::Evidence{evidence.kinds, {}};
            evidence.reading += m->reading;
        }
        return evidence;
    }

    // The readings of an entry in the dictionary's order, remembered like its priority.
    std::vector<std::string> readingsOf(std::uint32_t id) const {
        if (!m_search || !m_search->JMDICT) {
            std::vector<std::string> kana;
            for (std::string& form : m_index->formsOf(id))
                if (isKanaText(form)) kana.push_back(std::move(form));
            return kana;
        }
        {
            std::lock_guard lock(g_factsMutex);
            auto& known = g_facts[m_databasePath].readings;
            if (auto it = known.find(id); it != known.end()) return it->second;
        }
        std::vector<std::string> readings = m_search->JMDICT->reading_by_id(id);
        std::lock_guard lock(g_factsMutex);
        auto& known = g_facts[m_databasePath].readings;
        if (known.size() > kMaxFacts) known.clear();
        known.emplace(id, readings);
        return readings;
    }

    static bool isKanaText(std::string_view text) {
        bool bad = false;
        for (char32_t c : UnicodeConvert::detail::utf8ToUtf32(text, false, &bad))
            if (!KanaProc::isJKana(c) && c != U'ー') return false;
        return !text.empty();
    }

    // The entries a dictionary form of the class is listed as (a suru verb through its noun).
    std::vector<std::uint32_t> entriesOfClass(const std::string& form, std::uint32_t wordClass) const {
        std::vector<std::uint32_t> out;
        for (std::uint32_t id : m_index->ids(form))
            if (m_index->marks(id).wordClass & wordClass) out.push_back(id);
        if (out.empty() && (wordClass & Grammar::kSuru) && form.size() > 6 &&
            std::string_view(form).substr(form.size() - 6) == "する")
            for (std::uint32_t id : m_index->ids(std::string_view(form).substr(0, form.size() - 6)))
                if (m_index->marks(id).suruNoun) out.push_back(id);
        return out;
    }

    // The morphemes [first, last) exactly covering [from, to); false when the span is not made
    // of whole morphemes.
    bool morphemeSpan(std::size_t from, std::size_t to, std::size_t& first, std::size_t& last) const {
        if (m_morphemeAt.empty() || m_morphemeAt[from] < 0) return false;
        first = static_cast<std::size_t>(m_morphemeAt[from]);
        for (std::size_t k = first; k < m_morphemes.size() && m_morphemes[k].end <= to; ++k)
            if (m_morphemes[k].end == to) {
                last = k + 1;
                return true;
            }
        return false;
    }

    // The reading the place of a word as written asks for (ReadingContext); empty for none.
    std::string preferredAt(std::size_t from, std::size_t to, std::string_view writing) const {
        std::size_t first = 0, last = 0;
        if (!morphemeSpan(from, to, first, last)) return {};
        return ReadingContext::preferred(ReadingContext::Sentence{m_morphemes, m_cps}, first, last, writing);
    }

    std::vector<EntryChoice::Candidate> candidatesOf(const std::vector<std::uint32_t>& ids, const std::string& surface) const {
        std::vector<EntryChoice::Candidate> candidates;
        const bool kanaForm = isKanaText(surface);
        for (std::uint32_t id : ids) {
            const EntryMarks m = m_index->marks(id);
            const std::uint32_t score = m_search && m_search->JMDICT ? priority(id, surface) : (m.common ? 1u : 0u);
            candidates.push_back({id, m.kinds, readingsOf(id), score, m.common, kanaForm && (!m.hasKanji || m.usuallyKana)});
        }
        return candidates;
    }

    // Picks the token's entry among those its dictionary form has, from what the analyser
    // read there and what the word's place asks for, and the reading it is read with.
    void settle(Tokenizer::Token& t, std::uint32_t wordClass, bool counted, bool nounPlace) const {
        if (!m_index) return;
        EntryChoice::Evidence evidence = evidenceOf(t.begin, t.end);
        if (nounPlace) {
            evidence.kinds = kNounKinds;
            evidence.spelledOut = true;
        }
        if (!wordClass) evidence.preferred = preferredAt(t.begin, t.end, t.text);
        if (counted && !m_index->contains(t.dictionaryForm)) return settleCounted(t, evidence);
        if (t.dictionaryForm != t.text) t.textReading = KanaProc::toHiragana(evidence.reading);
        const std::string_view wanted = wantedSenseAt(t);
        const std::vector<std::uint32_t> ids =
            wordClass ? entriesOfClass(t.dictionaryForm, wordClass) : m_index->ids(t.dictionaryForm);
        if (wordClass) evidence.kinds = EntryKind::kVerb | EntryKind::kAdjectiveI | EntryKind::kAuxiliary;
        if (ids.size() == 1) {   // nothing to choose: only the reading
            t.id = ids.front();
            t.reading = EntryChoice::reading(readingsOf(t.id), t.dictionaryForm, evidence);
        } else {
            if (wordClass) evidence.confirmed = confirmedByPhrase(t, ids);
            if (!wanted.empty())
                for (std::uint32_t id : ids)
                    if (!senseOf(id, wanted).empty()) evidence.senseFits.push_back(id);
            const std::vector<EntryChoice::Candidate> candidates = candidatesOf(ids, t.dictionaryForm);
            if (const std::uint32_t chosen = EntryChoice::best(candidates, evidence)) t.id = chosen;
            for (const EntryChoice::Candidate& c : candidates)
                if (c.id == t.id) t.reading = EntryChoice::reading(c.readings, t.dictionaryForm, evidence);
        }
        if (!wanted.empty()) t.sense = senseOf(t.id, wanted);
    }

    // The glosses naming the sense the word's place asks for (SenseContext); empty for none, or
    // without the dictionary to look the senses up in.
    std::string_view wantedSenseAt(const Tokenizer::Token& t) const {
        std::size_t first = 0, last = 0;
        if (!m_search || !m_search->JMDICT || !morphemeSpan(t.begin, t.end, first, last)) return {};
        return SenseContext::wanted(ReadingContext::Sentence{m_morphemes, m_cps}, first, last, t.text);
    }

    // The first gloss of the entry's sense that `wanted` names, remembered like its readings;
    // empty when the entry has no such sense.
    std::string senseOf(std::uint32_t id, std::string_view wanted) const {
        std::string key(wanted);
        key += '\0';
        key += std::to_string(id);
        {
            std::lock_guard lock(g_factsMutex);
            auto& known = g_facts[m_databasePath].senses;
            if (auto it = known.find(key); it != known.end()) return it->second;
        }
        std::string sense = SenseContext::senseNamed(m_search->JMDICT->senses_by_id(id), wanted);
        std::lock_guard lock(g_factsMutex);
        auto& known = g_facts[m_databasePath].senses;
        if (known.size() > kMaxFacts) known.clear();
        known.emplace(std::move(key), sense);
        return sense;
    }

    // Of the entries of a verb written in kana, those a set phrase it ends with a noun and a
    // particle before it names in kanji: 見当がつかぬ is 付く, as the dictionary's 見当が付く
    // writes it, not 点く.
    std::vector<std::uint32_t> confirmedByPhrase(const Tokenizer::Token& t, const std::vector<std::uint32_t>& ids) const {
        std::vector<std::uint32_t> out;
        if (m_morphemeAt.empty() || m_morphemeAt[t.begin] < 2 || !isKanaText(t.dictionaryForm)) return out;
        const auto k = static_cast<std::size_t>(m_morphemeAt[t.begin]);
        const MorphemeBounds::Morpheme& particle = m_morphemes[k - 1];
        const MorphemeBounds::Morpheme& noun = m_morphemes[k - 2];
        if (particle.pos != "助詞" || noun.pos != "名詞" || particle.end != t.begin || noun.end != particle.begin) return out;
        const std::string phrase = std::string(slice(noun.begin, particle.end)) + t.dictionaryForm;
        // The phrase's writings, through its reading (a kana and a kanji writing may be two entries).
        std::vector<std::string> writings;
        for (std::uint32_t id : m_index->ids(phrase))
            for (const std::string& form : m_index->formsOf(id)) {
                if (!isKanaText(form)) continue;
                for (std::uint32_t twin : m_index->ids(form))
                    for (std::string& w : m_index->formsOf(twin)) writings.push_back(std::move(w));
            }
        for (std::uint32_t id : ids)
            for (const std::string& form : m_index->formsOf(id)) {
                if (isKanaText(form)) continue;
                for (const std::string& w : writings)
                    if (w.size() > form.size() && w.compare(w.size() - form.size(), form.size(), form) == 0) {
                        out.push_back(id);
                        break;
                    }
            }
        return out;
    }

    // A number and its counter the dictionary does not list whole (五本, ３階): read as the
    // counter table reads them, standing for the counter's entry (what it counts).
    void settleCounted(Tokenizer::Token& t, const EntryChoice::Evidence& whole) const {
        t.reading = whole.preferred.empty() ? KanaProc::toHiragana(whole.reading) : whole.preferred;
        std::size_t first = 0, last = 0;
        t.hasId = false;
        if (!morphemeSpan(t.begin, t.end, first, last)) return;
        const MorphemeBounds::Morpheme& counter = m_morphemes[last - 1];
        const std::string written(slice(counter.begin, counter.end));
        const std::vector<std::uint32_t> ids = m_index->ids(written);
        if (ids.empty()) return;
        EntryChoice::Evidence evidence{EntryKind::kSuffix, counter.reading, CounterReading::counterReading(written)};
        const std::uint32_t chosen = EntryChoice::best(candidatesOf(ids, written), evidence);
        t.id = chosen ? chosen : ids.front();
        t.hasId = true;
    }

    // The one-kana particles of everyday text; other one-kana glue (う, ぬ) rarely stands alone.
    static bool isCoreParticle(char32_t c) {
        static const std::u32string kCore = U"はがをにでともへやかねよなわぞさ";
        return kCore.find(c) != std::u32string::npos;
    }

    // The dictionary's priority of an entry for a surface, remembered: the same words come
    // back line after line, and asking costs a query each time.
    std::uint32_t priority(std::uint32_t id, const std::string& surface) const {
        std::string key = surface;
        key.push_back('\0');
        key += std::to_string(id);
        {
            std::lock_guard lock(g_factsMutex);
            auto& known = g_facts[m_databasePath].priorities;
            if (auto it = known.find(key); it != known.end()) return it->second;
        }
        const std::uint32_t score = m_search->JMDICT->priority_score_by_id(id, surface);
        std::lock_guard lock(g_factsMutex);
        auto& known = g_facts[m_databasePath].priorities;
        if (known.size() > kMaxFacts) known.clear();
        known.emplace(std::move(key), score);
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
            // いい|ん, not 委員; し|たん, not 紫檀: a kanji word spelled in kana over several of the
            // analyser's morphemes is rarely meant.
            if (joins && kanaOnly && m.hasKanji && !m.usuallyKana) c += kKanjiOfKanaPenalty;
            // A set phrase loses to its words, unless the analyser reads it as one word (言える).
            if (m.phrase && (joins || !constrained())) c += kPhrasePenalty;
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
            std::vector<std::size_t> nounEnds;
            for (std::size_t len = 1; len <= maxLen; ++len) {
                const std::string_view form = slice(i, i + len);
                if (!m_index->hasPrefix(form)) break;
                if (!cutAt(i + len)) continue;
                const auto ids = m_index->ids(form);
                if (ids.empty()) continue;
                bool kanaOnly = true;
                for (std::size_t k = i; k < i + len; ++k) kanaOnly = kanaOnly && isKana(k);
                // A noun in kana where its neighbours ask for one stands whatever the analyser
                // made of its kana (うみ|へ is no stem of 産む, にっき no に|っ|き).
                const bool noun = kanaOnly && nounPlaceAt(i, i + len, ids);
                if (!noun && !joinAllowed(i, i + len, ids)) continue;
                // The entry itself is picked once the path is known (settle).
                Edge e{i + len,
                       wordCost(ids, len, kanaOnly, m_cps[i], !noun && joinsMorphemes(i, i + len)) +
                           (noun ? 0 : evidencePenalty(i, i + len, ids)),
                       ids.front(), true, true, false, {}, {}};
                e.nounPlace = noun;
                if (noun) nounEnds.push_back(i + len);
                words.push_back(std::move(e));
            }
            std::move(words.rbegin(), words.rend(), std::back_inserter(edges));
            countedEdges(i, edges);
            stemEdges(i, edges);
            inflectedEdges(i, edges);
            analysedFormEdges(i, edges);
            // A verb's stem or form over the same kana loses to that noun: a stem never stands
            // before a case particle, nor a verb form after の or an adjective.
            for (Edge& e : edges)
                if (e.wordClass && std::find(nounEnds.begin(), nounEnds.end(), e.to) != nounEnds.end())
                    e.cost += kPhrasePenalty;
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

    // A verb or adjective the analyser reads in a form that stands apart from what follows it
    // (し of しに行く, 楽し of 楽しそう, 行か of 行かなくっちゃ): its own base form, when the
    // dictionary lists that as a verb or adjective.
    void analysedFormEdges(std::size_t i, std::vector<Edge>& edges) {
        if (m_morphemeAt.empty() || m_morphemeAt[i] < 0) return;
        const MorphemeBounds::Morpheme& m = m_morphemes[static_cast<std::size_t>(m_morphemeAt[i])];
        if ((m.pos != "動詞" && m.pos != "形容詞") || m.baseForm.empty() || m.end <= i) return;
        if (slice(m.begin, m.end) == m.baseForm) return;   // as written: a dictionary word
        const std::uint32_t kinds = m.pos == "動詞" ? EntryKind::kVerb : EntryKind::kAdjectiveI;
        for (std::uint32_t id : m_index->ids(m.baseForm)) {
            const EntryMarks marks = m_index->marks(id);
            if (!(marks.kinds & kinds) || !marks.wordClass) continue;
            const int cost = kWordCost + kStepCost - (marks.common ? kCommonBonus : 0);
            edges.push_back(Edge{m.end, cost, id, true, true, false, m.baseForm, {"stem"}, marks.wordClass});
            return;
        }
    }

    // A number and its counter as one word (一人, 五本, ３階), whether or not the dictionary
    // lists them whole.
    void countedEdges(std::size_t i, std::vector<Edge>& edges) {
        if (m_morphemeAt.empty() || m_morphemeAt[i] < 0) return;
        const auto first = static_cast<std::size_t>(m_morphemeAt[i]);
        const std::size_t end = ReadingContext::countedEnd(ReadingContext::Sentence{m_morphemes, m_cps}, first);
        if (end == first) return;
        const std::size_t to = m_morphemes[end - 1].end;
        const std::string_view written = slice(i, to);
        // Listed or not, the pair is one word: a listed 一杯 marked usually-kana would lose to 一|杯.
        Edge e{to, kWordCost - kCommonBonus, 0, true, true, false, std::string(written), {}};
        e.counted = true;
        edges.push_back(std::move(e));
    }

    // The bare stem of an ichidan verb (食べ in 食べに行く), which no suffix rule can undo.
    void stemEdges(std::size_t i, std::vector<Edge>& edges) {
        const std::size_t maxLen = std::min(m_index->maxFormChars(), m_cps.size() - i);
        for (std::size_t len = 1; len <= maxLen; ++len) {
            if (!cutAt(i + len)) continue;
            const std::string form = std::string(slice(i, i + len)) + "る";
            if (constrained()) {
                // Only where the analyser reads that verb's stem (見 of 見に行く, い of ています).
                const auto found = morphemesOf(i, i + len);
                if (found.size() != 1 || found.front()->pos != "動詞" || found.front()->baseForm != form) continue;
            } else if (len < 2 || !isKana(i + len - 1)) {
                continue;
            }
            const std::uint32_t id = m_index->entryOfClass(form, Grammar::kIchidan);
            if (!id) continue;
            const int cost = kWordCost + kStepCost - (m_index->marks(id).common ? kCommonBonus : 0);
            edges.push_back(Edge{i + len, cost, id, true, true, false, form, {"masu stem"}, Grammar::kIchidan});
        }
    }

    void inflectedEdges(std::size_t i, std::vector<Edge>& edges) {
        const std::size_t n = m_cps.size();
        std::vector<bool> tried(kMaxEnding + m_index->maxStemChars() + 2, false);
        const std::size_t maxStem = std::min(m_index->maxStemChars(), n - i);
        for (std::size_t stem = 1; stem <= maxStem; ++stem) {
            if (!m_index->hasStem(slice(i, i + stem))) continue;
            for (std::size_t j = i + stem + 1; j <= std::min(n, i + stem + kMaxEnding); ++j) {
                // Endings are kana; with the analyser's chain they may hold a helping verb
                // in kanji (買い過ぎた).
                if (!isKana(j - 1)) {
                    if (constrained()) continue;
                    break;
                }
                if (tried[j - i] || !cutAt(j)) continue;
                tried[j - i] = true;
                const std::string surface(slice(i, j));
                std::string expected;
                if (!inflectionAllowed(i, j, surface, expected)) continue;
                if (auto edge = bestInflection(surface, expected, j, auxiliaryAt(i))) edges.push_back(std::move(*edge));
            }
        }
    }

    // Whether the span may be an inflected word: the analyser reads it as a verb, adjective
    // or copula with its own chain of auxiliaries (`expected` is then its dictionary form);
    // without the analyser, a form no entry lists as it stands.
    bool inflectionAllowed(std::size_t from, std::size_t to, const std::string& surface, std::string& expected) const {
        if (!constrained()) return !m_index->contains(surface);
        const auto found = morphemesOf(from, to);
        if (found.empty()) return false;
        const MorphemeBounds::Morpheme& head = *found.front();
        std::size_t rest = 1;
        if (head.pos == "動詞" || head.pos == "形容詞" || head.pos == "助動詞") {
            expected = head.baseForm;
        } else if (head.pos == "名詞" && head.subPos == "サ変接続" && found.size() > 1 && found[1]->baseForm == "する") {
            expected = std::string(slice(head.begin, head.end)) + "する";   // 勉強して
            rest = 2;
        } else {
            return false;   // これ is no form of こる, とき none of とく
        }
        for (std::size_t k = rest; k < found.size(); ++k)
            if (!inChain(*found[k])) return false;
        return true;
    }

    // A morpheme that may follow a verb or adjective within its own word: auxiliaries, the
    // helping verbs and adjectives (いる, しまう, すぎる, にくい), the joining particles (て, ば, たり).
    static bool inChain(const MorphemeBounds::Morpheme& m) {
        if (m.pos == "助動詞" || m.pos == "動詞" || m.pos == "形容詞") return true;
        if (m.pos == "助詞") return m.subPos == "接続助詞" || m.subPos == "並立助詞";
        return m.pos == "名詞" && m.subPos == "特殊";   // the そう of 降りそう
    }

    // Of the dictionary forms that explain an inflected text, the one the analyser confirms,
    // then a common one, then the one with fewer steps (なる before なう, する before しむ).
    // An auxiliary the analyser reads (ました after わかり) is only ever an auxiliary's entry (ます,
    // which the dictionary lists without a class), never a verb that sounds the same (増す).
    std::optional<Edge> bestInflection(const std::string& surface, const std::string& expected, std::size_t to,
                                       bool auxiliary) const {
        std::optional<Edge> best;
        std::tuple<bool, bool, int> bestKey{};
        for (const Grammar::Deinflection& d : Grammar::deinflect(surface)) {
            // The list gives the forms the dictionary confirms first; the rest name no entry.
            if (!d.validated && best) break;
            std::vector<std::uint32_t> ids = auxiliary ? m_index->ids(d.form) : entriesOfClass(d.form, d.wordClass);
            if (auxiliary)
                ids.erase(std::remove_if(ids.begin(), ids.end(),
                                         [&](std::uint32_t id) { return !(m_index->marks(id).kinds & EntryKind::kAuxiliary); }),
                          ids.end());
            if (ids.empty()) continue;
            bool common = false, phrase = true;
            for (std::uint32_t id : ids) {
                common = common || m_index->marks(id).common;
                // A verb with a sense of an interjection (分かる: "I know!") is still a verb.
                phrase = phrase && (m_index->marks(id).kinds & EntryKind::kExpression);
            }
            const std::tuple<bool, bool, int> key{!expected.empty() && d.form == expected, common,
                                                  -static_cast<int>(d.reasons.size())};
            if (best && key <= bestKey) continue;
            // A form the analyser traces to another dictionary form is rarely meant (よい is no
            // form of よう).
            const bool disputed = !expected.empty() && d.form != expected;
            const int cost = kWordCost + kStepCost * static_cast<int>(d.reasons.size()) - (common ? kCommonBonus : 0) +
                             (phrase ? kPhrasePenalty : 0) + (disputed ? kPhrasePenalty : 0);
            best = Edge{to, cost, ids.front(), true, true, false, d.form, d.reasons, d.wordClass};
            bestKey = key;
        }
        return best;
    }

    // What the analyser holds against a dictionary word as written: a form of a verb or
    // adjective other than its dictionary form (早く is 早い here, 買い is 買う), or a word
    // and the particle after it (ここ|に, not ここに "hereupon").
    int evidencePenalty(std::size_t from, std::size_t to, const std::vector<std::uint32_t>& ids) const {
        const auto found = morphemesOf(from, to);
        if (found.empty()) return 0;
        const MorphemeBounds::Morpheme& head = *found.front();
        if (found.size() == 1 && (head.pos == "動詞" || head.pos == "形容詞") &&
            slice(head.begin, head.end) != head.baseForm)
            return listedRequest(head, ids) ? 0 : kPhrasePenalty;
        const MorphemeBounds::Morpheme& last = *found.back();
        if (found.size() > 1 && head.pos != "助詞" && last.pos == "助詞" && last.subPos != "接続助詞")
            return kPhrasePenalty;
        return 0;
    }

    // An imperative standing alone that the dictionary lists as a common expression of its
    // own is that expression: ください "please (give me)", not 下さる "to give".
    bool listedRequest(const MorphemeBounds::Morpheme& m, const std::vector<std::uint32_t>& ids) const {
        if (m.subPos != "自立" || m.conjForm.rfind("命令", 0) != 0) return false;
        return std::any_of(ids.begin(), ids.end(), [&](std::uint32_t id) {
            const EntryMarks marks = m_index->marks(id);
            return marks.phrase && marks.common;
        });
    }

    // Whether the analyser reads an auxiliary starting at `at`.
    bool auxiliaryAt(std::size_t at) const {
        if (m_morphemeAt.empty() || m_morphemeAt[at] < 0) return false;
        return m_morphemes[static_cast<std::size_t>(m_morphemeAt[at])].pos == "助動詞";
    }

    // Whether kana from `from` to `to` is best read as a noun the dictionary lists (`ids`): its
    // neighbours ask for a noun (a case particle or は, も after it, の, an adjective or a
    // prenominal before it) and the analyser did not read it as one noun itself. Particles that also follow a
    // verb's forms ask for nothing: に after a stem is the verb's purpose (みにいく goes to see),
    // から, まで and より follow a て form or a plain verb (してから, いくまで).
    bool nounPlaceAt(std::size_t from, std::size_t to, const std::vector<std::uint32_t>& ids) const {
        if (to - from < 2 || m_morphemeAt.empty()) return false;
        const auto inside = morphemesOf(from, to);
        if (inside.empty() || (inside.size() == 1 && inside.front()->pos == "名詞")) return false;
        const std::string& head = inside.front()->pos;
        // What the analyser read there must not end a word of its own: a verb, adjective or
        // auxiliary in a whole form (した, いない before a quoting と, なし), or a bound noun
        // after one (いい|こと, ない|よう); a stem, a て form or ず stays open (うみ, きって, みず).
        const MorphemeBounds::Morpheme& last = *inside.back();
        const bool wordHead = head == "動詞" || head == "形容詞" || head == "助動詞" || head == "名詞";
        const bool inflecting = last.pos == "動詞" || last.pos == "形容詞" || last.pos == "助動詞";
        if (wordHead && inflecting && last.conjForm.rfind("連用", 0) != 0 && last.conjForm != "未然形") return false;
        if (inside.size() > 1 && last.pos == "名詞" && last.subPos == "非自立" && wordHead && head != "名詞")
            return false;
        // An adjective with a suffix (よ|さ) is the adjective's own noun: the same word either way.
        if (head == "形容詞" && last.pos == "名詞" && last.subPos == "接尾") return false;
        // A particle inside makes a phrase of it (あっ|と|いう|ま), whatever the dictionary lists.
        for (std::size_t k = 1; k < inside.size(); ++k)
            if (inside[k]->pos == "助詞" && inside[k]->subPos != "接続助詞") return false;
        const bool teForm = last.pos == "助詞" && last.subPos == "接続助詞";
        if (std::none_of(ids.begin(), ids.end(), [&](std::uint32_t id) { return m_index->marks(id).kinds & kNounKinds; }))
            return false;
        if (head == "動詞" && onlyNounsOf(*inside.front(), ids)) return false;
        if (to < m_cps.size() && m_morphemeAt[to] >= 0) {
            const MorphemeBounds::Morpheme& after = m_morphemes[static_cast<std::size_t>(m_morphemeAt[to])];
            const bool stemBefore = inside.back()->pos == "動詞" && inside.back()->conjForm.rfind("連用", 0) == 0;
            const std::string_view particle = slice(after.begin, after.end);
            // は and も mark a topic; after a て form they ask for nothing (してはいけない).
            const bool topic = after.subPos == "係助詞" && (particle == "は" || particle == "も") && !teForm;
            if (after.pos == "助詞" && (after.subPos == "格助詞" || after.subPos == "連体化" || topic) &&
                !(stemBefore && particle == "に") && particle != "から" && particle != "まで" && particle != "より")
                return true;
        }
        const int k = m_morphemeAt[from];
        if (k <= 0) return false;
        const MorphemeBounds::Morpheme& before = m_morphemes[static_cast<std::size_t>(k - 1)];
        if (before.end != from) return false;
        return (before.pos == "助詞" && before.subPos == "連体化") || before.pos == "連体詞" ||
               (before.pos == "形容詞" && before.conjForm == "基本形") ||
               (before.pos == "助動詞" && before.conjForm == "体言接続");
    }

    // Whether every noun among `ids` is the analyser's verb made a noun (ふるまい is 振る舞う's
    // 振る舞い, こたえ 答える's 答え): the same word either way, so the analyser's reading stands.
    bool onlyNounsOf(const MorphemeBounds::Morpheme& verb, const std::vector<std::uint32_t>& ids) const {
        std::vector<std::u32string> stems;   // the verb's writings without their last kana
        for (std::uint32_t id : m_index->ids(verb.baseForm))
            if (m_index->marks(id).kinds & EntryKind::kVerb)
                for (const std::string& form : m_index->formsOf(id))
                    if (!isKanaText(form)) stems.push_back(dropLastOf(form));
        bool any = false;
        for (std::uint32_t id : ids) {
            if (!(m_index->marks(id).kinds & kNounKinds)) continue;
            bool made = false;
            for (const std::string& form : m_index->formsOf(id)) {
                if (isKanaText(form)) continue;
                // 答え is 答える without る; 振る舞い ends in the kana 振る舞う ends in, changed.
                const std::u32string whole = UnicodeConvert::detail::utf8ToUtf32(form);
                made = made || std::find(stems.begin(), stems.end(), whole) != stems.end() ||
                       (KanaProc::isJKana(whole.back()) &&
                        std::find(stems.begin(), stems.end(), dropLastOf(form)) != stems.end());
            }
            if (!made) return false;
            any = true;
        }
        return any;
    }

    static std::u32string dropLastOf(std::string_view text) {
        std::u32string cps = UnicodeConvert::detail::utf8ToUtf32(text);
        if (!cps.empty()) cps.pop_back();
        return cps;
    }

    // Whether the analyser's morpheme before `at` is a verb, adjective or auxiliary.
    bool followsInflecting(std::size_t at) const {
        const int k = m_morphemeAt[at];
        if (k <= 0) return false;
        const MorphemeBounds::Morpheme& before = m_morphemes[static_cast<std::size_t>(k - 1)];
        return before.end == at && (before.pos == "動詞" || before.pos == "形容詞" || before.pos == "助動詞");
    }

    // A word spanning several morphemes must be one the dictionary lists as a whole, and
    // neither a particle taking in the verb after it (も|しない, が|できる) nor a verb's own
    // chain of auxiliaries read as some other word (し|ない is not 竹刀).
    bool joinAllowed(std::size_t from, std::size_t to, const std::vector<std::uint32_t>& ids) const {
        const auto found = morphemesOf(from, to);
        if (found.size() < 2) return true;
        const MorphemeBounds::Morpheme& head = *found.front();
        bool takesVerb = false, chainOnly = true;
        for (std::size_t k = 1; k < found.size(); ++k) {
            takesVerb = takesVerb || found[k]->pos == "動詞" || found[k]->pos == "形容詞";
            chainOnly = chainOnly && inChain(*found[k]);
        }
        if (head.pos == "助詞" && takesVerb) return false;
        // An auxiliary that ends a verb's chain belongs to that verb: 食べた|ん, not 食べ|たん.
        if (head.pos == "助動詞" && followsInflecting(from)) return false;
        if ((head.pos == "動詞" || head.pos == "形容詞" || head.pos == "助動詞") && chainOnly) {
            for (std::uint32_t id : ids)
                if (m_index->marks(id).phrase) return true;   // いらっしゃいませ
            return false;
        }
        return true;
    }

    std::string_view m_text;
    const WordIndex* m_index;
    Search::DictSearch* m_search;
    std::string m_databasePath;
    bool m_forbidWhole;
    std::vector<MorphemeBounds::Morpheme> m_morphemes;
    std::vector<int> m_morphemeAt;   // per position: the morpheme starting there, -1 for none
    std::vector<bool> m_cuts;
    std::vector<std::size_t> m_offsets;
    std::u32string m_cps;
};

} // namespace

std::vector<Tokenizer::Token> words(std::string_view text, const WordIndex& index, Search::DictSearch* search) {
    static Velto::Metrics::Site site{"Segmenter::words"};
    Velto::Metrics::ScopedTimer timer(site);
    Lattice constrained(text, &index, search, false, MorphemeBounds::morphemes(text));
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
