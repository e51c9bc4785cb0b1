/*
 * Checks how far a detected box may be enlarged before it is cropped, in two separate steps.
 * marginsFor works out four margins for each box from its own size and the gaps to its neighbours,
 * and grown then moves a quad's corners outwards by such margins. The first test covers the limits
 * set by neighbours for lines and columns, the second the geometry for upright, turned and
 * degenerate quads. Margins are given in the order left, top, right, bottom.
 */
#include <gtest/gtest.h>

#include <vector>

#include "velto_app/ocr/layout/crop_margins.h"
#include "velto_app/ocr/box_helpers.h"

namespace {

using namespace Velto::OCR;
using VeltoTest::boxAt;

TEST(CropMargins, GrowByTheLineHeightButStopHalfWayToNeighbours) {
    struct Case {
        const char* name;
        std::vector<DetectedBox> boxes; // the first is the one measured
        CropMargins::Margins expected;
    };
    // A neighbour limits only the side it faces, to half the gap: a word starting at 406 beside a
    // line ending at 400 leaves 6 / 2 = 3 on the right. An overlap leaves 0 rather than a negative
    // margin. Distant boxes change nothing, since half of an 80 px gap is well above the usual 5.
    const Case cases[] = {
        // 20 px high: 0.3 x 20 along, 0.25 x 20 across.
        {"alone", {boxAt(100, 100, 300, 20)}, {6, 5, 6, 5}},
        {"a line 4 px below", {boxAt(100, 100, 300, 20), boxAt(120, 124, 200, 20)}, {6, 5, 6, 2}},
        {"a line 2 px above", {boxAt(100, 100, 300, 20), boxAt(50, 78, 100, 20)}, {6, 1, 6, 5}},
        {"an overlapping line above", {boxAt(100, 100, 300, 20), boxAt(100, 90, 300, 20)}, {6, 0, 6, 5}},
        {"a word 6 px to the right", {boxAt(100, 100, 300, 20), boxAt(406, 102, 50, 18)}, {6, 5, 3, 5}},
        {"a word 2 px to the left", {boxAt(100, 100, 300, 20), boxAt(48, 100, 50, 20)}, {1, 5, 6, 5}},
        {"lines far away in both directions",
         {boxAt(100, 100, 300, 20), boxAt(100, 0, 300, 20), boxAt(100, 300, 300, 20), boxAt(600, 100, 50, 20)},
         {6, 5, 6, 5}},
        // A column 20 px wide: a width above and below, nothing beside.
        {"a column", {boxAt(100, 100, 20, 300)}, {0, 20, 0, 20}},
        {"a column with another 8 px below and one beside",
         {boxAt(100, 100, 20, 300), boxAt(100, 408, 20, 100), boxAt(60, 100, 20, 300)},
         {0, 20, 0, 4}},
    };
    for (const Case& c : cases) {
        // Results are in the order of the input boxes, so index 0 belongs to the box being
        // measured; the others serve only as neighbours.
        const std::vector<CropMargins::Margins> all = CropMargins::marginsFor(c.boxes);
        ASSERT_EQ(all.size(), c.boxes.size()) << c.name;
        const CropMargins::Margins& m = all[0];
        EXPECT_FLOAT_EQ(m.left, c.expected.left) << c.name;
        EXPECT_FLOAT_EQ(m.top, c.expected.top) << c.name;
        EXPECT_FLOAT_EQ(m.right, c.expected.right) << c.name;
        EXPECT_FLOAT_EQ(m.bottom, c.expected.bottom) << c.name;
    }
    EXPECT_TRUE(CropMargins::marginsFor({}).empty());
}

TEST(CropMargins, GrowingFollowsTheBoxsOwnDirections) {
    // An upright box grows along the axes; a box turned 90 degrees (its top edge pointing
    // down) grows along its own edges.
    const std::vector<cv::Point2f> upright{{10, 10}, {110, 10}, {110, 30}, {10, 30}};
    const std::vector<cv::Point2f> bigger = CropMargins::grown(upright, {1, 2, 3, 4});
    const std::vector<cv::Point2f> expected{{9, 8}, {113, 8}, {113, 34}, {9, 34}};
    ASSERT_EQ(bigger.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(bigger[i].x, expected[i].x, 1e-4) << i;
        EXPECT_NEAR(bigger[i].y, expected[i].y, 1e-4) << i;
    }
    // The top edge runs from {50, 10} down to {50, 110}, so the box's left is up on the page and
    // its top faces right. Left 1 moves y from 10 to 9, right 3 moves 110 to 113, top 2 moves x
    // from 50 to 52, and bottom 4 moves 30 to 26.
    const std::vector<cv::Point2f> turned{{50, 10}, {50, 110}, {30, 110}, {30, 10}};
    const std::vector<cv::Point2f> turnedBigger = CropMargins::grown(turned, {1, 2, 3, 4});
    const std::vector<cv::Point2f> turnedExpected{{52, 9}, {52, 113}, {26, 113}, {26, 9}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(turnedBigger[i].x, turnedExpected[i].x, 1e-4) << i;
        EXPECT_NEAR(turnedBigger[i].y, turnedExpected[i].y, 1e-4) << i;
    }
    // Nothing to grow from.
    EXPECT_EQ(CropMargins::grown({{1, 1}, {2, 2}}, {1, 1, 1, 1}).size(), 2u);
    // With all corners equal, the edges have no length and so no direction to grow in; the points
    // must come back exactly as given.
    const std::vector<cv::Point2f> point{{5, 5}, {5, 5}, {5, 5}, {5, 5}};
    EXPECT_EQ(CropMargins::grown(point, {1, 1, 1, 1}), point);
}

} // namespace
