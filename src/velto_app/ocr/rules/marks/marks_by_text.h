#pragma once
// Kana whose voicing mark the recogniser hesitated over, read as the words around them call for.
// A hand-lettered face ends ひ's right stroke in an upward flick where び's dots stand (騒音がびど
// かった), and sets で's dots close to its body, where they read as part of て (ことがてきた). Where the
// recogniser weighed the kana's twin with or without the mark at all (kWeighed), and the decoder's
// knowledge of text finds the line likelier with the twin by more than kTextWin, the kana is the
// twin, unless the twin is plain and the cell shows a mark apart from the body. Both twins are words
// often enough (ばかり and はかり, がな and かな) that the text must be sure: the recogniser's
// reading stands otherwise.
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/engine/line_decoder.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::MarksByText {

// The recogniser weighed the twin at least this much where it read the kana.
inline constexpr float kWeighed = 0.01f;
// The decoder's text finds the line likelier with the twin by more than this (its log score). In
// the tuning set the wrong twins won by 1.31 at most, the right ones by 1.59 and more.
inline constexpr float kTextWin = 1.5f;

// The columns [first, second) of each character of a line.
using Cells = std::vector<std::pair<int, int>>;

// Whether `text` holds a kana whose twin with or without a mark the recogniser also weighed: only
// then are the line's words and picture measured.
bool worthMeasuring(const std::u32string& text, const LineChoices& choices);

// `text` (read from the upright `line`) with each such kana made its twin where the text calls for
// it. `cells` and `choices` hold one entry per character; another count changes nothing.
std::u32string settled(const std::u32string& text, const LineChoices& choices, const cv::Mat& line, const Cells& cells,
                       const LineDecoder& decoder);

} // namespace Velto::OCR::MarksByText
