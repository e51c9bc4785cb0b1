#pragma once
// Which script a character of a read line belongs to, for the rules that settle look-alikes
// by their neighbours.
namespace Velto::OCR::CharScript {

enum class Script { Hiragana, Katakana, Kanji, Other };

// Katakana includes its small forms and the long-vowel mark ー; kanji includes 々.
Script scriptOf(char32_t c);
// Kana, kanji, Japanese punctuation or a full-width form.
bool japanese(char32_t c);
// Neither a letter nor a digit of any script the lines hold: the line's ends (0), spaces,
// punctuation. A word starts after one and ends before one.
bool boundary(char32_t c);

} // namespace Velto::OCR::CharScript
