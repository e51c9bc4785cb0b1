#pragma once
// Room around a line before it is read. The detector's boxes hug the ink: a box can end on
// the last stroke of a character or a small full stop, and the recogniser, trained on lines
// cut with some background around them, then drops or misreads the characters at the ends
// (dark themes and small text most of all). Each horizontal line is grown along and across
// by a fraction of its height, but never more than half-way to a neighbouring box, so that
// tightly set lines do not bring their neighbours' ink into the crop.
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::CropMargins {

// Fractions of the line's height, measured on the benchmark's fonts and the web page.
inline constexpr float kAlong = 0.3f;   // before the first and after the last character
inline constexpr float kAcross = 0.25f; // above and below
// Of a column's width, above and below it. A full stop that a face sets in the bottom left of
// its em, apart from the column's last character, is often left out of the detector's box.
inline constexpr float kColumnAlong = 1.0f;

// Pixels to add on each side of a box, in the box's own directions.
struct Margins {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// The margins for every box of a pass; tall boxes (columns) get room along them only, as the
// column cutter measures their width and sets the rest.
std::vector<Margins> marginsFor(const std::vector<DetectedBox>& boxes, float along = kAlong, float across = kAcross);

// The quad (top-left, top-right, bottom-right, bottom-left) grown by the margins.
std::vector<cv::Point2f> grown(const std::vector<cv::Point2f>& quad, const Margins& margins);

} // namespace Velto::OCR::CropMargins
