#pragma once
// Furigana: a word's reading spread over its parts, kanji runs getting their share of the
// reading and kana standing bare.
#include <functional>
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

// The furigana of a word as it stands in a text, whatever joins it: as
// distributeFuriganaForDisplay, and where that leaves a kanji run bare (過 of 買い過ぎた), the
// text's own reading (`textReading`, the analyser's, empty when unknown) spread over the word
// when it gives every kanji run a reading and agrees with the dictionary's over the stem.
std::vector<FuriganaSegment> distributeFuriganaOfWord(std::string_view surface, std::string_view dictionaryForm,
                                                      std::string_view reading, std::string_view textReading);

// A kanji's readings as its kanji dictionary lists them: on readings in either kana, kun readings
// with a '.' before their okurigana (ひ.く).
using KanjiReadings = std::function<std::vector<std::string>(char32_t)>;

// The segments with each run of several kanji split kanji by kanji, where the kanji's own
// readings spell the run's reading exactly (引数 ひきすう: 引 ひき, 数 すう); a reading may be voiced
// at a kanji's start (ぐち of 出口), doubled at its end (がっ of 学校), and a kun reading may end in
// the i-row of its okurigana (ひき of 引く). A run no split explains stays whole.
std::vector<FuriganaSegment> splitOverKanji(std::vector<FuriganaSegment> segments, const KanjiReadings& readingsOf);

} // namespace Nihongo
