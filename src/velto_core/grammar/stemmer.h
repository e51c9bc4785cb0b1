#pragma once
// The deinflector as the programs use it: given a word, its dictionary forms and how each
// was reached. Made with a word, or empty and then given one with word(text).
#include <string>
#include <vector>

#include "velto_core/grammar/deinflector.h"

namespace Grammar {

class BaseStemmer {
public:
    explicit BaseStemmer(std::string word = {});
    virtual ~BaseStemmer();

    // Gives the stemmer a new word (recomputed at once).
    void word(const std::string& text);
    const std::string& word() const { return m_word; }

    // Whether some rule chain reads the word as an inflected form.
    bool isInflected() const { return !m_readings.empty(); }
    // The dictionary form of the word that the dictionary confirms; empty when none is.
    std::string bookLemma() const;
    // The most likely dictionary form (confirmed ones first); empty when the word is not inflected.
    std::string bestPlainForm() const;
    // The word with only its outermost inflection undone (食べなかった -> 食べない); empty when none.
    std::string String() const;
    // Every dictionary form reached, best first, each once.
    std::vector<std::string> allPlainForms() const;
    // The best dictionary form when the word is inflected, else the word itself.
    std::string stemIfInflected() const;
    // Each rule chain on a line: "食べた → 食べる [ichidan verb]: past", marked when the
    // dictionary confirms it, with the forms passed and the rule table rows applied.
    std::string explain() const;

    const std::vector<Deinflection>& readings() const { return m_readings; }

private:
    std::string m_word;
    std::vector<Deinflection> m_readings;
};

// The concrete stemmer the programs make; it adds nothing to the base.
class Stemmer : public BaseStemmer {
public:
    explicit Stemmer(const std::string& word) : BaseStemmer(word) {}
    ~Stemmer() override = default;
};

} // namespace Grammar
