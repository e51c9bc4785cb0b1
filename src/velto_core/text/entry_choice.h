#pragma once
// Which dictionary entry a word of a text is, and how it is read there: the morphological
// analyser's reading of the spot (its part of speech and reading) decides among the
// entries the written form has; the dictionary's priority breaks ties, never the entry id.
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
    // The word stands in kana and the entry is written so: without kanji, or usually in kana
    // (いる is 居る "to be", not 鋳る "to cast", whose kanji a text would show).
    bool writtenAsText = false;
};

// What the analyser saw over the word: the kinds its part of speech stands for (0 when it
// tells nothing) and its reading of the text as written, in either kana (empty when unknown).
struct Evidence {
    std::uint32_t kinds = 0;
    std::string reading;
};

// How far the entry's readings fit the analyser's: the longest shared start in characters,
// with a whole match above any part.
int readingFit(const std::vector<std::string>& readings, std::string_view analyserReading);

// The best candidate: a kind the analyser confirms, then the reading it hears, then an entry
// written as the text writes the word, then priority; on a full tie the first given. 0 for none.
std::uint32_t best(const std::vector<Candidate>& candidates, const Evidence& evidence);

// The reading to show for a word with the entry's `readings`: the analyser's when it is one
// of them, else the dictionary form when it is written in kana, else the reading that shares
// the longest start with the analyser's, else the first listed. Empty without readings.
std::string reading(const std::vector<std::string>& readings, std::string_view dictionaryForm,
                    std::string_view analyserReading);

} // namespace EntryChoice
