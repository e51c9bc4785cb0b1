#pragma once
// A second opinion where the recogniser hesitates. A character whose likeliest class leads the
// next by little is often read surely at another scale: the span around it is cut from the line
// and read again a little wider. Where the second reading is sure, each hesitant character takes
// its class if the two readings' weights together and the decoder's knowledge of text (the
// characters around it) find it clearly the more likely. Characters drawn alike (へ/ヘ, で/て,
// 、/・), which another look does not tell apart, stay as the first reading has them. Lines the
// recogniser is sure of cost nothing more, and only the hesitant span is read again.
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/engine/line_decoder.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::UncertainSpans {

// A character whose likeliest class leads the next by less than this is hesitant.
inline constexpr float kMargin = 0.4f;
// Text fewer rows high than this is not read again: its characters hold too few pixels for
// another scale to show more, and the second reading then trades one small stroke's guess for
// another's (る/ろ, 宇/字, 軽/撃 in 14 px text).
inline constexpr int kLeastTextHeight = 15;
// The span is read again this many times as wide (the recogniser sees its characters at another
// scale against its fixed height).
inline constexpr double kStretch = 1.3;

// Reads a picture cut from the line with the same recogniser and decoder.
using Reader = std::function<RecText(const cv::Mat&)>;

// The indices of the hesitant characters of `text`.
std::vector<std::size_t> hesitant(const RecText& text);

// `first`, a horizontal line's reading, with its hesitant characters settled by a second reading
// of their span (text at least kLeastTextHeight rows high). `scores` are the recogniser's for
// `line` (its plain reading places the characters); a span is only settled where the second
// reading agrees with the first on the sure characters around it. `decoder` (may be null) weighs
// each choice in its context.
RecText settled(const RecText& first, const cv::Mat& line, const float* scores, int steps, int classes,
                const Reader& read, const LineDecoder* decoder = nullptr);

} // namespace Velto::OCR::UncertainSpans
