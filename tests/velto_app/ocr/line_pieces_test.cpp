#include <gtest/gtest.h>

#include "velto_app/ocr/layout/line_pieces.h"

namespace {

using namespace Velto::OCR;

// A line crop of `count` "characters" (solid blocks `height` wide with a fifth of that between
// them), with half their height as margin above and below: the paper is the most common
// brightness, as on a page.
cv::Mat blockLine(int height, int count, cv::Scalar paper, cv::Scalar ink) {
    const int pitch = height + height / 5;
    cv::Mat line(height * 2, count * pitch + 2, CV_8UC3, paper);
    for (int i = 0; i < count; ++i) line(cv::Rect(2 + i * pitch, height / 2, height, height)).setTo(ink);
    return line;
}

// Lines up to three times the recogniser's widest input are read whole; a longer one (a line
// across a large screen) is cut into pieces that each fit it, in its gaps, never through a
// character, on a light and a dark theme alike.
TEST(LinePieces, ALineFarWiderThanTheRecogniserTakesIsCutInItsGaps) {
    constexpr int kRecHeight = 48, kRecMaxWidth = 1280;
    const cv::Scalar white(255, 255, 255), black(0, 0, 0);
    const struct {
        const char* what;
        int height;
        int count;
        cv::Scalar paper, ink;
        bool pieced;
    } cases[] = {
        {"a short line", 22, 20, white, black, false},
        {"a line squeezed less than three times", 22, 80, white, black, false},
        {"a line across an 8K screen", 22, 240, white, black, true},
        {"the same on a dark theme", 22, 240, black, white, true},
        {"small text across a 4K screen", 11, 300, white, black, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const cv::Mat line = blockLine(c.height, c.count, c.paper, c.ink);
        const std::vector<cv::Range> pieces = LinePieces::of(line, kRecHeight, kRecMaxWidth);
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(pieces.size() > 1, c.pieced) << pieces.size();
        EXPECT_EQ(pieces.front().start, 0);
        EXPECT_EQ(pieces.back().end, line.cols);
        const int pitch = c.height + c.height / 5;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                EXPECT_EQ(pieces[i].start, pieces[i - 1].end);
            }
            EXPECT_GT(pieces[i].size(), 0);
            if (!c.pieced) continue;
            EXPECT_LE(pieces[i].size() * kRecHeight, kRecMaxWidth * line.rows) << i;
            // No cut inside a block: a cut falls in the gap after some block.
            if (i > 0) {
                EXPECT_GE((pieces[i].start - 2) % pitch, c.height) << pieces[i].start;
            }
        }
    }
    EXPECT_EQ(LinePieces::of(cv::Mat(), kRecHeight, kRecMaxWidth).size(), 1u);
}

} // namespace
