#pragma once
// A screen capture turned into the image the recognition engine takes.
#include <opencv2/core.hpp>

#include "velto_platform/common/image.h"

namespace Velto::OCR {

// 8-bit, 3-channel B, G, R rows top-down, or an empty matrix for an unusable capture. The
// capture's origin and scale are not carried over; callers pass the rectangle separately.
cv::Mat imageToMat(const Velto::Platform::Image& capture);

} // namespace Velto::OCR
