#pragma once
// Small kana inside a line, told from their full-size twins by their picture where the recogniser
// weighed both. The recogniser and the text around a kana mostly settle っ against つ, but a face
// whose small kana are full-size ones shrunk towards the baseline can have its っ read つ almost
// surely (行つて, すつかり), the small twin weighed only a little, and the character model does not
// overturn that. The kana's ink in its cell says which it is where the picture is clear: a small
// kana stands low for its width against the line's other kana (KanaBand), a full-size one reaches
// near the line's top (LineEndKana's measures). Faces that draw their small kana nearly as large as
// their twins (rounded gothics) have their っ read つ surely, the small twin not weighed at all, and
// stand past any limit on the band that keeps clear of every face's full-size kana; but the line's
// own full-size kana of the pair are the yardstick: a kana clearly shorter than one of them, its
// foot level, is small whatever was weighed (KanaBand::sizeAgainstTwins). Most lines hold no
// other kana of the pair: there a full-size つ, よ, や or ゆ (ツ, ヤ or ユ) is measured against the
// line's em (KanaEm), which every line has. Any other kana whose twin the recogniser did not
// weigh, or whose picture is not clear, stays as read. The line's two ends are LineEndKana's.
#include <string>
#include <utility>
#include <vector>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/rules/kana_size/kana_band.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::InnerKana {

using Cells = KanaBand::Cells;

// Whether `text` holds, between its ends, a kana whose twin the recogniser weighed too: only then
// is the line's picture measured.
bool worthMeasuring(const std::u32string& text, const LineChoices& choices);

// `text`, read from a horizontal line whole (`line`, `ink` its ink), with those kana settled by
// their size in their cells. `choices` and `cells` hold one entry per character of `text`; another
// count changes nothing.
std::u32string settled(const std::u32string& text, const LineChoices& choices, const cv::Mat& line,
                       const Ink::Map& ink, const Cells& cells);

} // namespace Velto::OCR::InnerKana
