/*
 * Measures text height from an ink map and turns it into the detector's image size. The image form
 * builds the map and hands its whole extent to the map form, which collects vertical ink runs
 * strip by strip and takes their median. A height of 0 means no measurement, and detectionSide
 * answers it with the configured side.
 */
#include "velto_app/ocr/layout/text_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "velto_app/ocr/layout/ink.h"

namespace Velto::OCR::TextScale {

namespace {

constexpr int kStripWidth = 160;
constexpr int kMinRun = 5;      // shorter runs are rules, underlines and noise
constexpr int kMinRunsToTrust = 2;

} // namespace

int estimateTextHeight(const cv::Mat& image) {
    if (image.empty() || image.depth() != CV_8U) return 0;
    const Ink::Map ink = Ink::mapOf(image);
    return estimateTextHeight(ink, cv::Rect(0, 0, ink.width, ink.height));
}

int estimateTextHeight(const Ink::Map& ink, const cv::Rect& area) {
    const cv::Rect inside = area & cv::Rect(0, 0, ink.width, ink.height);
    if (inside.empty()) return 0;

    std::vector<int> runs;
    std::vector<int> rowInk(static_cast<std::size_t>(inside.height));
    for (int left = inside.x; left < inside.x + inside.width; left += kStripWidth) {
        const int right = std::min(inside.x + inside.width, left + kStripWidth);
        for (int y = 0; y < inside.height; ++y) {
            const std::uint8_t* row = ink.row(inside.y + y);
            int count = 0;
            for (int x = left; x < right; ++x) count += row[x];
            rowInk[static_cast<std::size_t>(y)] = count;
        }
        int start = -1;
        // Goes one step past the last row, where `on` is false, to close a run that reaches the
        // bottom edge.
        for (int y = 0; y <= inside.height; ++y) {
            const bool on = y < inside.height && rowInk[static_cast<std::size_t>(y)] > 0;
            if (on && start < 0) start = y;
            if (!on && start >= 0) {
                if (y - start >= kMinRun) runs.push_back(y - start);
                start = -1;
            }
        }
    }
    if (static_cast<int>(runs.size()) < kMinRunsToTrust) return 0;
    // With an even count the upper middle run is taken: 18 and 24 give 24.
    std::nth_element(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

int detectionSide(int longest, int textHeight, int configuredSide) {
    if (longest <= 0) return configuredSide;
    if (textHeight <= 0) return configuredSide;
    const float scale = std::min(kMaxUpscale, kTargetTextHeight / static_cast<float>(textHeight));
    const int side = static_cast<int>(std::lround(static_cast<float>(longest) * scale));
    // The lower bound is capped at `longest` so that a small capture is not enlarged: 200 px with
    // 44 px text scales to 100 and is raised to 200, not 320.
    return std::clamp(side, std::min(kMinDetectionSide, longest), kMaxDetectionSide);
}

} // namespace Velto::OCR::TextScale
