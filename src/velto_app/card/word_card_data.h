#pragma once
// What the word card screen shows about its word: the per-word caches (headline, grammar
// analysis, conjugation table, pitch accent, word classes, lookup statistics), the kanji rows,
// the learner's word list and the order of example sentences, assembled into a card view.
// UI thread only; dictionary queries take the word-lookup service's search lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "velto_app/card/card_view.h"
#include "velto_app/lookup/snippet_info.h"

namespace Search { class DictSearch; }

namespace VeltoUI::CardData {

struct Pass {
    std::string word;                         // the text whose card is shown
    bool busy = false;                        // a lookup is under way
    std::shared_ptr<const SnippetInfo> card;  // its published card (never null)
    bool found = false;                       // complete, for this word, with an entry
};

// Fills every View field of the card data (not the action fields), refreshing the per-word
// caches when the word changed. `page` is the card's open page.
void fillView(const Pass& pass, Card::Page page, Card::View& view);

// The cached headline of the word last refreshed.
const WordCardModel& cardModel();
// How many times the caches were refreshed (tests and the benchmark watch it).
int refreshCount();
// How many lookup statistics answers were taken in; the header may move when one arrives.
int lookupStatsTaken();

// The learner's own word list, read once per run; changed through the card.
std::set<std::uint32_t>& myWords();

// Sentence indices in the learner's order (one new word first).
std::vector<std::size_t> exampleOrder(const std::vector<ExampleSentence>& sentences);
// Whether the order names every index below n exactly once.
bool isPermutation(const std::vector<std::size_t>& order, std::size_t n);
// Puts the sentences in that order; anything but a permutation of them leaves them as they are.
void applyOrder(std::vector<ExampleSentence>& sentences, const std::vector<std::size_t>& order);
// Marks each counted token known when the learner knows its word (or its reading).
void markKnown(std::vector<Card::Entry>& entries, const std::function<bool(const std::string&)>& known);

// Facts about one kanji, looked up once per word.
struct KanjiFacts {
    std::uint32_t codePoint = 0;
    std::string kun;
    std::string on;
    std::string meanings;
    int strokeCount = 0;
};
// The kanji of the word (or of the first entry's writing when the word has none), from the
// kanji dictionary of the search (null: rows without facts).
std::vector<KanjiFacts> kanjiFacts(Search::DictSearch* search, const std::string& word, const SnippetInfo& card);
// The rows the view shows: facts, cached stroke lists and, once loaded, look-alikes.
std::vector<Card::KanjiRow> kanjiRows(const std::vector<KanjiFacts>& facts, bool withLookAlikes);

} // namespace VeltoUI::CardData
