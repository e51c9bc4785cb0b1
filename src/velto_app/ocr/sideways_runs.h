#pragma once
// Latin letters and digits in vertical text are set sideways: each run of them is drawn as a
// horizontal line turned a quarter clockwise, running down the column as long as its letters
// are, off the em grid of the characters around it. This finds such runs in a column crop.
#include <vector>

#include "velto_app/ocr/column_cells.h"
#include "velto_app/ocr/ink.h"

namespace Velto::OCR::SidewaysRuns {

// The rows [top, bottom) of each sideways run, top to bottom; `left` and `right` bound the
// column's ink, `pitch` is the column's em.
std::vector<ColumnCells::Cell> find(const Ink::Map& ink, int left, int right, int pitch);

} // namespace Velto::OCR::SidewaysRuns
