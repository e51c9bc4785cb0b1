#pragma once
// The reading comma against the middle dot, told by where the mark stands. The recogniser sees one
// small blob either way, and in some faces weighs 、 and ・ nearly alike; the picture decides: a
// horizontal line sets 、 low in its em, on the line's base, and ・ in the middle, at the height of
// the kana's centre. A column read as a line of cells (ColumnCells) has its 、 moved from the top
// right of its cell to where horizontal text has it, and its ・ left in the middle, so the same
// measure holds there. The mark's height is taken against the line's own full-size characters
// (the median top and bottom of their cells' ink), which every face and size scales alike.
#include <optional>
#include <string>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/rules/kana_size/kana_band.h"

namespace Velto::OCR::MarkPlace {

using Cells = KanaBand::Cells;

// Whether `text` holds a mark whose place is worth measuring.
bool worthMeasuring(const std::u32string& text);

// Where a mark stands against the band of the line's full-size characters, in the band's height:
// its centre's height (0 at the band's top, 1 at its bottom), and how far its centre stands right
// of the middle of the gap between its neighbours' ink (left of it, below 0).
struct Place {
    float height = 0.0f;
    std::optional<float> across; // none without a full-size character either side
    bool ring = false;           // the mark closes round a hole, as 。 does
};

// The place of the mark in columns [begin, end) of character `i`, the mark being the largest
// piece of ink that lies inside the columns and is small beside the band. None where there is no
// such piece, another piece nearly as large, a piece far longer one way than the other (a bar, not
// a mark), or too few characters to give a band.
std::optional<Place> placeOf(const std::u32string& text, const Ink::Map& ink, const Cells& cells, std::size_t i);

// `text`, read from an upright line (`ink` its ink, `cells` one per character), with each 、 whose
// mark stands in the middle read ・, and each ・ whose mark stands where a comma does read 、: low and
// to the left, or in a `column` (laid out as cells or turned whole) high and to a side, where the
// column sets it; read 。 where the mark there is a ring. Another count of cells changes nothing; a
// mark whose place is not clear stays.
std::u32string settled(const std::u32string& text, const Ink::Map& ink, const Cells& cells, bool column);

} // namespace Velto::OCR::MarkPlace
