/*
 * Turns the state of a word lookup into the data of a card view, one pass at a time. fillView
 * first asks needsRefresh whether refresh must rebuild the cached headline, conjugation, accents
 * and word classes, then copies them into the view. For a word with an entry it goes on to add the
 * entries, kanji rows, example order and known marks. The caches are function-local statics with
 * no locking, so they rely on a single calling thread. The analyser, lookup statistics and
 * look-alikes come from CardWorkers and are picked up on whichever pass finds them ready, while
 * dictionary reads run in place under the search lock.
 */
#include "velto_app/card/word_card_data.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <unordered_map>

#include "brisktrace/brisktrace.h"
#include "velto_app/card/card_workers.h"
#include "velto_app/card/kanji_strokes.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/setup/dictionary_state.h"
#include "velto_core/grammar/conjugation_tables.h"
#include "velto_core/grammar/construction_finder.h"
#include "velto_core/grammar/parts_of_speech.h"
#include "velto_core/grammar/word_analyzer.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/nihongo/look_alikes.h"
#include "velto_core/nihongo/pitch_accent.h"
#include "velto_core/nihongo/sentence_search.h"
#include "velto_core/notes/known_words.h"
#include "velto_core/notes/lookup_log.h"
#include "velto_core/notes/word_notes.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/text/unicode_convert.h"

namespace VeltoUI::CardData {

namespace {

// What refresh worked out for one word, kept so that a pass without changes only copies it.
// lookupStats is the exception: fillView stores it when the background answer arrives. The two
// counters only grow, so a caller can compare an earlier value to notice a change.
struct Caches {
    std::string cachedFor;
    bool withAnalyzer = false; // the analysis of cachedFor was made (or was not needed)
    WordCardModel cardModel;
    std::vector<int> accents;
    Notes::LookupStats lookupStats;
    std::vector<Card::ConjugationRow> conjugation;
    std::uint32_t conjugationEntry = 0;
    Grammar::PartsOfSpeech::Comparison partsOfSpeech;
    int refreshes = 0;
    int statsTaken = 0;
};

Caches& caches() {
    static Caches c;
    return c;
}

// Built on first use and kept, so a refresh pays for the search in the word but not for building
// the finder again.
Grammar::ConstructionFinder& constructionFinder() {
    static Grammar::ConstructionFinder finder;
    return finder;
}

// The limit counts items, not characters: seven items with a limit of 5 give the first five with
// four separators between them. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, const char* sep, std::size_t limit = SIZE_MAX) {
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) {
        if (i > 0) out += sep;
        out += items[i];
    }
    return out;
}

