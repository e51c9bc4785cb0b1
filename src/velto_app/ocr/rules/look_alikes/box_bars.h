#pragma once
// 口, 日 and 目, told apart by their bars. Each is a box; 口 has no bar inside it, 日 one and 目
// two, and at small sizes the recogniser weighs them by the box's proportions more than by its
// bars: a tall Mincho 日 read as 目 (夕目 for 夕日), a hand-lettered 口 read as 日 (日癖 for 口癖),
// a light serif 目 at 14 px read as 日 (項日). Down the middle of the box, between its sides, the
// bars stand as rows of ink with paper between them; where the recogniser weighed the member of
// the three that so many bars make, and the paper between every two bars is clear, it is that one.
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::BoxBars {

// The middle columns: the box's width less this share of it on either side (its sides and the
// ends of bars that do not reach them).
inline constexpr float kSide = 0.3f;
// A row of the middle is paper up to this share of the strongest row's ink.
inline constexpr float kPaperShare = 0.1f;
// Two bars lie apart where the faintest row between them holds at most this share of the fainter
// one's strongest row; less deep a dip leaves open whether the box draws one bar or two.
inline constexpr float kValley = 0.5f;
// The box's top and bottom bars lie within this share of its height from its top and bottom.
inline constexpr float kEdgeRows = 0.3f;
// The bars inside are counted only where each carries at least this share of the heaviest bar's
// ink: lighter, a bar may be a neighbour's crumb or a hairline the rendering blurred away; where
// two bars ran together, the one run weighs about twice the others.
inline constexpr float kLikeWeight = 0.55f;
// The recogniser weighed the other member at least this much (among its choices at all).
inline constexpr float kWeighed = kChoiceFloor;

// The columns [first, second) of each character of a line.
using Cells = std::vector<std::pair<int, int>>;

// How many bars the character in columns [begin, end) of the upright `line` draws across its
// middle, its top and bottom included; 0 where two bars are not parted by clear paper or there is
// too little ink. `faint`: the line's ink with its faint edges (Ink::faintOf).
int barsIn(const cv::Mat& line, const Ink::Map& faint, int begin, int end);

// 口, 日 or 目 for a box of that many bars; 0 for another count.
char32_t boxOf(int bars);

// Whether `text` holds a box the recogniser also weighed as another: only then is the line's
// picture measured.
bool worthMeasuring(const std::u32string& text, const LineChoices& choices);

// `text` (read from the upright `line`) with each box made the one its bars draw, where the
// recogniser weighed that one. `cells` and `choices` hold one entry per character; another count
// changes nothing.
std::u32string settled(const std::u32string& text, const LineChoices& choices, const cv::Mat& line, const Cells& cells);

} // namespace Velto::OCR::BoxBars
