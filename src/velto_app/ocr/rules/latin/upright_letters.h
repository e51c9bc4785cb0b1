#pragma once
// A column sets its Latin sideways, a run of letters laid along it; letters standing upright
// one to a cell between Japanese characters are rare, lower-case ones rarer. A face that draws
// a kana round and small (a hand-lettered の, ど) reads as a Latin letter in its cell (ｏ, Ｃｏ).
// A run of one or two letters, full-width or half-width, with kana or kanji on both sides and
// a lower-case letter in it, is the kana the recogniser weighed at each of its letters, the
// likeliest; where it weighed none at one of them the run stays. Capitals alone stay: they do
// stand upright alone (Ａさん, Ｔシャツ), as do abbreviations (ＰＣ).
#include <string>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::UprightLetters {

// Keeps the length, so the choices stay with their characters. `choices`: one list per
// character of `text`; another count counts as none (the text stays).
std::u32string settled(const std::u32string& text, const LineChoices& choices);

} // namespace Velto::OCR::UprightLetters
