/*
 * Works out a word's dictionary form, class and conjugation table, and cuts running text into
 * words. analyze trims its input and asks the stemmer for readings: with none, the word is looked
 * up as written, otherwise the first reading decides. analyzeWords splits a text and runs analyze
 * on each piece, then lets the splitter's choice override words that do not conjugate. The members
 * share one dictionary search and word index behind m_mutex, while the scan functions at the end
 * use a separate index kept for the whole process.
 */
#include "velto_core/grammar/word_analyzer.h"

#include <algorithm>

#include "brisktrace/brisktrace.h"
#include "velto_core/grammar/parts_of_speech.h"
#include "velto_core/grammar/stemmer.h"
#include "velto_core/grammar/word_class.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/paths.h"
#include "velto_core/text/segmenter.h"
#include "velto_core/text/unicode_convert.h"
#include "velto_core/text/word_index.h"

namespace Grammar {
namespace {

bool has(const std::vector<std::string>& reasons, const char* r) {
    return std::find(reasons.begin(), reasons.end(), r) != reasons.end();
}

std::string join(const std::vector<std::string>& reasons) {
    std::string out;
    for (const auto& r : reasons) out += (out.empty() ? "" : " → ") + r;
    return out;
}

std::string trim(const std::string& s) {
    const auto isSpace = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && isSpace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

} // namespace

// Tense, polarity and formality test the whole chain, while formType is the last step other than
// plain past, negative or polite. The steps potential, polite, past give "past", "affirmative",
// "polite" and "potential". A step such as "negative te-form" sets the polarity and is still
// eligible as formType.
ConjugationDetails detailsOf(const std::vector<std::string>& reasons) {
    ConjugationDetails d;
    d.tense = has(reasons, "past") ? "past" : "non-past";
    const bool negative = has(reasons, "negative") || has(reasons, "negative (zu)") || has(reasons, "negative (nu)") ||
                          has(reasons, "negative te-form");
    d.polarity = negative ? "negative" : "affirmative";
    // ます and なさい are polite, and so is a request with ください (飲んでください), the
    // honorific verb asking someone to do it.
    d.formality = has(reasons, "polite") || has(reasons, "polite imperative") || has(reasons, "request") ? "polite" : "plain";
    for (auto it = reasons.rbegin(); it != reasons.rend(); ++it)
        if (*it != "past" && *it != "negative" && *it != "polite") {
            d.formType = *it;
            break;
        }
    return d;
}

WordAnalyzer::WordAnalyzer() : WordAnalyzer(std::make_shared<Search::DictSearch>(Settings::getMainDatabasePath())) {}

WordAnalyzer::WordAnalyzer(std::shared_ptr<Search::DictSearch> search) : m_search(std::move(search)) {
    if (m_search) m_index = Segmenter::WordIndex::of(*m_search);
    if (!m_index) BT_INFO("Grammar: word analyzer without a word dictionary; readings are unconfirmed\n");
}

WordAnalyzer::~WordAnalyzer() = default;

WordAnalysisResult WordAnalyzer::analyze(const std::string& raw) const {
    static Velto::Metrics::Site site{"Grammar::WordAnalyzer::analyze"};
    Velto::Metrics::ScopedTimer timer(site);
    std::lock_guard lock(m_mutex);
    WordAnalysisResult r;
    r.input = trim(raw);
    r.dictionaryForm = r.input;
    // Blank input returns with no confidence, details or part of speech set, not even "unknown".
    if (r.input.empty()) return r;
    const Stemmer stemmer(r.input);
    std::uint32_t entry = 0;
    std::uint32_t wordClass = 0;
    if (m_index && stemmer.readings().empty()) {
        const auto ids = m_index->ids(r.input);
        if (!ids.empty()) {
            entry = ids.front();
            // The first id stands unless it is not common and a later one is. Once entry is common
            // the test cannot hold again, so the earliest common id wins.
            for (std::uint32_t id : ids)
                if (m_index->marks(id).common && !m_index->marks(entry).common) entry = id;
            wordClass = m_index->marks(entry).wordClass;
            r.confidence = 1.0f;
            r.details = ConjugationDetails{"non-past", "affirmative", "plain", ""};
            r.note = "dictionary form";
            r.partOfSpeech = wordClassName(wordClass);
            // An entry without an inflecting class, such as a noun, gets its name from the first
            // of its dictionary tags that has a grammar term.
            if (r.partOfSpeech.empty() && m_search && m_search->JMDICT) {
                for (const std::string& tag : m_search->JMDICT->pos_by_id(entry))
                    if (std::string term = PartsOfSpeech::termOfTag(tag); !term.empty()) {
                        r.partOfSpeech = term;
                        break;
                    }
            }
        }
    } else if (!stemmer.readings().empty()) {
        const Deinflection& best = stemmer.readings().front();
        r.dictionaryForm = best.form;
        r.reasons = best.reasons;
        wordClass = best.wordClass;
        r.partOfSpeech = wordClassName(wordClass);
        if (m_index) entry = m_index->entryOfClass(best.form, wordClass);
        std::size_t confirmed = 0;
        for (const Deinflection& d : stemmer.readings()) confirmed += d.validated ? 1 : 0;
        // An unconfirmed best reading scores 0.4. A confirmed one scores 1.0 when it is the only
        // one confirmed, and 0.8 when others are too, since the word is then ambiguous.
        r.confidence = best.validated ? (confirmed > 1 ? 0.8f : 1.0f) : 0.4f;
        r.details = detailsOf(best.reasons);
        r.note = join(best.reasons);
        const std::string row = ConjugationTables::rowName(best.reasons);
        // Without a table row for the chain, formType serves as the highlight key, so the key can
        // be empty when formType is.
        r.group = InflectionGroup{r.details->tense, r.details->polarity, r.details->formality,
                                  r.details->formType, true, row.empty() ? r.details->formType : row};
    }
    if (r.partOfSpeech.empty()) {
        r.partOfSpeech = "unknown";
        if (r.note.empty()) r.note = "not in the dictionary";
    }
    r.forms = ConjugationTables::build(r.dictionaryForm, wordClass);
    // An id is given only together with a table. It can be 0 beside a filled table, as when there
    // is no word index and the form rests on the rules alone.
    r.tableId = r.forms.empty() ? 0 : entry;
    return r;
}

std::vector<WordAnalysisResult> WordAnalyzer::analyzeWords(const std::string& text) const {
    std::vector<Tokenizer::Token> tokens;
    std::vector<std::vector<Search::Sense>> senses;
    {
        // Held only for the splitting and the sense lookups. analyze below locks the same mutex,
        // which is not recursive, so keeping it through the second loop would deadlock.
        std::lock_guard lock(m_mutex);
        if (!m_search) return {};
        tokens = Segmenter::words(text, *m_search);
        // One element is pushed for each token, empty ones included, because the loop below reads
        // senses[i] by the token's index.
        for (const Tokenizer::Token& t : tokens)
            senses.push_back(t.hasId && m_search->JMDICT ? m_search->JMDICT->senses_by_id(t.id) : std::vector<Search::Sense>{});
    }
    std::vector<WordAnalysisResult> out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Tokenizer::Token& t = tokens[i];
        WordAnalysisResult r = analyze(t.text);
        // A word that does not conjugate is the entry the splitting chose for its place, as the
        // word card shows it: の ending a question is the particle that asks, not the noun 野.
        if (t.hasId && r.reasons.empty() && r.forms.empty()) {
            if (std::string type = PartsOfSpeech::termOfSense(senses[i], t.sense); !type.empty()) r.partOfSpeech = type;
            r.dictionaryForm = t.dictionaryForm;
            r.note = t.sense.empty() ? r.note : t.sense;
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<ConjugationForm> WordAnalyzer::storedTable(std::uint32_t entryId) const {
    std::lock_guard lock(m_mutex);
    if (!m_search || !m_search->JMDICT || !m_index || entryId == 0) return {};
    const Segmenter::EntryMarks marks = m_index->marks(entryId);
    auto writings = m_search->JMDICT->kanji_by_id(entryId);
    // An entry without kanji is written in kana, so its reading serves as the headword.
    if (writings.empty()) writings = m_search->JMDICT->reading_by_id(entryId);
    if (writings.empty()) return {};
    if (marks.wordClass & kDictionaryClasses) return ConjugationTables::build(writings.front(), marks.wordClass);
    // A noun that takes する has no table of its own, so the verb is built from it: 勉強 is conjugated
    // as 勉強する.
    if (marks.suruNoun) return ConjugationTables::build(writings.front() + "する", kSuru);
    return {};
}

namespace {

// The scanner's own dictionary: the word index of the main database, opened on first use.
std::shared_ptr<const Segmenter::WordIndex> scanIndex() {
    static std::mutex mutex;
    static std::shared_ptr<const Segmenter::WordIndex> index;
    static bool tried = false;
    std::lock_guard lock(mutex);
    if (!tried) {
        // Set before the attempt, so a failed opening is not repeated: later calls get the null
        // index until the process ends.
        tried = true;
        try {
            Search::DictSearch search(Settings::getMainDatabasePath());
            index = Segmenter::WordIndex::of(search);
        } catch (const std::exception& e) {
            BT_WARN("Grammar: no word dictionary for scanning: {}\n", e.what());
        }
    }
    return index;
}

// Counted in code points. It bounds the prefixes tried for one position, and a longer word is not
// matched whole.
constexpr std::size_t kScanLength = 20;

} // namespace

// Goes from the longest prefix down, and at each length tries the text as written before its
// inflections. A deinflected form counts only if the dictionary has it in the class the rule chain
// demands. So in 食べた人, if the whole is no word, 食べた is accepted through 食べる before the shorter 食べ
// is tried.
std::string scanLookupPrefix(const std::string& text) {
    const auto index = scanIndex();
    if (!index || text.empty()) return {};
    const std::u32string t = UnicodeConvert::detail::utf8ToUtf32(text);
    for (std::size_t len = std::min(t.size(), kScanLength); len >= 1; --len) {
        const std::string prefix = UnicodeConvert::detail::utf32ToUtf8(std::u32string_view(t).substr(0, len));
        if (index->contains(prefix)) return prefix;
        for (const Deinflection& d : deinflect(prefix))
            if (index->isWordOfClass(d.form, d.wordClass)) return prefix;
    }
    return {};
}

std::vector<std::string> scanSegments(const std::string& text) {
    std::vector<std::string> out;
    std::string rest = text;
    while (!rest.empty()) {
        std::string word = scanLookupPrefix(rest);
        // Taking one character when nothing matches keeps the loop moving. Without a dictionary
        // the whole text therefore comes back character by character.
        if (word.empty()) word = UnicodeConvert::detail::utf8Slice(rest, 0, 1);
        rest.erase(0, word.size());
        out.push_back(std::move(word));
    }
    return out;
}

} // namespace Grammar
