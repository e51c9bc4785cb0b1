#pragma once
// Whether a grab of the watched zone differs enough from the last frame that was recognised:
// the mean absolute difference of all channel bytes, in one pass and without allocating.
#include <opencv2/core.hpp>

namespace WatchFrames {

// Mean |a - b| over every byte of two 8-bit images of the same size and type; 0 for empty ones.
double meanDifference(const cv::Mat& a, const cv::Mat& b);
// True when the frame is to be recognised: no reference yet, another size or type, or a mean
// difference above the threshold.
bool changed(const cv::Mat& previous, const cv::Mat& frame, double threshold);

} // namespace WatchFrames
