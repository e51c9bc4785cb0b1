#pragma once
// 入 and 人, told apart by the stroke that rises to the top. Each is two strokes that part
// downwards; in 人 the one reaching the top is the stroke falling to the left, and it runs
// straight down or leftwards below its top, while in 入 it is the stroke falling to the right.
// A hand-lettered face draws 入's top slanting and bare of its hook, and the recogniser reads 人
// nearly surely (受け人れ, 寝人って). Where a character read as 人 has its top stroke drift to the
// right from its top rows to the rows a third of the way down (before the other stroke parts
// from it), it is 入. Only that way round: a small serif face's 入 shows hardly any drift, and
// the recogniser reads it well.
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/layout/ink.h"

namespace Velto::OCR::RisingStroke {

// The top rows are this share of the character's ink height, and the rows below them
// [kLowerFrom, kLowerTo) of it.
inline constexpr float kTopRows = 0.15f;
inline constexpr float kLowerFrom = 0.25f;
inline constexpr float kLowerTo = 0.4f;
// The drift, as a share of the character's width, from which the top stroke falls to the right:
// 入 drifts 0.04-0.14 in the tuning faces, 人 at most 0.02.
inline constexpr float kRightward = 0.07f;

// The columns [first, second) of each character of a line.
using Cells = std::vector<std::pair<int, int>>;

// How far (a share of its width) the top stroke of the character in columns [begin, end) of
// the upright `line` drifts right from its top rows to those below; 0 without enough ink.
float drift(const cv::Mat& line, int begin, int end);

// Whether `text` holds a character this settles: only then is the line's picture measured.
bool worthMeasuring(const std::u32string& text);

// `text` (read from the upright `line`, whose ink is `ink`) with each 人 whose top stroke falls to
// the right made 入. `cells` holds one entry per character; another count changes nothing.
std::u32string settled(const std::u32string& text, const cv::Mat& line, const Ink::Map& ink, const Cells& cells);

} // namespace Velto::OCR::RisingStroke
