#include "velto_app/ocr/engine/image_utils.h"

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/huge_pages.h"

namespace Velto::OCR {

cv::Mat imageToMat(const Velto::Platform::Image& capture) {
    // A stride or buffer too short for the stated size would be read past its end.
    const bool fits = capture.stride >= capture.width * 4 &&
                      capture.pixels.size() >= static_cast<std::size_t>(capture.stride) * (capture.height > 0 ? capture.height : 0);
    if (capture.width <= 0 || capture.height <= 0 || capture.pixels.empty() || !fits) {
        BT_ERROR("imageToMat: empty capture\n");
        return {};
    }
    // One pass straight into the matrix the recogniser reads: a large capture is several
    // megabytes, and every extra copy costs the capture both time and a peak of memory.
    cv::Mat mat = captureMat(capture.width, capture.height);
    for (int y = 0; y < capture.height; ++y)
        bgraToBgr(capture.pixels.data() + static_cast<std::size_t>(y) * capture.stride, mat.ptr<std::uint8_t>(y),
                  capture.width);
    return mat;
}

cv::Mat captureMat(int width, int height) {
    cv::Mat mat(height, width, CV_8UC3);
    Velto::Platform::HugePages::advise(mat.data, mat.total() * mat.elemSize());
    return mat;
}

void bgraToBgr(const std::uint8_t* bgra, std::uint8_t* bgr, int pixels) {
    for (int x = 0; x < pixels; ++x, bgra += 4, bgr += 3) {
        bgr[0] = bgra[0];
        bgr[1] = bgra[1];
        bgr[2] = bgra[2];
    }
}

} // namespace Velto::OCR