// Rebuilds the cached data from the first entry of the card, or from the bare word when there is
// none. A found pass must have at least one entry, since front() is taken unchecked. The steps
// depend on each other: the headword decides whether the word needs analysing, and the analysis
// gives both the inflection label and the conjugation table.
void refresh(const Pass& pass) {
    VELTO_TIMED_SCOPE();
    Caches& c = caches();
    ++c.refreshes;
    std::string headword, reading, meaning;
    const WordInfo* first = pass.found ? &pass.card->words.front() : nullptr;
    if (first) {
        // The first writing heads the card, else the first reading, so an entry without writings
        // is headed by its kana. Each list may be empty, which is why front() is guarded
        // everywhere here.
        headword = !first->writings.empty() ? first->writings.front()
                                            : (!first->readings.empty() ? first->readings.front() : std::string());
        if (!first->readings.empty()) reading = first->readings.front();
        if (!first->meanings.empty()) meaning = first->meanings.front();
        // A number and its counter: the word on screen read as a whole heads the card.
        if (!first->wholeReading.empty()) {
            headword = pass.word;
            reading = first->wholeReading;
        }
    }

    // The analyser is built off the UI thread; until it exists the card shows without it and
    // is refreshed once it arrives.
    const std::shared_ptr<const Grammar::WordAnalyzer> analyzer = first ? CardWorkers::analyzer() : nullptr;
    if (first && !analyzer) CardWorkers::requestAnalyzer();
    // With no entry there is nothing to analyse, so the data counts as complete. Otherwise false
    // makes needsRefresh ask for one more refresh when the analyser exists.
    c.withAnalyzer = !first || analyzer != nullptr;

    std::string inflectionLabel;
    std::optional<Grammar::WordAnalysisResult> analysis;
    // A word equal to its headword is already in dictionary form and has no inflection to name.
    // That also covers a number with its counter, whose headword was just set to the word itself.
    if (first && analyzer && pass.word != headword) {
        try {
            analysis = analyzer->analyze(pass.word);
            if (analysis->group) {
                const auto& g = *analysis->group;
                const auto label = Grammar::ConjugationTables::cardLabel(g.tense, g.polarity, g.formality, g.formType);
                if (label.kind == "combination")
                    inflectionLabel = Text::term("card.inflection.", label.name);
                else if (label.kind == "form")
                    inflectionLabel = Text::term("grammar.term.", label.name);
            }
        } catch (const std::exception& e) {
            // A failure costs the card its label and nothing else. If analyze itself threw,
            // analysis is still empty and the conjugation below falls back to the stored table of
            // the entry.
            BT_DEBUG("Word card: no inflection label for {}: {}\n", pass.word, e.what());
        }
    }

    // Runs without an entry too: the headword, reading and meaning are then empty, but grammar
    // constructions found in the word still get their spans.
    c.cardModel = buildWordCardModel(pass.word, headword, reading, meaning, constructionFinder().find(pass.word),
                                     inflectionLabel);

    c.conjugation.clear();
    c.conjugationEntry = 0;
    if (first && analyzer) {
        try {
            std::vector<Grammar::ConjugationForm> forms;
            std::string key;
            // A table id of 0 means the analysis names no table, so the forms stored under the
            // first entry are used instead. conjugationEntry follows the same choice, so the id in
            // the view matches the rows shown with it.
            if (analysis && analysis->tableId != 0) {
                forms = analysis->forms;
                c.conjugationEntry = analysis->tableId;
                if (analysis->group) key = analysis->group->highlightKey;
            } else {
                c.conjugationEntry = first->id;
                forms = analyzer->storedTable(first->id);
            }
            // The key stays empty unless the analysis gave a group, leaving the forms and the word
            // to decide the highlight. At most one row is marked, and an index outside the list
            // marks none.
            const std::size_t highlight = Grammar::conjugationHighlight(forms, pass.word, key);
            for (std::size_t i = 0; i < forms.size(); ++i)
                c.conjugation.push_back(Card::ConjugationRow{forms[i].name, forms[i].text, i == highlight});
        } catch (const std::exception& e) {
            BT_DEBUG("Word card: no conjugation table for {}: {}\n", pass.word, e.what());
            // The exception may come after some rows were added, so the list is emptied rather
            // than left as half a table.
            c.conjugation.clear();
        }
    }

    c.accents.clear();
    c.partsOfSpeech = Grammar::PartsOfSpeech::Comparison{};
    if (first && !headword.empty()) {
        static Velto::Metrics::Site site{"word card: accents and word classes"};
        Velto::Metrics::ScopedTimer timer{site};
        std::vector<std::string> tags;
        std::vector<Grammar::PartsOfSpeech::Morpheme> morphemes;
        {
            // The lease lives in its own block, so the search lock is let go before the word
            // classes are compared. Both the search and each dictionary in it can be null; the
            // lists then stay empty.
            auto lease = SnippetProcessor::get()->lockSearch();
            if (lease.search) {
                if (lease.search->UNIDICT) {
                    // Whichever writing the accent data lists the word under (ある as 有る).
                    std::vector<std::string> writings{headword};
                    writings.insert(writings.end(), first->writings.begin(), first->writings.end());
                    writings.insert(writings.end(), first->otherForms.begin(), first->otherForms.end());
                    const std::string accent = lease.search->UNIDICT->accent_type_of_word(writings, reading);
                    c.accents = Nihongo::parseAccentTypes(accent);
                    BT_DEBUG("Word card: accent of {} {}: {}\n", headword, reading, accent.empty() ? "none" : accent);
                    for (std::uint32_t id : lease.search->UNIDICT->lookup(headword))
                        if (const auto entry = lease.search->UNIDICT->get_entry(id))
                            morphemes.push_back({entry->pos, entry->conjType, entry->conjForm, entry->lemma});
                }
                // Named as its place reads it, as the grammar screen names it.
                if (lease.search->JMDICT)
                    tags = Grammar::PartsOfSpeech::tagsOf(lease.search->JMDICT->senses_by_id(first->id), first->sense);
            }
        }
        c.partsOfSpeech = Grammar::PartsOfSpeech::compare(tags, morphemes);
    }

    // Read in the background; the lookups line shows from the pass the answer arrives.
    if (first) CardWorkers::requestLookupStats(pass.word);

    // A miss is remembered only once the lookup has finished. While it is still running cachedFor
    // is left empty, so the same word counts as new when its entry arrives and the card is built
    // again with it.
    const bool settled = pass.card->complete && !pass.busy;
    c.cachedFor = (pass.found || settled) ? pass.word : std::string();
}

