#include "velto_app/watch/frame_difference.h"


namespace WatchFrames {

double meanDifference(const cv::Mat& a, const cv::Mat& b) {
    const double count = static_cast<double>(a.total()) * static_cast<double>(a.channels());
    if (count == 0) return 0.0;
    // OpenCV's L1 norm walks both images once with vector instructions and allocates nothing;
    // a byte loop of our own took about eight times as long on a moving picture.
    return cv::norm(a, b, cv::NORM_L1) / count;
}

bool changed(const cv::Mat& previous, const cv::Mat& frame, double threshold) {
    if (previous.empty() || previous.size() != frame.size() || previous.type() != frame.type()) return true;
    return meanDifference(frame, previous) > threshold;
}

} // namespace WatchFrames
