#pragma once
// Latin letters and digits in vertical text are set sideways: each run of them is drawn as a
// horizontal line turned a quarter clockwise, running down the column as long as its letters
// are, off the em grid of the characters around it. This finds such runs in a column crop.
#include <vector>

#include "velto_app/ocr/layout/column_cells.h"
#include "velto_app/ocr/layout/ink.h"

namespace Velto::OCR::SidewaysRuns {

// The rows [top, bottom) of each sideways run, top to bottom; `left` and `right` bound the
// column's ink, `pitch` is the column's em.
std::vector<ColumnCells::Cell> find(const Ink::Map& ink, int left, int right, int pitch);

// Stretches that may be sideways runs too short or of letters too tall for `find` to be sure
// of (PC, NHK, m and w): blobs standing where letters stand, more to the em than
// kana come, apart from `runs`. Only the recogniser can tell them from kana of that size.
// `trimmed` leaves out the strokes thinner than a letter's body at the stretch's ends, which may
// be a kana's set close to the run (the strokes of こ); it is empty when there are none.
struct Candidate {
    ColumnCells::Cell whole;
    ColumnCells::Cell trimmed;
};
std::vector<Candidate> candidates(const Ink::Map& ink, int left, int right, int pitch,
                                  const std::vector<ColumnCells::Cell>& runs);

} // namespace Velto::OCR::SidewaysRuns
