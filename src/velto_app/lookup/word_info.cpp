/*
 * Turns a dictionary entry id into the contents of a word card: glosses, spellings, readings and
 * example sentences, the sentences later split into described words. Both constructors end in
 * fill, which gathers sentence ids and either finishes the examples at once or leaves them pending
 * for completeExamples. describeExampleWords comes last, since it works on the sentences chosen by
 * then. The two later stages take a cancel callback and may be called again after a stop, because
 * they skip what is already done.
 */
#include "velto_app/lookup/snippet_info.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "brisktrace/brisktrace.h"
#include "velto_app/text/popup_text.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/nihongo/sentence_search.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/headword.h"
#include "velto_core/text/segmenter.h"
#include "velto_core/text/sense_context.h"

namespace {

// The limit holds for one spelling, not for the word: an entry with three writings can ask for 90
// ids, which takeExamples then cuts to kMaxExamples.
constexpr std::size_t kExampleIdsPerForm = 30;
constexpr std::size_t kSentencesChecked = 12;   // sentences split to find a compound the word index lacks

// With `once`, a text is compared after trimming with everything already in `out`, so "猫 " after
// "猫" is left out.
void appendTrimmed(std::vector<std::string>& out, const std::vector<std::string>& from, bool once) {
    for (const auto& text : from) {
        std::string trimmed = trimTrailingSpace(text);
        if (trimmed.empty()) continue;
        if (once) {
            bool seen = false;
            for (const auto& have : out) seen = seen || have == trimmed;
            if (seen) continue;
        }
        out.push_back(std::move(trimmed));
    }
}

// No other common word has the reading.
bool readOnlyThisWay(const Search::DictSearch::JmdictTable& jmdict, std::uint32_t id, const std::string& reading) {
    // Homophones that are not marked common do not count against the reading.
    for (const auto other : jmdict.id_by_reading(reading))
        if (other != id && jmdict.common_by_id(other)) return false;
    return true;
}

} // namespace

std::string trimTrailingSpace(const std::string& text) {
    // The cast is needed because bytes of Japanese text are negative where char is signed, and
    // isspace is defined only for unsigned char values and EOF.
    std::size_t end = text.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(0, end);
}

WordInfo::WordInfo(unsigned int id_, bool withExamples, std::string surface_) : id(id_), surface(std::move(surface_)) {
    VELTO_TIMED_SCOPE();
    // exists() is asked first because get() would start the service and its worker. The pointer is
    // read without locking, so the caller must already hold the search lock; it is null until the
    // worker has opened the dictionary.
    Search::DictSearch* search = SnippetProcessor::exists() ? SnippetProcessor::get()->searchUnlocked() : nullptr;
    if (!search || !search->JMDICT) {
        BT_DEBUG("DictSearch not available when building WordInfo for id {}\n", id);
        return;
    }
    // Empty form, reading and sense mean that no choice was made: the glosses keep the entry's own
    // order, and Headword::choose picks the spelling unaided.
    fill(*search, withExamples, {}, {}, {}, ExampleSearch::Thorough);
}

WordInfo::WordInfo(Search::DictSearch& search, unsigned int id_, bool withExamples, std::string surface_,
                   const std::string& form, const std::string& reading, const std::string& sense,
                   ExampleSearch exampleSearch)
    : id(id_), surface(std::move(surface_)) {
    VELTO_TIMED_SCOPE();
    if (!search.JMDICT) {
        BT_DEBUG("DictSearch not available when building WordInfo for id {}\n", id);
        return;
    }
    fill(search, withExamples, form, reading, sense, exampleSearch);
}

