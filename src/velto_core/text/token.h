#pragma once
// One word of a split text.
#include <cstdint>
#include <string>
#include <vector>

namespace Tokenizer {

struct Token {
    std::string text;                   // the word as it stands in the text
    std::uint64_t begin = 0;            // code points of the text, end exclusive
    std::uint64_t end = 0;
    std::uint32_t id = 0;               // dictionary entry, when hasId
    bool hasId = false;
    bool known = false;                 // the dictionary knows the word (as written or inflected)
    std::string dictionaryForm;         // the form the entry is listed under (the text itself when not inflected)
    std::string reading;                // the entry's reading as read here (dictionary words only)
    std::string textReading;            // an inflected word's text as the analyser reads it (hiragana; empty when unknown)
    std::vector<std::string> reasons;   // inflection steps from the dictionary form, innermost first
    std::string sense;                  // the first gloss of the entry's sense the word's place asks for
                                        // (の ending a question: "indicates question"); empty: the dictionary's order
};

} // namespace Tokenizer
