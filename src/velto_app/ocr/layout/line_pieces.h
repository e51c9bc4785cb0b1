#pragma once
// Where a line too long for the recogniser is cut into pieces it reads one by one. The
// recogniser takes a line at most its widest input wide; a far longer one (a whole line
// across a large screen) was squeezed into that width, its characters a few pixels wide, and
// read as noise, slowly. Each cut falls in the gap with the least ink near its even place, so that no
// character is cut in two.
#include <vector>

#include <opencv2/core.hpp>

namespace Velto::OCR::LinePieces {

// A line squeezed into the recogniser's width by up to this much is still read well (its
// characters keep a third of their width); a longer one is read in pieces.
inline constexpr int kMostSqueeze = 3;

// The column ranges of an upright `line` that, resized to `recHeight` rows, are each at most
// `recMaxWidth` wide; one range, the whole line, when it fits squeezed by up to kMostSqueeze.
// In order, covering every column.
std::vector<cv::Range> of(const cv::Mat& line, int recHeight, int recMaxWidth);

} // namespace Velto::OCR::LinePieces
