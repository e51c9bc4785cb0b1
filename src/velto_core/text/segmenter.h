#pragma once
// Splits Japanese text into the words a learner expects: the cheapest path through a
// lattice of dictionary words and their inflected forms, with text the dictionary does not
// know grouped by script (a katakana run, a kanji run, Latin letters and digits).
#include <string_view>
#include <vector>

#include "velto_core/text/token.h"

namespace Search { class DictSearch; }

namespace Segmenter {

class WordIndex;

// Words in text order. White space is no word; punctuation stands as words of its own
// that the dictionary does not know. Without a word dictionary every run is unknown.
std::vector<Tokenizer::Token> words(std::string_view text, Search::DictSearch& search);
// The finer words inside a text that is one word (日本語 -> 日本, 語): the best split that
// does not take the whole text as one word; empty for a single character.
std::vector<Tokenizer::Token> parts(std::string_view text, Search::DictSearch& search);

// The same over an index made without a database (the search, when given, picks among
// several entries of one word by their priority).
std::vector<Tokenizer::Token> words(std::string_view text, const WordIndex& index,
                                    Search::DictSearch* search = nullptr);
std::vector<Tokenizer::Token> parts(std::string_view text, const WordIndex& index,
                                    Search::DictSearch* search = nullptr);

} // namespace Segmenter
