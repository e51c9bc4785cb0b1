#pragma once
// Which dictionary entry a word of a text is, and how it is read there, as one ranked choice:
// the sense the word's place names (SenseContext), then the kind of word the analyser sees, then the entry a set phrase around it names, then the
// reading the word's place asks for (a number with its counter, the neighbours, the preference
// rows of reading_context.cpp), then the analyser's own reading, then the dictionary's common
// mark and priority; never the entry id.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace EntryChoice {

struct Candidate {
    std::uint32_t id = 0;
    std::uint32_t kinds = 0;           // EntryKind bits of the entry
    std::vector<std::string> readings; // the entry's readings, in the dictionary's order
    std::uint32_t priority = 0;        // higher for commoner entries (common mark, JLPT, fit)
    bool common = false;               // the dictionary marks the entry common
    // The word stands in kana and the entry is written so: without kanji, or usually in kana
    // (いる is 居る "to be", not 鋳る "to cast", whose kanji a text would show).
    bool writtenAsText = false;
};

// What the analyser saw over the word: the kinds its part of speech stands for (0 when it
// tells nothing) and its reading of the text as written, in either kana (empty when unknown);
// the reading the word's place asks for (ReadingContext; empty when nothing asks); and the
// entries a set phrase the word ends confirms (見当がつかぬ: 付く of 見当が付く); and the entries
// that have the sense the word's place names (の after a verb: the particle that "nominalizes
// verbs and adjectives", not 野 "field", which the analyser's noun would otherwise pick).
struct Evidence {
    std::uint32_t kinds = 0;
    std::string reading;
    std::string preferred;
    std::vector<std::uint32_t> confirmed;
    std::vector<std::uint32_t> senseFits;
    // A kanji word spelled out in kana where a noun belongs (にっき|を): a common entry goes
    // before one usually written in kana (日記 before 肉桂).
    bool spelledOut = false;
};

// How far the entry's readings fit the analyser's: the longest shared start in characters,
// with a whole match above any part.
int readingFit(const std::vector<std::string>& readings, std::string_view analyserReading);

// The best candidate: an entry with the sense the word's place names, then a kind the analyser
// confirms, then an entry a set phrase around it
// confirms, then the reading the place asks for, then the reading the analyser hears, then an
// entry written as the text writes the word, then a common entry, then priority; on a full tie
// the first given. 0 for none. (The analyser's reading outranks the common mark: over the
// Tatoeba sentences the entry it names is the one meant far more often than a common homograph:
// 値 ね, 信じ難い がたい, 外国車 しゃ.)
std::uint32_t best(const std::vector<Candidate>& candidates, const Evidence& evidence);

// The reading to show for a word with the entry's `readings`: the one its place asks for,
// else the analyser's when it is one of them, else the dictionary form when it is written in
// kana, else the reading that shares the longest start with the analyser's, else the first
// listed. Empty without readings.
std::string reading(const std::vector<std::string>& readings, std::string_view dictionaryForm,
                    const Evidence& evidence);

} // namespace EntryChoice
