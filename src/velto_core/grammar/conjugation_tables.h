#pragma once
// Conjugation tables: the forms of a dictionary word by class, built forwards from the same
// rule table the deinflector reads backwards, and the labels the word card shows.
#include <cstdint>
#include <string>
#include <vector>

namespace Grammar {

struct ConjugationForm {
    std::string name;        // grammar term of the form, e.g. "polite past"
    std::string text;        // the word in that form
    std::string formality;   // "plain" or "polite"
};

// The word in the form reached by the given steps (innermost first, as the deinflector
// reports them); empty when the rules cannot build it for that class.
std::string conjugate(const std::string& dictionaryForm, std::uint32_t wordClass,
                      const std::vector<std::string>& reasons);

namespace ConjugationTables {

// The table of a dictionary word of one class (WordClass bit); empty for other classes.
std::vector<ConjugationForm> build(const std::string& dictionaryForm, std::uint32_t wordClass);

// The table row name for a chain of steps ("polite past negative", "te-form"), empty when
// the chain has no row of its own.
std::string rowName(const std::vector<std::string>& reasons);

struct CardLabel {
    std::string kind;   // "combination", "form", or empty for nothing to show
    std::string name;
};

// From an inflection group (tense, polarity, formality, form type): a combination of the
// first three ("polite past"), or a form of its own ("te-form").
CardLabel cardLabel(const std::string& tense, const std::string& polarity, const std::string& formality,
                    const std::string& formType);

} // namespace ConjugationTables

inline constexpr std::size_t kNoHighlight = static_cast<std::size_t>(-1);

// The row to mark: the first whose text is the word, else the first whose name is the key;
// kNoHighlight when neither.
std::size_t conjugationHighlight(const std::vector<ConjugationForm>& forms, const std::string& word,
                                 const std::string& key);

} // namespace Grammar
