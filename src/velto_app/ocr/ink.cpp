/*
 * Marks which pixels of an image are ink by their contrast with the background. mapOf reduces
 * pixels to levels through brightness, takes the commonest level as background and marks cells far
 * enough from it on either side, so dark text on light and light text on dark both count.
 */
#include "velto_app/ocr/ink.h"

#include <array>
#include <cstdlib>

namespace Velto::OCR::Ink {

// The weights add up to 256, so the shift by 8 brings white back to exactly 255.
int brightness(const std::uint8_t* pixel, int channels) {
    if (channels < 3) return pixel[0];
    // B, G, R weighted as the eye weighs them.
    return (pixel[0] * 29 + pixel[1] * 150 + pixel[2] * 77) >> 8;
}

Map mapOf(const cv::Mat& image) {
    Map map;
    if (image.empty() || image.depth() != CV_8U) return map;
    const int channels = image.channels();
    map.width = image.cols;
    map.height = image.rows;
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(map.width) * map.height);
    std::array<int, 256> histogram{};
    for (int y = 0; y < map.height; ++y) {
        const std::uint8_t* src = image.ptr<std::uint8_t>(y);
        std::uint8_t* dst = levels.data() + static_cast<std::size_t>(y) * map.width;
        for (int x = 0; x < map.width; ++x, src += channels) {
            dst[x] = static_cast<std::uint8_t>(brightness(src, channels));
            ++histogram[dst[x]];
        }
    }
    // The mode over a small window of levels, so that a slightly noisy background still
    // has one clear peak.
    int best = 0, bestCount = -1;
    for (int v = 0; v < 256; ++v) {
        int count = 0;
        for (int d = -2; d <= 2; ++d) {
            if (v + d >= 0 && v + d < 256) count += histogram[static_cast<std::size_t>(v + d)];
        }
        // The first window to reach the highest count wins: an image wholly at 255 gets background
        // 253, whose window already covers it.
        if (count > bestCount) {
            bestCount = count;
            best = v;
        }
    }
    map.background = best;
    map.cells.resize(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) map.cells[i] = std::abs(levels[i] - best) >= kMinContrast ? 1 : 0;
    return map;
}

} // namespace Velto::OCR::Ink
