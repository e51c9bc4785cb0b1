#pragma once
// Kanji and kana drawn alike (力/カ, 口/ロ, 夕/タ, 二/ニ, 卜/ト, へ/ヘ), settled by the script
// of their neighbours where the word around them leaves no doubt:
// - a lone katakana among kanji is the kanji (協カ → 協力, ロ座 → 口座), and a lone ヘ among
//   kanji and hiragana is the particle へ; next to a kanji on one side only, the twin must
//   also be among the recogniser's own choices when they are known, or the decoder's knowledge
//   of text must find the line likelier with it by more than kTextWin (its log score over the
//   twin and the two characters after it: ニ人で → 二人で, ゆっくりタ飯 → ゆっくり夕飯; the text
//   knows ト長調 and カ行 as they are). The counter カ after a numeral (三カ月, 何カ国) stays;
// - a kanji ending a katakana word before a space, punctuation or the line's end is the
//   katakana (テキス卜 → テキスト). 力 and へ are left: ブランド力 and ゲームへ are words.
// 用 and 川, both kanji, are told apart only by the recogniser: 川 is 用 when 用 was weighed
// at least kUseShare as much, next to other Japanese text.
#include <string>

#include "velto_app/ocr/engine/line_decoder.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::ContextTwins {

inline constexpr float kUseShare = 0.25f;
// Above what a kanji gets beside a neighbour the model never saw with it (there the far more
// common katakana wins), below what a word the model knows gives it.
inline constexpr float kTextWin = 0.3f;

// `choices`: one list per character of `text`; another count counts as none. `decoder`: null
// for none.
std::u32string settled(const std::u32string& text, const LineChoices& choices, const LineDecoder* decoder = nullptr);

} // namespace Velto::OCR::ContextTwins
