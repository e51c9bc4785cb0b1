#pragma once
// ず whose two dots touch its bar. す draws nothing above its bar right of its stroke: its top
// there is the bar, well below the stroke's top. A hand-lettered ず sets its dots on the bar's
// right end, or runs them together into one blot that joins it, and rises there as high as the
// stroke: no mark stands apart for the voiced marks to see, and the recogniser reads す, weighing
// ず only a little (すっと for ずっと). Where a character read as す has ink in the top rows of
// the right part of its box and the recogniser weighed ず at all, it is ず.
// At 14 px two rounded gothics tuck the dots under the bar's right end instead, and the recogniser
// does not weigh ず at all. The picture alone cannot be trusted there (a neighbour's edge in a
// loosely cut cell looks the same), so with a decoder that knows text, a す whose right part
// holds ink well down its upper half, or at its top, is ず where the words around call for it.
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/engine/line_decoder.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::TouchingMarks {

// The right part of the character's box looked at, as a share of its width ...
inline constexpr float kRightPart = 0.3f;
// ... where the first ink stands at most this share of its height below its top: plain す's bar
// stands 0.08-0.23 of it down in the tuning faces, ず's dots reach the top.
inline constexpr float kDotsAtTop = 0.04f;
// Where the recogniser did not weigh ず at all, or its dots stand under the bar's right end (as
// two faces set them at 14 px), the right part's ink reaching this share of the box's height
// down its upper half (the bar alone: 0.05-0.20 in the tuning faces; ず: 0.17-0.45) ...
inline constexpr float kDotsDepth = 0.25f;
// ... or rising at its top, makes it ず where the text finds the line likelier so (its log score
// over the kana and the two after it). The text tells ずっと from すっと by little (0.1-0.8 in the
// tuning part's lines, both being words) but plain す's words by much (-1.1 and below where its
// cell showed such ink: a neighbour's edge in a loosely cut cell, mostly of proportional kana).
inline constexpr float kTextWin = 0.0f;
// Too few rows to tell a bar from the top.
inline constexpr int kLeastHeight = 8;

// The columns [first, second) of each character of a line.
using Cells = std::vector<std::pair<int, int>>;

// Whether the character in columns [begin, end) of the upright `line` has ink at the top of the
// right part of its box.
bool inkTopRight(const cv::Mat& line, int begin, int end);

// Whether `text` holds a character this settles, weighed by the recogniser as its voiced twin.
bool worthMeasuring(const std::u32string& text, const LineChoices& choices);

// `text` (read from the upright line whose ink is `ink`) with each す that the recogniser weighed
// as ず, and whose box has ink in its top right, made ず. `cells` and `choices` hold one entry per
// character; another count changes nothing.
std::u32string settled(const std::u32string& text, const LineChoices& choices, const Ink::Map& ink,
                       const Cells& cells);

// `text` with each す whose right part rises as ず's dots do, and whose words the decoder's
// knowledge of text finds likelier with ず by more than kTextWin, made ず.
std::u32string settledByText(const std::u32string& text, const Ink::Map& ink, const Cells& cells,
                             const LineDecoder& decoder);

} // namespace Velto::OCR::TouchingMarks
