#pragma once
// What an inflected word is: its dictionary form, word class, how it was inflected and its
// whole conjugation table. Costly to make (it opens the dictionary and its word index), so
// it is made once; analyze and storedTable are safe from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velto_core/grammar/conjugation_tables.h"

namespace Search { class DictSearch; }
namespace Segmenter { class WordIndex; }

namespace Grammar {

struct ConjugationDetails {
    std::string tense;       // "past", "non-past"
    std::string polarity;    // "affirmative", "negative"
    std::string formality;   // "plain", "polite"
    std::string formType;    // the form beyond those three ("te-form", "potential"); may be empty
};

// The inflection as the word card labels it: the four details, whether the word is
// inflected at all, and the table row that names its form (for the highlight).
struct InflectionGroup {
    std::string tense;
    std::string polarity;
    std::string formality;
    std::string formType;
    bool inflected = false;
    std::string highlightKey;
};

struct WordAnalysisResult {
    std::string input;            // the word as analysed
    std::string dictionaryForm;
    std::string partOfSpeech;     // grammar term, e.g. "ichidan verb"
    std::string note;             // the inflection steps, or why nothing was found
    std::optional<float> confidence;   // 1.0: the dictionary confirms the reading
    std::optional<ConjugationDetails> details;
    std::vector<ConjugationForm> forms;   // the dictionary form's table
    std::uint32_t tableId = 0;            // the dictionary entry the table belongs to, 0 none
    std::optional<InflectionGroup> group;
    std::vector<std::string> reasons;     // inflection steps, innermost first
};

class WordAnalyzer {
public:
    // Over the main database.
    WordAnalyzer();
    // Over a given dictionary search (used by this object alone from now on).
    explicit WordAnalyzer(std::shared_ptr<Search::DictSearch> search);
    ~WordAnalyzer();

    WordAnalysisResult analyze(const std::string& word) const;
    // The words of a text as the word splitting finds them (the words a capture's boxes and
    // cards show), each analysed; a word that does not conjugate is named by the entry and
    // sense its place chose. Punctuation stands as words of its own.
    std::vector<WordAnalysisResult> analyzeWords(const std::string& text) const;
    // The conjugation table of a dictionary entry; empty when it does not conjugate or is unknown.
    std::vector<ConjugationForm> storedTable(std::uint32_t entryId) const;

private:
    std::shared_ptr<Search::DictSearch> m_search;
    std::shared_ptr<const Segmenter::WordIndex> m_index;
    mutable std::mutex m_mutex;
};

// Details of a chain of inflection steps.
ConjugationDetails detailsOf(const std::vector<std::string>& reasons);

// The word to look up at the start of a text: its longest beginning that is a dictionary
// word, as written or inflected (empty when none is, or no dictionary is installed).
std::string scanLookupPrefix(const std::string& text);
// The text cut into such words from the start; a character no word begins with stands alone.
std::vector<std::string> scanSegments(const std::string& text);

} // namespace Grammar
