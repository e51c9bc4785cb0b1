#pragma once
// A small kana only ever follows another kana of its script (キャ, ファ), so one that starts a
// word is its full-size twin read too small: ァルファベット at a line's start, after a space or
// punctuation, or a small katakana opening a katakana word after hiragana or kanji
// (このァルバム). The small tsu (っ, ッ) starts words in speech and the counters ヵ and ヶ
// follow numerals: they stay.
#include <string>

namespace Velto::OCR::SmallKana {

std::u32string settled(const std::u32string& text);

} // namespace Velto::OCR::SmallKana
