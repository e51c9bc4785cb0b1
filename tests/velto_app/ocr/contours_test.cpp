/*
 * Checks the tracing of borders in two-valued images and the geometry computed from the traced
 * points: signed area, bounding rectangle, convex hull and smallest enclosing rectangle. Picture
 * turns rows of text into an image, and the parameterised FindContours suite compares whole
 * contours for exact equality, so the starting point, direction and order of points are all part
 * of what is pinned down. The remaining tests cover unusable views, row padding and degenerate
 * point sets. Coordinates are pixel positions with y growing downwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "velto_app/ocr/engine/contours.h"

namespace {

using namespace Velto::OCR::Geom;

// A two-valued image from rows of '#' (on) and '.' (off).
struct Picture {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;

    // The first row sets the width for the whole image, so there must be at least one row and all
    // rows must be equally long; otherwise the bytes no longer line up with width and height.
    explicit Picture(const std::vector<std::string>& rows) {
        height = static_cast<int>(rows.size());
        width = static_cast<int>(rows[0].size());
        for (const std::string& row : rows) {
            for (char c : row) bytes.push_back(c == '#' ? 255 : 0);
        }
    }
    // The view points into `bytes` without owning it, so the Picture has to outlive it. Rows are
    // packed, which makes the stride equal to the width.
    BinaryImage view() const { return {bytes.data(), width, height, width}; }
};

// The name becomes part of the generated test's name, so it must be unique within the suite and
// use only letters, digits and underscores.
struct ContourCase {
    const char* name;
    std::vector<std::string> picture;
    Retrieval retrieval;
    Approximation approximation;
    std::vector<Contour> expected;
};

class FindContours : public ::testing::TestWithParam<ContourCase> {};

TEST_P(FindContours, FollowsBordersInScanOrder) {
    const ContourCase& c = GetParam();
    const Picture picture(c.picture);
    EXPECT_EQ(findContours(picture.view(), c.retrieval, c.approximation), c.expected);
}

// Outer borders start at the top left and go down first, as in {1, 1}, {1, 2}, {4, 2}, {4, 1}. A
// hole is described by the lit pixels around it and runs the other way: the ring's hole starts at
// {0, 1}, left of the gap, then goes up to {1, 0}, cutting the corner. Simple keeps only the
// points where the direction changes, while None keeps all 8 border pixels of the 3 x 3 square.
// External drops the hole's border but still reports the island inside it.
INSTANTIATE_TEST_SUITE_P(
    Borders, FindContours,
    ::testing::Values(
        ContourCase{"SinglePixel", {"...", ".#.", "..."}, Retrieval::List, Approximation::Simple, {{{1, 1}}}},
        ContourCase{"RowOfTwo", {"##"}, Retrieval::List, Approximation::Simple, {{{0, 0}, {1, 0}}}},
        ContourCase{"FilledRectangleSimple",
                    {"......", ".####.", ".####.", "......"},
                    Retrieval::List,
                    Approximation::Simple,
                    {{{1, 1}, {1, 2}, {4, 2}, {4, 1}}}},
        ContourCase{"FilledSquareNone",
                    {"###", "###", "###"},
                    Retrieval::List,
                    Approximation::None,
                    {{{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}}}},
        ContourCase{"RingListGivesOuterAndHole",
                    {"#####", "#...#", "#####"},
                    Retrieval::List,
                    Approximation::Simple,
                    {{{0, 0}, {0, 2}, {4, 2}, {4, 0}}, {{0, 1}, {1, 0}, {3, 0}, {4, 1}, {3, 2}, {1, 2}}}},
        ContourCase{"RingExternalGivesOuterOnly",
                    {"#####", "#...#", "#####"},
                    Retrieval::External,
                    Approximation::Simple,
                    {{{0, 0}, {0, 2}, {4, 2}, {4, 0}}}},
        ContourCase{"RightEdgeMakesNoHole",
                    {".##", ".##", ".##"},
                    Retrieval::List,
                    Approximation::Simple,
                    {{{1, 0}, {1, 2}, {2, 2}, {2, 0}}}},
        ContourCase{"ExternalKeepsAnIslandInsideAHole",
                    {"#####", "#...#", "#.#.#", "#...#", "#####"},
                    Retrieval::External,
                    Approximation::Simple,
                    {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}, {{2, 2}}}},
        ContourCase{"TwoComponentsInScanOrder",
                    {"#..", "..#"},
                    Retrieval::List,
                    Approximation::Simple,
                    {{{0, 0}}, {{2, 1}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each view breaks one condition: no data, no width, no height. The last two point at a single lit
// byte, so a contour would appear if the size were ignored.
TEST(FindContoursEdges, InvalidViewGivesNothing) {
    const std::uint8_t byte = 255;
    EXPECT_TRUE(findContours({nullptr, 3, 3, 3}, Retrieval::List, Approximation::Simple).empty());
    EXPECT_TRUE(findContours({&byte, 0, 1, 1}, Retrieval::List, Approximation::Simple).empty());
    EXPECT_TRUE(findContours({&byte, 1, 0, 1}, Retrieval::List, Approximation::Simple).empty());
}

TEST(FindContoursEdges, StrideSkipsRowPadding) {
    // Rows of 2 pixels stored 4 bytes apart; the padding bytes are on and must be ignored.
    const std::uint8_t bytes[] = {0, 255, 255, 255, 0, 255, 255, 255};
    // Arguments are data, width 2, height 2, stride 4. Stepping by the width instead would take
    // the second row from the padding and light both of its pixels.
    const auto contours = findContours({bytes, 2, 2, 4}, Retrieval::List, Approximation::Simple);
    ASSERT_EQ(contours.size(), 1u);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(contours[0], (Contour{{1, 0}, {1, 1}}));
}

TEST(FindContoursEdges, OuterBorderHasNegativeArea) {
    const Picture picture({"....", ".##.", ".##.", "...."});
    const auto contours = findContours(picture.view(), Retrieval::External, Approximation::Simple);
    ASSERT_EQ(contours.size(), 1u);
    // Area is measured between pixel centres, so a 2 x 2 block spans 1 x 1. The sign comes from
    // the direction of the trace, down first.
    EXPECT_DOUBLE_EQ(contourArea(contours[0]), -1.0);
}

// The same unit square gives -1 or 1 depending on its point order, so callers wanting a size need
// the absolute value. The bounding rectangle counts pixels at both ends: x from -1 to 4 is 6 wide,
// y from 3 to 9 is 7 high. A single point is therefore 1 x 1, and no points give a default Rect.
TEST(ContourMeasures, AreaAndBoundingRect) {
    EXPECT_DOUBLE_EQ(contourArea({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), -1.0);
    EXPECT_DOUBLE_EQ(contourArea({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 1.0);
    EXPECT_DOUBLE_EQ(contourArea({{0, 0}, {5, 5}}), 0.0);
    EXPECT_EQ(boundingRect({{5, 7}}), (Rect{5, 7, 1, 1}));
    EXPECT_EQ(boundingRect({{2, 9}, {-1, 3}, {4, 4}}), (Rect{-1, 3, 6, 7}));
    EXPECT_EQ(boundingRect({}), (Rect{}));
}

TEST(ConvexHull, DropsInnerAndCollinearPoints) {
    struct Case {
        std::vector<Point> points;
        std::vector<Point> hull;
    };
    // Equality is exact, so the hull's order matters too: it starts at {0, 0} here and goes right
    // first, the reverse of a traced outer border. Repeated points collapse into one, and points
    // on a line leave just the two ends.
    const Case cases[] = {
        {{}, {}},
        {{{3, 3}, {3, 3}}, {{3, 3}}},
        {{{2, 0}, {0, 0}, {1, 0}}, {{0, 0}, {2, 0}}},
        {{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
        {{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
    };
    for (const Case& c : cases) EXPECT_EQ(convexHull(c.points), c.hull);
}

// Four corners come back even for degenerate input: a single point is repeated four times, and a
// segment gives a rectangle of zero height whose corners coincide in pairs.
TEST(MinAreaRect, CornersOfTheSmallestRectangle) {
    using Corners = std::array<PointF, 4>;
    EXPECT_EQ(minAreaRect({}), (Corners{}));
    EXPECT_EQ(minAreaRect({{3, 4}}), (Corners{{{3, 4}, {3, 4}, {3, 4}, {3, 4}}}));
    EXPECT_EQ(minAreaRect({{1, 1}, {5, 1}}), (Corners{{{1, 1}, {5, 1}, {5, 1}, {1, 1}}}));
    EXPECT_EQ(minAreaRect({{0, 0}, {4, 0}, {4, 2}, {0, 2}}), (Corners{{{0, 0}, {4, 0}, {4, 2}, {0, 2}}}));

    // A diamond: the rectangle is the diamond itself, area 8.
    const Corners diamond = minAreaRect({{2, 0}, {4, 2}, {2, 4}, {0, 2}, {2, 2}});
    const float side1 = std::hypot(diamond[1].x - diamond[0].x, diamond[1].y - diamond[0].y);
    const float side2 = std::hypot(diamond[2].x - diamond[1].x, diamond[2].y - diamond[1].y);
    // Each side is the square root of 8, about 2.83. An upright rectangle around the same points
    // would be 4 x 4 with area 16, so this fails if rotation is not considered.
    EXPECT_NEAR(side1 * side2, 8.0f, 1e-4f);
    for (const PointF& corner : diamond) {
        // Any of the four tips is accepted for a corner, since neither the starting corner nor
        // exact rounding is fixed for a turned rectangle.
        const bool onDiamond = (std::abs(corner.x - 2) < 1e-4f && (std::abs(corner.y) < 1e-4f || std::abs(corner.y - 4) < 1e-4f)) ||
                               (std::abs(corner.y - 2) < 1e-4f && (std::abs(corner.x) < 1e-4f || std::abs(corner.x - 4) < 1e-4f));
        EXPECT_TRUE(onDiamond) << corner.x << "," << corner.y;
    }
}

} // namespace