// A found word is refreshed when it differs from the cached one, and again if it was cached before
// the analyser was ready. A word without an entry is refreshed on each pass until its lookup is
// complete and idle, then left alone.
bool needsRefresh(const Pass& pass) {
    const Caches& c = caches();
    if (pass.found) {
        if (pass.word != c.cachedFor) return true;
        // Made before the analyser existed: once more now that it does.
        return !c.withAnalyzer && CardWorkers::analyzer() != nullptr;
    }
    return !(pass.word == c.cachedFor && !pass.busy && pass.card->complete);
}

// The kanji rows of the word shown, looked up once per word.
struct KanjiCache {
    // rowsFor starts empty, which could also be the word asked for, so made tells a cache not yet
    // filled from one filled for an empty word.
    std::string rowsFor;
    bool made = false;
    std::vector<KanjiFacts> rows;
};

KanjiCache& kanjiCache() {
    static KanjiCache k;
    return k;
}

// The example orders of the word shown, made once per word and state of the known words.
struct OrderCache {
    // Orders by entry id. The indices refer to the sentences as the card publishes them, not as
    // the view last showed them.
    std::map<std::uint32_t, std::vector<std::size_t>> orders;
    std::string orderedFor;
    std::uint64_t orderedKnown = 0;
};

OrderCache& orderCache() {
    static OrderCache o;
    return o;
}

} // namespace

const WordCardModel& cardModel() { return caches().cardModel; }
int refreshCount() { return caches().refreshes; }
int lookupStatsTaken() { return caches().statsTaken; }

// The set is handed out by reference to be changed in place: an id added or removed here shows in
// the entries of the next fillView without reading the notes again.
std::set<std::uint32_t>& myWords() {
    static std::set<std::uint32_t> ids = [] {
        const auto list = Notes::notesGetUserWordNotesList(0);
        return std::set<std::uint32_t>(list.begin(), list.end());
    }();
    return ids;
}

// Builds two parallel lists, where words[i] and lengths[i] describe sentence i, and leaves the
// ranking to SentenceSearch. Tokens that are not words go in by their surface text and stay marked
// as such. Length is counted in code points, since bytes would make kana and kanji look three
// times as long as Latin letters.
std::vector<std::size_t> exampleOrder(const std::vector<ExampleSentence>& sentences) {
    static Velto::Metrics::Site site{"exampleOrder"};
    Velto::Metrics::ScopedTimer timer{site};
    std::vector<std::vector<Nihongo::SentenceSearch::Word>> words;
    std::vector<std::uint64_t> lengths;
    for (const auto& s : sentences) {
        std::vector<Nihongo::SentenceSearch::Word> list;
        for (const auto& t : s.tokens) list.push_back({t.isWord ? t.word : t.surface, t.reading, t.isWord});
        words.push_back(std::move(list));
        lengths.push_back(UnicodeConvert::detail::utf8ToUtf32(s.japanese, false).size());
    }
    return Nihongo::SentenceSearch::rank(words, lengths);
}

// With the size equal to n, having no index out of range and none repeated is enough to prove that
// all are there. For n = 3, {2,0,1} passes, while {0,0,1} and {0,1,3} fail.
bool isPermutation(const std::vector<std::size_t>& order, std::size_t n) {
    if (order.size() != n) return false;
    std::vector<bool> seen(n, false);
    for (std::size_t i : order) {
        if (i >= n || seen[i]) return false;
        seen[i] = true;
    }
    return true;
}

// order[i] is the old index of the sentence that moves to place i: {2,0,1} turns A, B, C into C,
// A, B. The check must come first, because a repeated index would move from the same sentence
// twice and a large one would read past the end.
void applyOrder(std::vector<ExampleSentence>& sentences, const std::vector<std::size_t>& order) {
    if (!isPermutation(order, sentences.size())) return;
    std::vector<ExampleSentence> ordered;
    ordered.reserve(sentences.size());
    for (std::size_t i : order) ordered.push_back(std::move(sentences[i]));
    sentences = std::move(ordered);
}

