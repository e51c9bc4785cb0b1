#pragma once
// The long-vowel mark of a column, read as a Latin stroke. Vertical text sets ー as a bar down the
// middle of its cell; the cells lay it down where its ink is one clean stroke (ColumnCells), but a
// thin face's bar, broken at small sizes or drawn a little off the upright, stays standing, and the
// recogniser reads the standing stroke as ｌ, Ｉ, 1 or リ. Between Japanese characters a lone
// stroke is rare, and its ink tells it apart: ー is one thin straight stroke through most of the
// band of the line's characters, where 1 has its flag and foot, リ two strokes; and it follows a
// kana, where a number's 1 stands before its counter's kanji. A stroke among digits or letters, or
// before a kanji (第1章, 1時), stays as read.
#include <string>

#include <opencv2/core.hpp>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/rules/kana_size/kana_band.h"

namespace Velto::OCR::ColumnBars {

using Cells = KanaBand::Cells;

// Whether `text` holds a stroke between Japanese characters, where a bar may have been read.
bool worthMeasuring(const std::u32string& text);

// Whether the ink in columns [begin, end) is one thin straight upright stroke through most of
// `band`, the band of the line's full-size characters; `unbroken`: without a row's break.
bool barIn(const Ink::Map& ink, int begin, int end, const KanaBand::Band& band, bool unbroken = false);

// `text`, read from a column laid out as a line of cells (`line`, `ink` its ink, `cells` one per
// character), with each such stroke whose ink is a bar read ー, and each ！ after katakana or ー
// whose ink over the floor is a bar without a break: the bar is looked for in the line's
// faint ink (Ink::faintOf), where a hairline holds together. Another count of cells changes nothing.
std::u32string settled(const std::u32string& text, const cv::Mat& line, const Ink::Map& ink, const Cells& cells);

} // namespace Velto::OCR::ColumnBars
