#include "velto_app/watch/frame_difference.h"

#include <cstdint>

namespace WatchFrames {

double meanDifference(const cv::Mat& a, const cv::Mat& b) {
    const std::size_t bytesPerRow = static_cast<std::size_t>(a.cols) * static_cast<std::size_t>(a.channels());
    const double count = static_cast<double>(a.rows) * static_cast<double>(bytesPerRow);
    if (count == 0) return 0.0;
    // Whole rows summed in integers: a 4K row of 3 channels stays far below 2^63.
    double sum = 0.0;
    for (int y = 0; y < a.rows; ++y) {
        const std::uint8_t* p = a.ptr<std::uint8_t>(y);
        const std::uint8_t* q = b.ptr<std::uint8_t>(y);
        std::uint64_t row = 0;
        for (std::size_t i = 0; i < bytesPerRow; ++i) row += static_cast<std::uint64_t>(p[i] > q[i] ? p[i] - q[i] : q[i] - p[i]);
        sum += static_cast<double>(row);
    }
    return sum / count;
}

bool changed(const cv::Mat& previous, const cv::Mat& frame, double threshold) {
    if (previous.empty() || previous.size() != frame.size() || previous.type() != frame.type()) return true;
    return meanDifference(frame, previous) > threshold;
}

} // namespace WatchFrames