void WordInfo::fill(Search::DictSearch& search, bool withExamples, const std::string& form, const std::string& reading,
                    const std::string& sense, ExampleSearch exampleSearch) {
    const auto& jmdict = *search.JMDICT;
    this->sense = sense;
    appendTrimmed(meanings,
                  sense.empty() ? jmdict.gloss_by_id(id)
                                : SenseContext::glossesLeadingWith(jmdict.senses_by_id(id), sense),
                  false);
    // Only the writings and readings are replaced by trimmed copies; whatever else formsOf filled
    // in stays for Headword::choose. The finds below compare whole strings, so the choice has to
    // be made from the trimmed texts.
    Headword::EntryForms forms = Headword::formsOf(search, id);
    forms.writings.clear();
    forms.readings.clear();
    appendTrimmed(forms.writings, jmdict.kanji_by_id(id), true);
    appendTrimmed(forms.readings, jmdict.reading_by_id(id), false);
    const Headword::Spelling spelling = Headword::choose(forms, form, reading);
    readings = forms.readings;
    // Moves the chosen reading to the front and keeps the others in order: a, b, c with c chosen
    // becomes c, a, b. The example search below relies on the front one being the card's reading.
    if (const auto it = std::find(readings.begin(), readings.end(), spelling.reading); it != readings.end())
        std::rotate(readings.begin(), it, it + 1);
    // `writings` is filled only for a word headed by one of its writings, with the head first;
    // completeExamples searches by that first one.
    const bool kanjiHead = std::find(forms.writings.begin(), forms.writings.end(), spelling.text) != forms.writings.end();
    if (kanjiHead) {
        writings.push_back(spelling.text);
        writings.insert(writings.end(), spelling.otherForms.begin(), spelling.otherForms.end());
    }
    otherForms = spelling.otherForms;
    usuallyKana = spelling.usuallyKana;
    if (!withExamples || !search.TATOEBA) return;

    // Sentences that hold the word as the card reads it: a word headed by kanji is found by
    // its writings, and by its reading only where no other common word is read the same (五日
    // is not いつか "someday"); a word headed by kana by that kana, and by its kanji unless it is
    // usually written in kana (これ is not 是).
    const auto& tatoeba = *search.TATOEBA;
    // A set, so that a sentence found under two spellings counts once and the ids come out in
    // ascending order.
    std::set<std::uint32_t> ids;
    const auto takeForm = [&](const std::string& text) {
        for (auto sentence : tatoeba.examples_for_plain_form(text, kExampleIdsPerForm)) ids.insert(sentence);
    };
    if (kanjiHead) {
        for (const auto& writing : writings) takeForm(writing);
        if (!readings.empty() && readOnlyThisWay(jmdict, id, readings.front())) takeForm(readings.front());
    } else {
        takeForm(spelling.text);
        if (!usuallyKana)
            for (const auto& writing : otherForms) takeForm(writing);
    }
    m_exampleIds.assign(ids.begin(), ids.end());
    // Only a word headed by a writing can be left pending, as the further search needs a writing
    // to look for.
    m_examplesPending = kanjiHead && ids.size() < kMaxExamples;
    if (m_examplesPending && exampleSearch == ExampleSearch::Thorough) {
        completeExamples(search, {});
        return;
    }
    BT_DEBUG("Collected {} candidate example IDs for word {}\n", ids.size(), id);
    // In a search that is not thorough, the sentences found so far are shown now, and their ids
    // are kept as the start for completeExamples.
    takeExamples(search, m_exampleIds);
    if (!m_examplesPending) m_exampleIds.clear();
}

bool WordInfo::completeExamples(Search::DictSearch& search, const std::function<bool()>& cancel) {
    if (!m_examplesPending) return true;
    if (!search.TATOEBA || writings.empty()) {
        m_examplesPending = false;
        m_exampleIds.clear();
        return true;
    }
    const auto& tatoeba = *search.TATOEBA;
    // Works on a copy: a cancelled run leaves the ids, the examples and the pending mark as they
    // were, so the next call starts again from the same state.
    std::set<std::uint32_t> ids(m_exampleIds.begin(), m_exampleIds.end());
    // The word index holds a compound the analyser splits (五日: 五, 日) only as its parts; a
    // sentence that merely holds the writing counts where the splitting finds this entry there
    // (十五日 is not 五日).
    for (const auto sentence : tatoeba.examples_containing(writings.front(), kSentencesChecked)) {
        if (ids.size() >= kMaxExamples) break;
        if (ids.count(sentence)) continue;
        if (cancel && cancel()) return false;
        const auto words = Segmenter::words(tatoeba.tatoeba_example(sentence), search);
        if (std::any_of(words.begin(), words.end(), [&](const auto& w) { return w.hasId && w.id == id; }))
            ids.insert(sentence);
    }
    BT_DEBUG("Collected {} candidate example IDs for word {}\n", ids.size(), id);
    // takeExamples appends, so the list must be empty first. The old sentences are matched by text
    // below, not by position, because a new id can fall between them: 40 and 90 joined by 60 puts
    // the second sentence third.
    const std::vector<ExampleSentence> before = std::move(examples);
    examples.clear();
    takeExamples(search, std::vector<std::uint32_t>(ids.begin(), ids.end()));
    // A sentence that was there keeps the words already given to it.
    for (ExampleSentence& sentence : examples)
        for (const ExampleSentence& had : before)
            if (had.japanese == sentence.japanese && sentence.tokens.empty()) sentence.tokens = had.tokens;
    m_examplesPending = false;
    m_exampleIds.clear();
    return true;
}

