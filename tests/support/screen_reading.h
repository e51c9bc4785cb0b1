#pragma once

// Reading a screenshot back as a user would: the text in a part of it, by the program's own
// recogniser, and where ruby stands against its base. A shot is given as its size and a
// `pixel(x, y, r, g, b)` callable, so any test's screenshot type serves.
// The test program defines VELTO_BIN_DIR (where the built models are) and links the OCR code.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velto_app/ocr/engine/paddleocr_engine.h"

namespace TestSupport {

// The lines the recogniser reads in a BGR picture; none when the models do not load.
inline std::vector<std::string> recognisedLines(const std::vector<std::uint8_t>& bgr, int width, int height)
{
    // One engine for the test program: loading the models is the slow part.
    static Velto::OCR::PaddleOCREngine engine([] {
        const std::filesystem::path models = std::filesystem::path(VELTO_BIN_DIR) / "models" / "ppocr";
        Velto::OCR::PaddleOCRConfig config;
        config.detModelPath = (models / "det.onnx").string();
        config.recModelPath = (models / "rec.onnx").string();
        config.recDictPath = (models / "japan_dict.txt").string();
        config.cpuThreads = 2;
        return config;
    }());
    std::vector<std::string> lines;
    if (!engine.isReady() && !engine.init()) return lines;
    for (const auto& line : engine.recognizeRaw(bgr.data(), width, height, 0).results) lines.push_back(line.text);
    return lines;
}

// The lines read in the part x0,y0 to x1,y1 of a shot, widened by `margin` on each side within
// the shot (the recogniser wants some ground around the text).
template <class Pixel>
std::vector<std::string> readLines(int shotWidth, int shotHeight, int x0, int y0, int x1, int y1, int margin,
                                   const Pixel& pixel)
{
    x0 = std::max(0, x0 - margin), y0 = std::max(0, y0 - margin);
    x1 = std::min(shotWidth, x1 + margin), y1 = std::min(shotHeight, y1 + margin);
    if (x1 <= x0 || y1 <= y0) return {};
    std::vector<std::uint8_t> bgr;
    bgr.reserve(static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(y1 - y0) * 3);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            int r = 0, g = 0, b = 0;
            pixel(x, y, r, g, b);
            bgr.insert(bgr.end(), {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r)});
        }
    return recognisedLines(bgr, x1 - x0, y1 - y0);
}

inline std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) out += l;
    return out;
}

// Pixels of the annotation colour ruby is drawn in on a light ground.
inline bool rubyInk(int r, int g, int b) { return b > 110 && b - r > 35 && b - g > 35; }
// Dark text on the light ground (not the annotation's soft edges).
inline bool textInk(int r, int g, int b) { return r + g + b < 3 * 120 && b - r < 20; }

// In the part x0,y0 to x1,y1 of a shot, ruby is drawn and stands above its base, within the
// base's width. Call under ASSERT_NO_FATAL_FAILURE where the test should stop on a failure.
template <class Pixel>
void expectRubyAboveItsBase(int shotWidth, int shotHeight, int x0, int y0, int x1, int y1, const Pixel& pixel)
{
    int rubyTop = shotHeight, rubyBottom = -1, rubyLeft = shotWidth, rubyRight = -1;
    int baseTop = shotHeight, baseLeft = shotWidth, baseRight = -1;
    for (int py = std::max(0, y0); py < std::min(shotHeight, y1); ++py)
        for (int px = std::max(0, x0); px < std::min(shotWidth, x1); ++px) {
            int r = 0, g = 0, b = 0;
            pixel(px, py, r, g, b);
            if (rubyInk(r, g, b)) {
                rubyTop = std::min(rubyTop, py), rubyBottom = std::max(rubyBottom, py);
                rubyLeft = std::min(rubyLeft, px), rubyRight = std::max(rubyRight, px);
            } else if (textInk(r, g, b)) {
                baseTop = std::min(baseTop, py);
                baseLeft = std::min(baseLeft, px), baseRight = std::max(baseRight, px);
            }
        }
    ASSERT_GE(rubyBottom, 0) << "no annotation drawn";
    ASSERT_GE(baseRight, 0) << "no base drawn";
    EXPECT_LE(rubyBottom, baseTop + 2);
    EXPECT_GT(rubyRight, baseLeft);
    EXPECT_LT(rubyLeft, baseRight);
}

} // namespace TestSupport
