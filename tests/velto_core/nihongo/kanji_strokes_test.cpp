/*
 * Checks the path from SVG stroke data to drawable strokes. Path text is flattened into points,
 * the points become strokes with a type, and from these come a partly drawn character and the
 * places of the stroke numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "velto_core/nihongo/kanji_strokes.h"

namespace {

using namespace Nihongo;

TEST(KanjiStrokes, PathsFlattenWithAbsoluteRelativeAndSmoothCurves) {
    // A stroke of 日 from the stroke-order data, relative curves with packed numbers.
    auto pts = flattenSvgPath("M31.5,24.5c0.82,0.82,1.25,2,1.25,3.25c0,1.08-0.09,41.24-0.09,46.5", 16);
    // One start point plus 16 for each of the two curves. Relative curves add up from the current
    // point: x ends at 31.5 + 1.25 - 0.09 = 32.66.
    ASSERT_EQ(pts.size(), 33u);
    EXPECT_FLOAT_EQ(pts.front().x, 31.5f);
    EXPECT_FLOAT_EQ(pts.front().y, 24.5f);
    EXPECT_NEAR(pts.back().x, 32.66f, 1e-3);
    EXPECT_NEAR(pts.back().y, 74.25f, 1e-3);

    auto smooth = flattenSvgPath("M10,10C20,10,30,20,30,30S40,50,50,50", 4);
    ASSERT_EQ(smooth.size(), 9u);
    // With 4 steps a curve, index 4 is the end of the first curve, where the smooth one begins.
    EXPECT_FLOAT_EQ(smooth[4].x, 30.f);
    EXPECT_FLOAT_EQ(smooth.back().x, 50.f);
    EXPECT_FLOAT_EQ(smooth.back().y, 50.f);

    auto numbers = flattenSvgPath("M1.5.5l-1-1e1", 16);   // ".5" starts a new number, "-" too
    // A line adds only its end point, whatever the step count.
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_FLOAT_EQ(numbers[0].y, 0.5f);
    EXPECT_FLOAT_EQ(numbers[1].x, 0.5f);
    EXPECT_FLOAT_EQ(numbers[1].y, -9.5f);

    EXPECT_TRUE(flattenSvgPath("", 16).empty());
    EXPECT_EQ(flattenSvgPath("M10,10Q1,2,3,4", 16).size(), 1u);   // an unknown command ends the path
}

TEST(KanjiStrokes, BuildPartialAndNumbers) {
    const std::vector<std::string> paths = {"M10,10L90,10", "M10,50L90,50", "bad", "M50,10L50,90"};
    const auto strokes = buildKanjiStrokes(paths, {"㇐", "㇐", "?"}, 16);
    ASSERT_EQ(strokes.size(), 3u);   // the unusable path is left out
    EXPECT_EQ(strokes[0].type, "㇐");
    // Types go by the position of the path in the input. "bad" takes the "?" with it, and the
    // fourth path has no type.
    EXPECT_EQ(strokes[2].type, "");

    EXPECT_TRUE(partialStrokes(strokes, 0).empty());
    EXPECT_EQ(partialStrokes(strokes, 3).size(), 3u);
    EXPECT_EQ(partialStrokes(strokes, 7.5).size(), 3u);
    const auto half = partialStrokes(strokes, 1.5);
    ASSERT_EQ(half.size(), 2u);
    EXPECT_FLOAT_EQ(half[1].points.back().x, 50.f);   // half of the second stroke's length
    EXPECT_FLOAT_EQ(half[1].points.back().y, 50.f);

    const auto numbers = placeStrokeNumbers(strokes, 6);
    // Each number must stay near the start of its own stroke and clear of the numbers placed
    // before it.
    ASSERT_EQ(numbers.size(), 3u);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_GE(numbers[i].x, 0.f);
        EXPECT_LE(numbers[i].x, 109.f);
        const auto start = strokes[i].points.front();
        EXPECT_LT(std::hypot(numbers[i].x - start.x, numbers[i].y - start.y), 12.f) << i;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GE(std::hypot(numbers[i].x - numbers[j].x, numbers[i].y - numbers[j].y), 5.f);
    }
}

} // namespace