// Overwrites the mark of every token, so one that is not counted ends up as not known whatever it
// held before. The reading is tried only when the word itself is unknown, and an empty reading is
// not asked about.
void markKnown(std::vector<Card::Entry>& entries, const std::function<bool(const std::string&)>& known) {
    for (auto& entry : entries)
        for (auto& sentence : entry.examples)
            for (auto& token : sentence.tokens)
                token.known = token.counted && (known(token.word) || (!token.reading.empty() && known(token.reading)));
}

std::vector<KanjiFacts> kanjiFacts(Search::DictSearch* search, const std::string& word, const SnippetInfo& card) {
    std::string fallback;
    // A word headed by its kana shows the kanji of its dictionary writing, unless it is usually
    // written in kana (これ is no lesson in 是).
    if (!card.words.empty()) {
        const WordInfo& first = card.words.front();
        if (!first.writings.empty()) fallback = first.writings.front();
        else if (!first.usuallyKana && !first.otherForms.empty()) fallback = first.otherForms.front();
    }
    std::vector<KanjiFacts> rows;
    for (char32_t cp : cardKanji(word, fallback)) {
        KanjiFacts facts;
        facts.codePoint = static_cast<std::uint32_t>(cp);
        if (search && search->KANJIDICT) {
            // An id of 0 means the dictionary lacks this kanji. Its row is still added, with the
            // code point alone, so the rows always match the kanji of the word one to one.
            if (const std::uint32_t id = search->KANJIDICT->id_by_code_point(facts.codePoint)) {
                facts.strokeCount = search->KANJIDICT->stroke_number_by_id(id);
                facts.kun = joined(search->KANJIDICT->kun_by_id(id), "  ");
                facts.on = joined(search->KANJIDICT->on_by_id(id), "  ");
                facts.meanings = joined(search->KANJIDICT->meaning_by_id(id), ", ", 5);
            }
        }
        rows.push_back(std::move(facts));
    }
    return rows;
}

