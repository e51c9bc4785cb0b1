#pragma once
// A screen capture turned into the image the recognition engine takes.
#include <cstdint>

#include <opencv2/core.hpp>

#include "velto_platform/common/image.h"

namespace Velto::OCR {

// 8-bit, 3-channel B, G, R rows top-down, or an empty matrix for an unusable capture. The
// capture's origin and scale are not carried over; callers pass the rectangle separately.
cv::Mat imageToMat(const Velto::Platform::Image& capture);

// A matrix of that size for a capture, not yet written: a large one is asked for in huge pages.
cv::Mat captureMat(int width, int height);

// `pixels` pixels of four bytes (B, G, R, spare) as three (B, G, R).
void bgraToBgr(const std::uint8_t* bgra, std::uint8_t* bgr, int pixels);

} // namespace Velto::OCR
