#pragma once
// A vertical column read as a horizontal line: the upright column crop is cut into
// character cells (one em square each: the regular grid whose cuts cross the least ink of
// the rows' projection profile, its pitch near the column's ink width) and the cells are
// laid out left to right, so the recogniser sees each character standing upright as in
// horizontal text.
#include <functional>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::ColumnCells {

// Rows [top, bottom) of the column crop that hold one character.
struct Cell {
    int top = 0;
    int bottom = 0;
};

// The character cells from top to bottom; empty when the column has no clear pitch (fewer
// than two cells, or ink too thin to measure).
std::vector<Cell> findCells(const cv::Mat& column);

// The cells as one line, each upright in a slot of the pitch's width, on the column's
// background. Vertical forms are turned back: a long vertical bar (the long-vowel mark of
// vertical text) lies down, and small punctuation in the cell's top right moves to the
// bottom left where horizontal text has it, and corner brackets set vertically (﹁ ﹂) turn
// back a quarter. A run of Latin letters or digits set sideways (turned a quarter clockwise,
// as long as its letters, off the grid) is turned back and put in its place whole, the
// characters on either side cut on grids of their own. Empty when no cells are found.
// `uncertain` (when given) tells whether a cut between two cells had to cross ink: the cells
// may then split or join characters. With `read` (the recogniser's reading of a line), stretches
// whose shape leaves it open whether they are sideways Latin (capitals, short runs, a lone
// digit) are read turned back and upright, and turned back where that reads as sure Latin and
// better than upright.
// `sideways` (when given) receives the columns [first, second) of the line that the runs set
// sideways fill: their Latin is half-width, whatever width the recogniser reads it at.
// `cells` (when given) receives how many cells the line's upright parts hold: each holds one
// character (two digits set upright side by side in one em excepted).
using LineReader = std::function<RecText(const cv::Mat& line)>;
using Span = std::pair<int, int>;
cv::Mat columnAsLine(const cv::Mat& column, bool* uncertain = nullptr, const LineReader* read = nullptr,
                     std::vector<Span>* sideways = nullptr, int* cells = nullptr);

} // namespace Velto::OCR::ColumnCells