// Ask for look-alikes only once their index is loaded: the answers are kept for the rest of the
// run, so an empty one from too early would stay. Rows hold the address of the stroke lists, not a
// copy, so those lists must outlive the rows.
std::vector<Card::KanjiRow> kanjiRows(const std::vector<KanjiFacts>& facts, bool withLookAlikes) {
    std::vector<Card::KanjiRow> rows;
    rows.reserve(facts.size());
    for (const auto& f : facts) {
        Card::KanjiRow row{f.codePoint, f.kun, f.on, f.meanings, f.strokeCount, &kanjiStrokesFor(f.codePoint), {}};
        if (withLookAlikes) {
            // The index does not change once loaded, and a search in it is costly: once per kanji.
            static std::unordered_map<std::uint32_t, std::vector<Nihongo::LookAlike>> s_found;
            auto found = s_found.find(f.codePoint);
            if (found == s_found.end())
                found = s_found.emplace(f.codePoint, Nihongo::LookAlikes::shared().find(f.codePoint, 8)).first;
            for (const auto& look : found->second)
                row.lookAlikes.push_back(Card::LookAlikeView{
                    look.codePoint, look.kanji, look.sharedParts.empty() ? std::string() : look.sharedParts.front(),
                    look.otherParts.empty() ? std::string() : look.otherParts.front(), &kanjiStrokesFor(look.codePoint)});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Expects a fresh view: entries are appended, and several fields are left untouched when there is
// no entry or nothing to report. The refresh comes first, since everything copied below is read
// from the caches.
void fillView(const Pass& pass, Card::Page page, Card::View& view) {
    VELTO_TIMED_SCOPE();
    if (needsRefresh(pass)) refresh(pass);
    Caches& c = caches();
    // The answer is taken after the refresh that asked for it, and only for the word the caches
    // now describe. Without an answer yet, the next pass simply tries again.
    if (pass.found && pass.word == c.cachedFor)
        if (auto stats = CardWorkers::takeLookupStats(pass.word)) {
            c.lookupStats = *stats;
            ++c.statsTaken;
            BT_DEBUG("Word card: {} looked up {} times\n", pass.word, stats->count);
        }
    view.word = pass.word;
    view.lookingUp = pass.busy;
    view.found = pass.found;
    view.noDictionariesKey = !pass.found && dictionaryState() == 2 ? installWayKey("card.no_dictionaries") : std::string();
    view.model = c.cardModel;
    if (!c.partsOfSpeech.agree) {
        view.posDictionary = c.partsOfSpeech.dictionary;
        view.posSplitting = c.partsOfSpeech.splitting;
    }
    view.accents = c.accents;
    view.lookupCount = static_cast<std::int32_t>(c.lookupStats.count);
    view.firstLookup = c.lookupStats.firstLookup;
    view.conjugationEntry = c.conjugationEntry;
    view.conjugation = c.conjugation;
    if (!pass.found) return;

    static Velto::Metrics::Site entriesSite{"word card: entries"};
    // Held in an optional so that reset() can end the measurement here, while anyExamples and the
    // other locals stay in scope for the rest of the function.
    std::optional<Velto::Metrics::ScopedTimer> entriesTimer{std::in_place, entriesSite};
    const auto& mine = myWords();
    bool anyExamples = false;
    for (const WordInfo& w : pass.card->words) {
        view.entries.push_back(Card::Entry{w.id, w.surface, w.writings, w.readings, w.meanings, w.examples,
                                           mine.count(w.id) != 0, w.otherForms, w.usuallyKana});
        anyExamples = anyExamples || !w.examples.empty();
    }
    view.examplesPending = !pass.card->exampleWordsDone && anyExamples;

    entriesTimer.reset();
    KanjiCache& k = kanjiCache();
    // Keyed by the word alone, so the second refresh for a late analyser does not take the search
    // lock again for the same kanji.
    if (!k.made || k.rowsFor != pass.word) {
        static Velto::Metrics::Site site{"word card: kanji facts"};
        Velto::Metrics::ScopedTimer timer{site};
        auto lease = SnippetProcessor::get()->lockSearch();
        k.rows = kanjiFacts(lease.search, pass.word, *pass.card);
        k.rowsFor = pass.word;
        k.made = true;
    }
    auto state = CardWorkers::lookAlikeState();
    // The load is asked for only when a word has kanji to compare, and on each such pass until the
    // index is loaded. The state is read again after a start so that this pass works with the
    // current one.
    if (state != CardWorkers::LookAlikeState::Loaded && !k.rows.empty()) {
        if (CardWorkers::startLookAlikeLoad(Settings::getMainDatabasePath())) state = CardWorkers::lookAlikeState();
    }
    {
        static Velto::Metrics::Site site{"word card: kanji rows"};
        Velto::Metrics::ScopedTimer timer{site};
        view.kanji = kanjiRows(k.rows, state == CardWorkers::LookAlikeState::Loaded);
    }

    static Velto::Metrics::Site settingsSite{"word card: settings and known words"};
    std::optional<Velto::Metrics::ScopedTimer> settingsTimer{std::in_place, settingsSite};
    view.iPlusOne = Settings::SettingsManager::get().getBool("card.examples.i_plus_one", false);
    Notes::KnownWords& known = Notes::KnownWords::shared();
    view.noKnownWords = known.empty();

    settingsTimer.reset();
    // Waits until the example words are done, because an order worked out from unfinished tokens
    // would be kept for this word until the known words change.
    if (view.iPlusOne && page == Card::Page::Examples && !view.examplesPending) {
        OrderCache& o = orderCache();
        const std::uint64_t generation = known.generation();
        if (o.orderedFor != pass.word || o.orderedKnown != generation) {
            o.orders.clear();
            for (const auto& entry : view.entries) o.orders[entry.id] = exampleOrder(entry.examples);
            o.orderedFor = pass.word;
            o.orderedKnown = generation;
        }
        // The entries are copied from the card in their published order on each pass, so the
        // cached order has to be applied each time, not just when it is made.
        for (auto& entry : view.entries) {
            const auto it = o.orders.find(entry.id);
            if (it != o.orders.end()) applyOrder(entry.examples, it->second);
        }
    }
    // Other pages skip this, as it asks about each counted token of each example. The empty check
    // is needed because markKnown passes a token's word on as it is.
    if (page == Card::Page::Examples)
        markKnown(view.entries, [&known](const std::string& w) { return !w.empty() && known.contains(w); });
}

} // namespace VeltoUI::CardData
