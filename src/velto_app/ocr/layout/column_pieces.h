#pragma once
// Pieces of one vertical column joined back into one box. In small text the detector breaks
// a column where the ink thins out (a comma, a long-vowel bar, an exclamation mark), and the
// pieces, read apart, lose the characters at the break and come back in no clear order.
#include <vector>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::ColumnPieces {

// Boxes stacked one under another, at most this many widths apart, at least one of them a
// column, are one column when they are about as wide as each other and overlap across, or
// when the narrower lies within the column's width (a full stop set apart). Columns side by
// side never are.
inline constexpr float kMaxGap = 0.8f;

// The boxes with every such stack joined into the box around it, in the order of each
// stack's first box; the other boxes as they were.
std::vector<DetectedBox> joined(const std::vector<DetectedBox>& boxes, float tallAspect);

} // namespace Velto::OCR::ColumnPieces
