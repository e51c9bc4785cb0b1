#pragma once
// Where the morphological analyser (MeCab over the installed dictionary) ends its morphemes:
// the places a word split may cut without cutting a morpheme in two. The dictionary is
// loaded once per process and shared; each thread parses with its own tagger.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace MorphemeBounds {

// One morpheme as the analyser reads it at its place in the text.
struct Morpheme {
    std::size_t begin = 0;   // code points of the text, end exclusive
    std::size_t end = 0;
    std::string pos;         // part of speech: 名詞, 動詞, 助詞...
    std::string subPos;      // its first subdivision: 代名詞, 自立, 係助詞...
    std::string detail;      // its second subdivision: 助数詞 of a counter, 引用 of a quoting と...
    std::string conjForm;    // inflected form: 基本形, 連用形... ("" for words that do not inflect)
    std::string baseForm;    // the dictionary form (the surface when the analyser gives none)
    std::string reading;     // the reading of the surface as the analyser gives it (katakana); empty when unknown
};

// The analyser's morphemes of `text` in order; empty when no analyser dictionary is loaded.
std::vector<Morpheme> morphemes(std::string_view text);
// The byte offsets where the analyser's pieces of `text` end, the last at its end: a run of
// characters the analyser groups is cut once it is 256 characters long (at a space or a
// sentence's end when there is one in its second half), so that its work grows with the text.
std::vector<std::size_t> pieceEnds(std::string_view text);
// The flags of `boundaries` from morphemes already found.
std::vector<bool> boundariesOf(const std::vector<Morpheme>& morphemes, std::size_t codePoints);

// One flag per code-point position of `text` (its length plus one): true where a morpheme
// begins or ends. Empty when no analyser dictionary is installed or it cannot be loaded.
std::vector<bool> boundaries(std::string_view text);

// Whether an analyser dictionary is loaded (loads it on first ask).
bool available();

// The analyser's cost of `word` as one word of its dictionary (lower for commoner words: 見る
// costs less than 観る); -1 when it does not read the whole text as one word it knows.
int wordCost(std::string_view word);

} // namespace MorphemeBounds