// The first kMaxExamples sentences of the ids (in the order of their ids) that have a text.
void WordInfo::takeExamples(Search::DictSearch& search, const std::vector<std::uint32_t>& sentenceIds) {
    const auto& tatoeba = *search.TATOEBA;
    std::size_t counted = 0;
    for (auto sentenceId : sentenceIds) {
        if (counted >= kMaxExamples) break;
        std::string text = tatoeba.tatoeba_example(sentenceId);
        if (text.empty()) continue;
        ++counted;
        std::string japanese = trimTrailingSpace(text);
        if (japanese.empty()) continue;
        auto translations = tatoeba.tatoeba_translation_eng(sentenceId);
        std::string english = translations.empty() ? std::string() : trimTrailingSpace(translations.front());
        // The empty token list marks a sentence whose words are still to be described.
        examples.push_back({std::move(japanese), std::move(english), {}});
    }
}

// Clears exampleWordsDone when a sentence has no tokens yet, so that newly added ones get
// described; only describeExampleWords sets it. Words finished before a cancel stay finished.
bool completeExamples(Search::DictSearch& search, SnippetInfo& info, const std::function<bool()>& cancel) {
    VELTO_TIMED_SCOPE();
    for (auto& word : info.words) {
        if (!word.completeExamples(search, cancel)) return false;
        for (const auto& sentence : word.examples)
            if (sentence.tokens.empty()) info.exampleWordsDone = false;
    }
    return true;
}

bool examplesPending(const SnippetInfo& info) {
    return std::any_of(info.words.begin(), info.words.end(), [](const WordInfo& w) { return w.examplesPending(); });
}

// Positions count characters, not bytes, and `to` is exclusive: bytes of the form 10xxxxxx
// continue a character and are skipped. In "猫がいる", 1 to 2 gives bytes 3 to 6, が. A `to` past the
// end means the rest of the text; a `from` past it gives an empty string.
std::string utf8Between(const std::string& text, std::size_t from, std::size_t to) {
    std::size_t start = text.size();
    std::size_t end = text.size();
    std::size_t index = 0;
    bool startFound = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (!startFound && index == from) {
            start = i;
            startFound = true;
        }
        if (index == to) {
            end = i;
            break;
        }
        ++index;
    }
    return start < end ? text.substr(start, end - start) : std::string();
}

std::vector<ExampleToken> describeSentenceWords(Search::DictSearch& search, const std::string& sentence) {
    VELTO_TIMED_SCOPE();
    std::vector<ExampleToken> tokens;
    if (!search.JMDICT) return tokens;
    const auto& jmdict = *search.JMDICT;
    auto words = Segmenter::words(sentence, search);
    std::size_t cursor = 0;
    for (const auto& w : words) {
        // Text the splitting passed over becomes a plain token: after a word ending at 2 and
        // before one beginning at 3, character 2 gets its own.
        if (cursor < w.begin) {
            std::string gap = utf8Between(sentence, cursor, w.begin);
            if (!gap.empty()) tokens.push_back(ExampleToken{gap});
        }
        ExampleToken token{w.text};
        if (w.known && w.hasId && PopupText::hasJapanese(w.text)) {
            auto glosses = jmdict.gloss_by_id(w.id);
            token.reading = w.reading;
            token.word = w.dictionaryForm.empty() ? token.reading : w.dictionaryForm;
            // The sense picked for this sentence goes before the entry's first gloss.
            token.meaning = !w.sense.empty() ? w.sense : glosses.empty() ? std::string() : glosses.front();
            token.isWord = !token.word.empty();
        }
        tokens.push_back(std::move(token));
        // The maximum keeps the cursor from moving back, which would repeat text as a gap.
        cursor = std::max<std::size_t>(cursor, w.end);
    }
    // A sentence that gave no words returns an empty list, not one token holding it all. The -1
    // becomes the largest size_t, so the tail runs to the end.
    if (!tokens.empty()) {
        std::string tail = utf8Between(sentence, cursor, static_cast<std::size_t>(-1));
        if (!tail.empty()) tokens.push_back(ExampleToken{tail});
    }

    // Every token goes in, plain ones by their surface, so that the flags line up with the tokens
    // by index.
    std::vector<Nihongo::SentenceSearch::Word> forCount;
    forCount.reserve(tokens.size());
    for (const auto& t : tokens) forCount.push_back({t.isWord ? t.word : t.surface, t.reading, t.isWord});
    auto flags = Nihongo::SentenceSearch::counted(forCount);
    for (std::size_t i = 0; i < tokens.size() && i < flags.size(); ++i) tokens[i].counted = tokens[i].isWord && flags[i];
    return tokens;
}

bool describeExampleWords(Search::DictSearch& search, SnippetInfo& info, const std::function<bool()>& cancel) {
    VELTO_TIMED_SCOPE();
    for (auto& word : info.words) {
        for (auto& sentence : word.examples) {
            if (cancel && cancel()) return false;
            if (sentence.tokens.empty()) sentence.tokens = describeSentenceWords(search, sentence.japanese);
        }
    }
    // Reached only when no sentence was cancelled; a stopped pass keeps the tokens made so far and
    // leaves the flag alone.
    info.exampleWordsDone = true;
    return true;
}
