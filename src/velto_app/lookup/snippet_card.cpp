#include "velto_app/lookup/snippet_card.h"

#include <algorithm>
#include <unordered_set>

#include "brisktrace/brisktrace.h"
#include "velto_core/grammar/construction_finder.h"
#include "velto_core/grammar/stemmer.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/kana_proc.h"
#include "velto_core/text/segmenter.h"
#include "velto_core/text/unicode_convert.h"

namespace {

constexpr std::size_t kMaxEntries = 32;
constexpr std::size_t kStemmedTextLimit = 16;    // longer texts are whole lines: no deinflection
constexpr std::uint32_t kKanaWrittenBoost = 12;
const std::string kUsuallyKana = "word usually written using kana alone";

using SnippetCard::Candidate;
using SnippetCard::MatchRank;

class Collector {
public:
    Collector(const Search::DictSearch::JmdictTable& jmdict, bool kanaOnly) : m_jmdict(jmdict), m_kanaOnly(kanaOnly) {}

    void add(MatchRank rank, std::uint64_t position, std::uint32_t id, const std::string& surface,
             const std::string& form) {
        if (!m_seen.insert(id).second) return; // the first way an entry is found decides
        Candidate c{rank, position, id, surface, m_jmdict.priority_score_by_id(id, surface), false, form};
        if (m_kanaOnly) c.kanaWritten = isKanaWritten(m_jmdict.kanji_by_id(id), m_jmdict.relevantInfo_by_id(id));
        m_candidates.push_back(std::move(c));
    }

    // Reading matches come first for kana-only text, kanji matches first otherwise.
    void addMatches(MatchRank rank, std::uint64_t position, const std::string& surface, const std::string& form,
                    const Search::IdList& kanji, const Search::IdList& reading) {
        const auto& first = m_kanaOnly ? reading : kanji;
        const auto& second = m_kanaOnly ? kanji : reading;
        for (auto id : first) add(rank, position, id, surface, form);
        for (auto id : second) add(rank, position, id, surface, form);
    }

    void lookUpWhole(const std::string& form, MatchRank rank, const std::string& text) {
        addMatches(rank, 0, text, form, m_jmdict.id_by_kanji(form), m_jmdict.id_by_reading(form));
    }

