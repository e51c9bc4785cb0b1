#pragma once
// How tall the text of a capture is, measured on its pixels before any model runs, and the
// detection size that follows from it: large text is detected on a smaller image (faster),
// small text at the capture's full size whatever the configured side (so that it is not
// lost). Enlarging beyond the capture was measured too: the detector then draws tighter
// boxes that cut the first and last characters, so it is not done.
#include <opencv2/core.hpp>

#include "velto_app/ocr/layout/ink.h"

namespace Velto::OCR::TextScale {

// Text height (ink rows of one line, pixels) the detector is given: lines are found as
// well at 22 as at 26 (the benchmark's fonts, 22 and 32 px) in about three quarters of the
// time; below 22 the boxes of 30 px lines drift from the ink.
inline constexpr float kTargetTextHeight = 22.0f;
inline constexpr float kMaxUpscale = 1.0f; // never beyond the capture's own size
inline constexpr int kMaxDetectionSide = 2048;
inline constexpr int kMinDetectionSide = 320;

// The median height of the ink runs of the capture's rows, taken per vertical strip so that
// side-by-side blocks do not merge; 0 when there is no ink to measure (a blank capture, a
// photograph without a plain background).
int estimateTextHeight(const cv::Mat& image);
// The same over the rows and columns of `area` only (the part of the capture holding the text).
int estimateTextHeight(const Ink::Map& ink, const cv::Rect& area);

// The longest detection side for a capture whose longest side is `longest`: scaled so that
// text of `textHeight` becomes about the target height. Without a measurement the
// configured side holds.
int detectionSide(int longest, int textHeight, int configuredSide);

} // namespace Velto::OCR::TextScale
