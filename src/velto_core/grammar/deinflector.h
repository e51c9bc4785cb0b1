#pragma once
// Undoes inflection: every way a text can be read as an inflected form of a dictionary word,
// with the steps taken (innermost first). A form validator, when installed, says which of
// the resulting dictionary forms are real words of that class.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Grammar {

struct Deinflection {
    std::string form;                    // the dictionary form reached
    std::uint32_t wordClass = 0;         // its class (WordClass bits)
    std::vector<std::string> reasons;    // inflection steps, from the dictionary form outwards
    std::vector<std::string> chain;      // the forms passed, from the input to `form`
    std::vector<std::uint32_t> rules;    // rule table rows applied, innermost first
    bool validated = false;              // the dictionary knows the form with this class
};

// Answers whether `form` is a dictionary word of class `wordClass` (a dictionary class bit).
using FormValidator = std::function<bool(const std::string& form, std::uint32_t wordClass)>;

// Installs the validator all deinflection uses (thread-safe; an empty one removes it).
void setFormValidator(FormValidator validator);
bool hasFormValidator();
// Whether the installed validator knows the text as a dictionary word of any class.
bool isDictionaryWord(const std::string& form);

// Every dictionary-form reading of `word`, best first: validated ones, then fewer steps,
// then the order of the rule table. The word itself is never in the list.
std::vector<Deinflection> deinflect(const std::string& word);

// Whether the text ends the way a dictionary form of the class does (食べる for ichidan).
bool looksLikeDictionaryForm(const std::string& form, std::uint32_t wordClass);

} // namespace Grammar