    std::vector<Candidate>& candidates() { return m_candidates; }

private:
    const Search::DictSearch::JmdictTable& m_jmdict;
    bool m_kanaOnly;
    std::unordered_set<std::uint32_t> m_seen;
    std::vector<Candidate> m_candidates;
};

void collectWholeText(Collector& collector, const std::string& text) {
    std::size_t length = UnicodeConvert::detail::utf8ToUtf32(text).size();
    if (length > kStemmedTextLimit) {
        collector.lookUpWhole(text, SnippetCard::WholeText, text);
        return;
    }
    Grammar::Stemmer stemmer("");
    stemmer.word(text);
    std::string lemma = stemmer.bookLemma();
    if (!lemma.empty() && lemma != text) collector.lookUpWhole(lemma, SnippetCard::BookLemma, text);
    collector.lookUpWhole(text, SnippetCard::WholeText, text);
    std::string best = stemmer.bestPlainForm();
    if (!best.empty() && best != text) collector.lookUpWhole(best, SnippetCard::BestPlainForm, text);
    std::string s = stemmer.String();
    if (!s.empty() && s != text && s != best) collector.lookUpWhole(s, SnippetCard::OtherForm, text);
    for (const auto& form : stemmer.allPlainForms())
        if (!form.empty() && form != text && form != s) collector.lookUpWhole(form, SnippetCard::OtherForm, text);
}

void collectWord(Collector& collector, const Search::DictSearch::JmdictTable& jmdict, const Tokenizer::Token& word,
                 std::uint64_t index) {
    if (word.known && word.hasId) {
        BT_DEBUG("  Token '{}' → JMDict id={}\n", word.text, word.id);
        collector.add(SnippetCard::TokenEntry, index, word.id, word.text, word.dictionaryForm);
        return;
    }
    std::vector<std::string> forms{word.text};
    Grammar::Stemmer stemmer("");
    stemmer.word(word.text);
    std::string s = stemmer.String();
    if (!s.empty() && s != word.text) forms.push_back(s);
    for (const auto& form : stemmer.allPlainForms())
        if (!form.empty() && form != word.text && form != s) forms.push_back(form);
    for (const auto& form : forms) {
        auto kanji = jmdict.id_by_kanji(form);
        auto reading = jmdict.id_by_reading(form);
        if (!kanji.empty() || !reading.empty())
            BT_DEBUG("  Token '{}' candidate '{}' → {} kanji, {} reading matches\n", word.text, form, kanji.size(),
                     reading.size());
        auto rank = form == word.text ? SnippetCard::TokenText : SnippetCard::TokenForm;
        collector.addMatches(rank, index, word.text, form, kanji, reading);
    }
}

// The entry's writing or reading the text stands for: the dictionary form the splitting gives
// the text alone, the text itself, or one of its deinflected forms; empty when none is the
// entry's (the card then heads the entry as the dictionary does).
std::string formOnScreen(const Search::DictSearch::JmdictTable& jmdict, std::uint32_t id, const std::string& text,
                         const std::vector<Tokenizer::Token>& words) {
    std::vector<std::string> forms;
    if (words.size() == 1) forms.push_back(words.front().dictionaryForm);
    forms.push_back(text);
    Grammar::Stemmer stemmer("");
    stemmer.word(text);
    for (const std::string& f : {stemmer.bookLemma(), stemmer.bestPlainForm()}) forms.push_back(f);
    for (const auto& f : stemmer.allPlainForms()) forms.push_back(f);
    const auto writings = jmdict.kanji_by_id(id);
    const auto readings = jmdict.reading_by_id(id);
    for (const std::string& f : forms) {
        if (f.empty()) continue;
        if (std::find(writings.begin(), writings.end(), f) != writings.end() ||
            std::find(readings.begin(), readings.end(), f) != readings.end())
            return f;
    }
    return {};
}

// Moves the reading the word has in its text to the front of the entry's readings (今日: きょう
// before こんにち), so the card's headline and furigana show it; nothing when it is none of them.
void leadWithReading(std::vector<std::string>& readings, const std::string& reading) {
    const std::string wanted = KanaProc::toHiragana(reading);
    const auto it = std::find_if(readings.begin(), readings.end(),
                                 [&](const std::string& r) { return KanaProc::toHiragana(r) == wanted; });
    if (it != readings.end()) std::rotate(readings.begin(), it, it + 1);
}

// A number and its counter (三杯) the dictionary does not list whole opens the counter's entry
// (杯, what it counts): the card reads the word as a whole and shows the entry under its own
// writing. False when the entry is the word itself or the reading is one of its own.
bool readAsCounted(WordInfo& word, const std::string& text, const std::string& reading) {
    const std::string wanted = KanaProc::toHiragana(reading);
    for (const std::string& r : word.readings)
        if (KanaProc::toHiragana(r) == wanted) return false;
    for (const std::string& w : word.writings) {
        if (w == text) return false;
        if (text.size() > w.size() && text.compare(text.size() - w.size(), w.size(), w) == 0) {
            word.wholeReading = reading;
            word.surface = w;
            // What it counts leads: the dictionary words a counter's sense "counter for ...".
            const auto counting = std::find_if(word.meanings.begin(), word.meanings.end(),
                                               [](const std::string& m) { return m.rfind("counter for", 0) == 0; });
            if (counting != word.meanings.end()) std::rotate(word.meanings.begin(), counting, counting + 1);
            return true;
        }
    }
    return false;
}

} // namespace

namespace SnippetCard {

int tierOf(int rank) {
    switch (rank) {
    case ChosenWord: return -1;
    case BookLemma: return 0;
    case WholeText:
    case BestPlainForm: return 1;
    case OtherForm: return 2;
    case TokenEntry:
    case TokenText: return 3;
    case TokenForm: return 4;
    case TextPart: return 5;
    default: return 3;
    }
}

bool before(const Candidate& a, const Candidate& b) {
    int tierA = tierOf(a.rank), tierB = tierOf(b.rank);
    if (tierA != tierB) return tierA < tierB;
    if (a.position != b.position) return a.position < b.position;
    std::uint32_t boostedA = a.priority + (a.kanaWritten ? kKanaWrittenBoost : 0u);
    std::uint32_t boostedB = b.priority + (b.kanaWritten ? kKanaWrittenBoost : 0u);
    if (boostedA != boostedB) return boostedA > boostedB;
    if (a.kanaWritten != b.kanaWritten) return a.kanaWritten;
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.id < b.id;
}

} // namespace SnippetCard

