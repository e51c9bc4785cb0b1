#pragma once
// The kanji 一 read as the long-vowel mark ー: a long vowel only ever follows kana, so a ー
// before a kanji is 一 when a kanji stands before it too (第ー回) or the word starts there
// (ー覧 at a line's start or after punctuation). After hiragana it may end a drawn-out word,
// so there it is 一 only when the recogniser itself weighed 一.
#include <string>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::KanjiOne {

// `choices`: one list per character of `text`; another count counts as none.
std::u32string settled(const std::u32string& text, const LineChoices& choices);

} // namespace Velto::OCR::KanjiOne
