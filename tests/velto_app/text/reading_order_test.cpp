#include "velto_app/text/popup_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using PopupText::TextBox;

TextBox box(float x, float y, float w, float h, bool vertical = false)
{
    return TextBox{x, y, w, h, vertical};
}

struct OrderCase {
    std::string name;
    std::vector<TextBox> boxes;
    std::vector<std::size_t> order;
};

TEST(PopupTextReadingOrder, PagesAndGroups)
{
    const std::vector<OrderCase> cases = {
        {"no boxes", {}, {}},
        {"one box", {box(10, 10, 50, 20)}, {0}},
        {"two boxes side by side on one line", {box(200, 10, 80, 20), box(10, 10, 80, 20)}, {1, 0}},
        {"two lines apart, lower one first in input",
         {box(0, 100, 300, 30), box(0, 10, 300, 30)},
         {1, 0}},
        {"horizontal paragraph: three lines of two pieces each",
         {box(160, 80, 100, 24), box(0, 40, 140, 24), box(0, 80, 140, 24), box(160, 0, 100, 24),
          box(0, 0, 140, 24), box(160, 41, 100, 22)},
         {4, 3, 1, 5, 2, 0}},
        {"vertical columns at centres 100, 300, 200",
         {box(80, 0, 40, 300, true), box(280, 0, 40, 300, true), box(180, 0, 40, 300, true)},
         {1, 2, 0}},
        {"two boxes of one column come top first",
         {box(282, 200, 40, 100, true), box(280, 10, 40, 150, true), box(80, 0, 40, 300, true)},
         {1, 0, 2}},
        // A manga-like page: speech balloons of vertical columns, read from the right-most
        // balloon's columns leftwards; columns of one balloon stand close, balloons far apart.
        {"manga page, right to left",
         {box(100, 400, 30, 200, true), box(560, 40, 30, 240, true), box(600, 40, 30, 160, true),
          box(140, 400, 30, 120, true), box(300, 60, 30, 180, true), box(341, 60, 30, 220, true),
          box(420, 500, 120, 30, false)},
         {2, 1, 6, 5, 4, 3, 0}},
        {"two of four vertical: horizontal page",
         {box(0, 0, 30, 200, true), box(100, 0, 30, 200, true), box(0, 300, 200, 30), box(0, 400, 200, 30)},
         {0, 1, 2, 3}},
        {"three of four vertical: the horizontal one is placed as a column",
         {box(0, 0, 40, 200, true), box(200, 0, 40, 200, true), box(90, 100, 60, 20), box(300, 0, 40, 200, true)},
         {3, 1, 2, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupText::readingOrder(c.boxes), c.order) << c.name;
}

TEST(PopupTextReadingOrder, JoinBoundaryIsInclusive)
{
    // Line height 10: the band is 0.6 * 10 = 6 around the running mean (centre 5). Joined
    // boxes come out by left edge (0 first), separate lines top first (1 first).
    const std::vector<TextBox> onBound = {box(0, 6, 20, 10), box(50, 0, 20, 10)};
    EXPECT_EQ(PopupText::readingOrder(onBound), (std::vector<std::size_t>{0, 1}));

    const std::vector<TextBox> beyond = {box(0, 6.01f, 20, 10), box(50, 0, 20, 10)};
    EXPECT_EQ(PopupText::readingOrder(beyond), (std::vector<std::size_t>{1, 0}));
}

TEST(PopupTextReadingOrder, WideCandidateCountsBeforeTheTest)
{
    // Thin lines of height 10 with centres 5; a tall box (height 40, centre 20) is 15 away:
    // too far under 0.6 * 10, but its own height widens the band to 24 first, so it joins.
    const std::vector<TextBox> boxes = {box(100, 0, 50, 10), box(0, 0, 50, 40), box(200, 0, 50, 10)};
    EXPECT_EQ(PopupText::readingOrder(boxes), (std::vector<std::size_t>{1, 0, 2}));
}

TEST(PopupTextReadingOrder, EqualKeysKeepInputOrder)
{
    const std::vector<TextBox> boxes = {box(10, 0, 20, 10), box(10, 0, 20, 10), box(10, 0, 20, 10)};
    EXPECT_EQ(PopupText::readingOrder(boxes), (std::vector<std::size_t>{0, 1, 2}));
}

} // namespace
