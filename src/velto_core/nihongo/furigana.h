#pragma once
// Furigana: a word's reading spread over its parts, kanji runs getting their share of the
// reading and kana standing bare.
#include <string>
#include <string_view>
#include <vector>

namespace Nihongo {

struct FuriganaSegment {
    std::string base;   // a piece of the word
    std::string ruby;   // its reading; empty where the base needs none
};

// The base texts, in order, spell `text`. Kana parts are matched against the reading (either
// script); each run of kanji takes what lies between them. When the reading does not fit
// (jukujikun with a mismatch, a wrong reading) the whole word is one segment.
std::vector<FuriganaSegment> distributeFurigana(std::string_view text, std::string_view reading);

// The furigana of `surface`, an inflected form of `dictionaryForm` whose reading is
// `reading`: the stem shared with the dictionary form keeps its kanji readings, the
// inflected ending stands bare (読みました with 読む/よむ gives 読(よ) みました).
std::vector<FuriganaSegment> distributeFuriganaForDisplay(std::string_view surface, std::string_view dictionaryForm,
                                                          std::string_view reading);

} // namespace Nihongo
