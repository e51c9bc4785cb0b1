#pragma once
// A small kana that starts a line or column where a word was wrapped (キ|ャッシュ, コンピ|ュータ):
// browsers and typesetters with loose line breaking set it there. On its own a line that starts
// with a small kana reads as its full-size twin (SmallKana: no word starts with one), but where
// the line or column before it ends in a kana the small one completes (キャ, ピュ, ティ across the
// break), the break decides as the inside of a line would: the kana is small where the recogniser
// weighed its small twin and the character model finds the two lines, read on across the break,
// likelier with it by more than SmallKanaText::kTextWin. Where no line comes before, the first kana
// stays as the line's own rules read it.
#include <string>
#include <vector>

#include "velto_app/ocr/engine/line_decoder.h"
#include "velto_app/ocr/engine/ocr_engine.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::WrappedKana {

// For each line, the index of the line it carries on from: the line just above it in a
// paragraph (starting where it starts, about a line's height over it) or the column just to its
// right (starting at its top); -1 where none does.
std::vector<int> linesBefore(const std::vector<OCRTextResult>& lines);

// `text` with its first kana read small where the line it carries on from, `before`, ends in a
// kana that the small twin completes, the recogniser weighed that twin in `choices` (one list per
// character of `text`) and `decoder`'s text across the break calls for it.
std::u32string settled(const std::u32string& before, const std::u32string& text, const LineChoices& choices,
                       const LineDecoder& decoder);

// Every line of `lines` so settled against the line it carries on from; `choices` holds one
// LineChoices per line.
void settleAll(std::vector<OCRTextResult>& lines, const std::vector<LineChoices>& choices, const LineDecoder& decoder);

} // namespace Velto::OCR::WrappedKana
