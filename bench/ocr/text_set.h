#pragma once
// The sentences and the groups (font, size, theme, direction) the error-rate mode renders.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace BenchOcr {

struct Font {
    const char* name;
    const char* path;
    int faceIndex;
};

struct Group {
    const Font* font;
    int pixelSize;
    bool dark;
    bool vertical;
    std::string label() const;
};

// One rendered capture and the text drawn on it, line by line in reading order.
struct Capture {
    cv::Mat image;
    std::vector<std::string> lines;
};

const std::vector<Font>& fonts();
std::vector<Group> groups(); // the fonts that are installed only
// With symbols, lines set with the signs Japanese pages use (＞ ※ ★ ● 【 】 〒 ...) in place of
// the everyday sentences.
std::vector<Capture> render(const Group& group, bool symbols = false);

} // namespace BenchOcr