bool isKanaOnly(const std::string& text) {
    if (text.empty()) return false;
    for (char32_t c : UnicodeConvert::detail::utf8ToUtf32(text))
        if (!KanaProc::isJHiragana(c) && !KanaProc::isJKatakana(c)) return false;
    return true;
}

bool isKanaWritten(const std::vector<std::string>& writings, const std::vector<std::string>& notes) {
    if (writings.empty()) return true;
    return std::find(notes.begin(), notes.end(), kUsuallyKana) != notes.end();
}

SnippetInfo buildSnippetCard(Search::DictSearch& search, const std::string& text, bool withExamples,
                             const std::function<bool()>& cancel, const WordChoice& choice,
                             ExampleSearch exampleSearch) {
    VELTO_TIMED_SCOPE();
    SnippetInfo result;
    if (!search.JMDICT) {
        BT_DEBUG("DictSearch/JMDICT not available for snippet '{}'\n", text);
        return result;
    }
    const auto& jmdict = *search.JMDICT;
    auto words = Segmenter::words(text, search);
    BT_DEBUG("Snippet '{}' tokenised into {} token(s)\n", text, words.size());
    Collector collector(jmdict, isKanaOnly(text));
    // The entry the line's splitting chose for the word opens first, as the word boxes and the
    // reading strip show it (とき the noun in 家にいるとき, not a form of 解く); a text that is one
    // word without such a choice opens the entry the splitting gives it alone (は the particle).
    std::string chosenReading, chosenSense;
    if (choice.entryId && !jmdict.reading_by_id(choice.entryId).empty()) {
        collector.add(SnippetCard::ChosenWord, 0, choice.entryId, text, formOnScreen(jmdict, choice.entryId, text, words));
        chosenReading = choice.reading;
        chosenSense = choice.sense;
    } else if (words.size() == 1 && words.front().known && words.front().hasId && words.front().text == text) {
        collector.add(SnippetCard::ChosenWord, 0, words.front().id, text, words.front().dictionaryForm);
        chosenReading = words.front().reading;
        chosenSense = words.front().sense;
    }

    if (!text.empty()) {
        collectWholeText(collector, text);
        if (collector.candidates().empty()) {
            Grammar::ConstructionFinder finder;
            for (const auto& match : finder.find(text)) {
                if (match.text == text) {
                    BT_DEBUG("Snippet '{}' is a construction; no word entries\n", text);
                    result.complete = true;
                    return result;
                }
            }
        }
    }

    for (std::size_t i = 0; i < words.size(); ++i) collectWord(collector, jmdict, words[i], i);

    if (words.size() == 1 && words.front().known) {
        auto parts = Segmenter::parts(text, search);
        for (std::size_t j = 0; j < parts.size(); ++j)
            if (parts[j].known && parts[j].hasId)
                collector.add(SnippetCard::TextPart, 1 + j, parts[j].id, parts[j].text, parts[j].dictionaryForm);
    }

    auto& candidates = collector.candidates();
    std::stable_sort(candidates.begin(), candidates.end(), SnippetCard::before);
    if (candidates.size() > kMaxEntries) {
        BT_INFO("Snippet of {} bytes matched {} entries; showing the {} best-ranked\n", text.size(), candidates.size(),
                kMaxEntries);
        candidates.resize(kMaxEntries);
    }
    for (const auto& c : candidates) {
        if (cancel && cancel()) {
            BT_DEBUG("Snippet '{}' abandoned: a newer lookup is waiting\n", text);
            break;
        }
        BT_DEBUG("  Adding WordInfo id={} surface='{}'\n", c.id, c.surface);
        // The words inside the text (数 of 引数) are offered as entries, but their sentences are
        // not the text's: the Examples page shows sentences of the word itself.
        const bool chosen = c.rank == SnippetCard::ChosenWord;
        result.words.emplace_back(search, c.id, withExamples && c.rank != SnippetCard::TextPart, c.surface, c.form,
                                  chosen ? chosenReading : std::string(), chosen ? chosenSense : std::string(),
                                  exampleSearch);
    }
    if (!result.words.empty() && !chosenReading.empty() && !readAsCounted(result.words.front(), text, chosenReading))
        leadWithReading(result.words.front().readings, chosenReading);
    result.complete = true;
    return result;
}
