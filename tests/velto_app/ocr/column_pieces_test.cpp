/*
 * Checks that boxes standing in one column are merged into a single bounding box, while boxes that
 * are merely close stay apart. Each table row goes through ColumnPieces::joined, and the bounds of
 * the returned boxes are compared with the expected ones by position, so the order of the result
 * counts too. Several rows differ only slightly, so that a shifted limit shows up as a merge
 * gained or lost.
 */
#include <gtest/gtest.h>

#include <vector>

#include "velto_app/ocr/layout/column_pieces.h"
#include "velto_app/ocr/box_helpers.h"

namespace {

using namespace Velto::OCR;
using VeltoTest::boxAt;

constexpr float kTall = 1.5f;

TEST(ColumnPieces, PiecesOfOneColumnBecomeOneBoxAndNothingElseDoes) {
    struct Case {
        const char* name;
        std::vector<DetectedBox> boxes;
        std::vector<BoxBounds> expected;
    };
    // The first column ends at 40 + 110 = 150, so pieces starting at 158 or 160 join it, while one
    // at 164, a gap of 14 beside a width of 16, does not. Sideways position matters as well: a 10
    // px box at x 104 lies within the column's 100 to 130 and joins, but one at x 125 reaches 135
    // and stays apart.
    const Case cases[] = {
        {"a column broken at a comma", {boxAt(100, 40, 16, 110), boxAt(101, 160, 15, 90)}, {{100, 40, 16, 210}}},
        {"three pieces, the last given first",
         {boxAt(100, 300, 16, 60), boxAt(100, 40, 16, 110), boxAt(100, 160, 16, 130)},
         {{100, 40, 16, 320}}},
        {"a short piece under a column", {boxAt(100, 40, 16, 110), boxAt(100, 158, 16, 18)}, {{100, 40, 16, 136}}},
        {"columns side by side", {boxAt(100, 40, 16, 200), boxAt(130, 40, 16, 200)},
         {{100, 40, 16, 200}, {130, 40, 16, 200}}},
        {"pieces too far apart", {boxAt(100, 40, 16, 110), boxAt(100, 164, 16, 90)},
         {{100, 40, 16, 110}, {100, 164, 16, 90}}},
        {"horizontal lines stacked tightly", {boxAt(40, 40, 300, 20), boxAt(40, 64, 280, 20)},
         {{40, 40, 300, 20}, {40, 64, 280, 20}}},
        {"a full stop set apart under a column", {boxAt(100, 40, 30, 300), boxAt(104, 350, 10, 10)},
         {{100, 40, 30, 320}}},
        {"a full stop found apart inside the column's box", {boxAt(100, 40, 30, 300), boxAt(106, 330, 8, 14)},
         {{100, 40, 30, 300}}},
        {"a narrow box under a column's edge", {boxAt(100, 40, 30, 300), boxAt(125, 345, 10, 10)},
         {{100, 40, 30, 300}, {125, 345, 10, 10}}},
        {"a wide box under a column", {boxAt(100, 40, 16, 110), boxAt(90, 155, 60, 20)},
         {{100, 40, 16, 110}, {90, 155, 60, 20}}},
    };
    for (const Case& c : cases) {
        const std::vector<DetectedBox> got = ColumnPieces::joined(c.boxes, kTall);
        // A wrong count ends the test here, since the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const BoxBounds b = boundsOf(got[i]);
            EXPECT_FLOAT_EQ(b.x, c.expected[i].x) << c.name;
            EXPECT_FLOAT_EQ(b.y, c.expected[i].y) << c.name;
            EXPECT_FLOAT_EQ(b.width, c.expected[i].width) << c.name;
            EXPECT_FLOAT_EQ(b.height, c.expected[i].height) << c.name;
        }
    }
}

} // namespace
