#include "velto_app/ocr/image_utils.h"

#include <cstring>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/raster.h"

namespace Velto::OCR {

cv::Mat imageToMat(const Velto::Platform::Image& capture) {
    // A stride or buffer too short for the stated size would be read past its end.
    const bool fits = capture.stride >= capture.width * 4 &&
                      capture.pixels.size() >= static_cast<std::size_t>(capture.stride) * (capture.height > 0 ? capture.height : 0);
    if (capture.width <= 0 || capture.height <= 0 || capture.pixels.empty() || !fits) {
        BT_ERROR("imageToMat: empty capture\n");
        return {};
    }
    const Raster::ImageView view{capture.pixels.data(), capture.width, capture.height, 4, capture.stride};
    const Raster::Image bgr = Raster::toThreeChannel(view);
    if (bgr.empty()) return {};
    cv::Mat mat(bgr.height, bgr.width, CV_8UC3);
    const std::size_t rowBytes = static_cast<std::size_t>(bgr.width) * 3;
    for (int y = 0; y < bgr.height; ++y) std::memcpy(mat.ptr(y), bgr.pixels.data() + y * rowBytes, rowBytes);
    return mat;
}

} // namespace Velto::OCR
