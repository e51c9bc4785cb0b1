#pragma once
// Deciding which dictionary entries a looked-up text stands for, and in which order the word
// card shows them.
#include <functional>
#include <string>
#include <vector>

#include "velto_app/lookup/snippet_info.h"

namespace Search { class DictSearch; }

// The card for text: at most 32 entries, best first. `cancel`, when set, is asked before each
// entry is built and ends the build when it answers true. A choice made in the text's line
// (its entry and reading) comes first; without one, the entry the splitting gives the text alone.
// The first entry's reading as read there leads its readings.
SnippetInfo buildSnippetCard(Search::DictSearch& search, const std::string& text, bool withExamples,
                             const std::function<bool()>& cancel, const WordChoice& choice = {},
                             ExampleSearch exampleSearch = ExampleSearch::Thorough);
// Not empty and hiragana or katakana only.
bool isKanaOnly(const std::string& text);
// The entry has no kanji writing, or JMdict notes it as usually written in kana.
bool isKanaWritten(const std::vector<std::string>& writings, const std::vector<std::string>& notes);

namespace SnippetCard {

// How a candidate entry was found; the order of the card follows it first.
enum MatchRank : int {
    BookLemma = 0,
    WholeText = 1,
    BestPlainForm = 2,
    OtherForm = 3,
    TokenEntry = 4,
    TokenText = 5,
    TokenForm = 6,
    TextPart = 7,
    ChosenWord = 8,   // the entry the word splitting chose for a text that is one word
};

struct Candidate {
    MatchRank rank = WholeText;
    std::uint64_t position = 0;
    std::uint32_t id = 0;
    std::string surface;
    std::uint32_t priority = 0;
    bool kanaWritten = false;
    std::string form;   // the entry's writing or reading that found it (the text's dictionary form)
};

int tierOf(int rank);
// Whether a goes before b on the card.
bool before(const Candidate& a, const Candidate& b);

} // namespace SnippetCard
