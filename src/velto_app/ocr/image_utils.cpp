#include "velto_app/ocr/image_utils.h"

#include "brisktrace/brisktrace.h"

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
    cv::Mat mat(capture.height, capture.width, CV_8UC3);
    const int width = capture.width;
    for (int y = 0; y < capture.height; ++y) {
        const std::uint8_t* src = capture.pixels.data() + static_cast<std::size_t>(y) * capture.stride;
        std::uint8_t* dst = mat.ptr<std::uint8_t>(y);
        for (int x = 0; x < width; ++x, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return mat;
}

} // namespace Velto::OCR
