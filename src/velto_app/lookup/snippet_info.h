#pragma once
// What a word card holds: the dictionary entries of a looked-up text, with readings,
// meanings, kanji writings and example sentences split into words. Built on the word-lookup
// worker (or by the dictionary screen) while it holds the lookup service's search lock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "velto_app/text/word_choice.h"

namespace Search { class DictSearch; }

struct ExampleToken {
    std::string surface;  // the token's bytes as they stand in the sentence
    std::string word;     // first kanji writing of the entry, else its first reading; empty for no word
    std::string reading;  // the entry's first reading
    std::string meaning;  // the entry's first English gloss (of the sense the word's place asks for)
    bool isWord = false;
    bool counted = false; // a word the learner's i+1 count looks at
    bool known = false;   // set by the word card on its own copies
};

struct ExampleSentence {
    std::string japanese;
    std::string english;  // the first translation, may be empty
    std::vector<ExampleToken> tokens;
};

// How far a word's example sentences are looked for. A word written with kanji that the
// sentence index gives few sentences is also looked for in sentences that merely hold its
// writing, split to see whether they use this word there (a compound the index lists only as
// its parts). That splitting reads much of the morpheme dictionary: the cards built ahead for
// every word of a capture leave it to the card that is opened.
enum class ExampleSearch { IndexOnly, Thorough };

struct WordInfo {
    // Fills the entry from the lookup service's search, which the caller holds locked.
    WordInfo(unsigned int id, bool withExamples, std::string surface);
    // The same from a search the caller holds. `form` is the entry's writing or reading the
    // text used (its dictionary form), `reading` the reading it has there; either may be empty.
    // `sense` is the first meaning of the sense the word's place asks for, which then leads the
    // meanings (empty: the dictionary's order).
    WordInfo(Search::DictSearch& search, unsigned int id, bool withExamples, std::string surface,
             const std::string& form = {}, const std::string& reading = {}, const std::string& sense = {},
             ExampleSearch exampleSearch = ExampleSearch::Thorough);

    // Whether the thorough search for example sentences is still to be made.
    bool examplesPending() const { return m_examplesPending; }
    // Makes it, as a card built with ExampleSearch::Thorough would have; false when `cancel`
    // stopped it (the word is then as it was).
    bool completeExamples(Search::DictSearch& search, const std::function<bool()>& cancel);

    std::uint32_t id = 0;
    std::vector<std::string> readings;     // the headword's reading first
    std::vector<std::string> meanings;
    std::string sense;                     // the first meaning of the sense the word's place asks for, or empty
    std::vector<ExampleSentence> examples; // at most kMaxExamples
    // The headword first when it is written with kanji; empty when the word is headed by its
    // kana (これ, or たべる as the text wrote it), which is then readings.front().
    std::vector<std::string> writings;
    std::vector<std::string> otherForms;   // the entry's kanji spellings other than the headword
    bool usuallyKana = false;              // headed by its kana as the dictionary notes the word
    std::string surface;
    // The reading of the word on screen when the entry is only its counter (さんばい of 三杯 for
    // 杯); empty otherwise.
    std::string wholeReading;

    static constexpr std::size_t kMaxExamples = 5;

private:
    void fill(Search::DictSearch& search, bool withExamples, const std::string& form, const std::string& reading,
              const std::string& sense, ExampleSearch exampleSearch);
    void takeExamples(Search::DictSearch& search, const std::vector<std::uint32_t>& sentenceIds);

    bool m_examplesPending = false;
    std::vector<std::uint32_t> m_exampleIds;   // the sentences found so far, while the search is pending
};

struct SnippetInfo {
    bool complete = false;        // the lookup ran to its end
    std::vector<WordInfo> words;  // best first, at most 32
    bool exampleWordsDone = false;
};

// Makes the thorough example search of every word of the card that still waits for it; false
// when `cancel` stopped it. Sentences it adds have no tokens yet.
bool completeExamples(Search::DictSearch& search, SnippetInfo& info, const std::function<bool()>& cancel);
// Whether some word of the card waits for it.
bool examplesPending(const SnippetInfo& info);
// Gives every example sentence of the card its tokens; false when `cancel` stopped it.
bool describeExampleWords(Search::DictSearch& search, SnippetInfo& info, const std::function<bool()>& cancel);
// The tokens of one sentence: its words with their first reading and meaning, and the text
// between them.
std::vector<ExampleToken> describeSentenceWords(Search::DictSearch& search, const std::string& sentence);
// The part of text between code-point indices from (included) and to (excluded); to may be
// the largest size_t for "up to the end".
std::string utf8Between(const std::string& text, std::size_t from, std::size_t to);
// text without trailing ASCII white space.
std::string trimTrailingSpace(const std::string& text);
