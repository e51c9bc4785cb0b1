// Where the program's windows go: inside the work area with their window manager's frame, and
// the word card beside the words it explains, clear of their boxes where the area has room.
#include <gtest/gtest.h>

#include <ostream>

#include "velto_app/app/window_place.h"

namespace {

using namespace WindowPlace;

// With no frame the client box and the outer box are the same.
constexpr Frame kNoFrame{};
// A window manager's title bar and borders, as openbox draws them.
constexpr Frame kFramed{1, 23, 1, 5};

// The expected width and height are the client area's, without the frame. The least size, 520x360,
// is fixed in the test body.
struct SizeCase {
    const char* name;
    Box work;
    Frame frame;
    int wantedWidth, wantedHeight;
    int width, height;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class FitSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FitSize, TheWantedSizeWithinTheWorkAreaLessTheFrame) {
    const SizeCase& c = GetParam();
    const Box a = fitSize(c.work, c.frame, c.wantedWidth, c.wantedHeight, 520, 360);
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(a.height, c.height);
}

// The frame's height comes off the work area: 800 - 23 - 5 leaves 772 of the 820 wanted. The least
// size lifts 300x100 to 520x360 but yields to the area, so a 400x300 monitor gives 400x300.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitSize,
    ::testing::Values(SizeCase{"fits", {0, 0, 1920, 1080}, kNoFrame, 680, 560, 680, 560},
                      SizeCase{"wider than the screen", {0, 0, 1920, 1080}, kNoFrame, 2000, 560, 1920, 560},
                      SizeCase{"below the least size", {0, 0, 1920, 1080}, kNoFrame, 300, 100, 520, 360},
                      SizeCase{"the card on a 1280x800 laptop, framed", {0, 0, 1280, 800}, kFramed, 760, 820, 760, 772},
                      SizeCase{"a panel takes the foot", {0, 0, 1920, 1040}, kFramed, 760, 1100, 760, 1012},
                      SizeCase{"a monitor smaller than the least size", {0, 0, 400, 300}, kNoFrame, 680, 560, 400, 300}));

// Either box may be empty. The word must stay uncovered, while the words around it may be covered
// when they fill the screen. The expected x and y are the client area's corner.
struct PlaceCase {
    const char* name;
    Frame frame;
    Box word, words;
    int x, y;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class Beside : public ::testing::TestWithParam<PlaceCase> {};

// The comparisons are strict, so boxes that only share an edge do not overlap.
bool overlaps(const Box& a, const Box& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

TEST_P(Beside, BesideTheWordsInsideTheWorkArea) {
    const PlaceCase& c = GetParam();
    const Box work{0, 0, 1920, 1080};
    // The pointer at 500, 300 decides the place only when both boxes are empty. No least size is
    // passed here, and the card must come back at its full 680x560.
    const Box a = beside(work, c.frame, 680, 560, c.word, c.words, 500, 300);
    EXPECT_EQ(a.x, c.x) << c.name;
    EXPECT_EQ(a.y, c.y) << c.name;
    EXPECT_EQ(a.width, 680);
    EXPECT_EQ(a.height, 560);
    EXPECT_TRUE(inside(work, c.frame, a)) << c.name;
    // The gap of 24 px is kept from the frame, not the client area. Beside a word ending at x 400,
    // a framed card has its client area at 425 and its border at 424.
    const Box outer{a.x - c.frame.left, a.y - c.frame.top, a.width + c.frame.left + c.frame.right,
                    a.height + c.frame.top + c.frame.bottom};
    if (!c.word.empty()) {
        EXPECT_FALSE(overlaps(outer, c.word)) << c.name << ": the card covers its word";
    }
}

// The side with more room wins: a word at x 1500 puts the card at 1500 - 680 - 24 = 796. Where the
// words fill the screen from y 100, the card goes above its word at y 0, so only 460 of its 560
// rows cover them.
INSTANTIATE_TEST_SUITE_P(
    Cases, Beside,
    ::testing::Values(
        PlaceCase{"nothing to explain: at the pointer", kNoFrame, {}, {}, 500, 300},
        PlaceCase{"words on the right: card on their left", kNoFrame, {1500, 100, 300, 50}, {}, 1500 - 680 - 24, 100},
        PlaceCase{"words on the left: card on their right", kNoFrame, {100, 100, 300, 50}, {}, 424, 100},
        PlaceCase{"equal room: on the right", kNoFrame, {810, 100, 300, 50}, {}, 1134, 100},
        PlaceCase{"near the bottom: raised into the area", kNoFrame, {100, 1000, 300, 50}, {}, 424, 1080 - 560},
        PlaceCase{"near the bottom, framed: the frame too", kFramed, {100, 1000, 300, 50}, {}, 425, 1080 - 560 - 5},
        PlaceCase{"words across the top: below them", kNoFrame, {}, {0, 0, 1920, 50}, 0, 74},
        PlaceCase{"words across the foot: above them", kFramed, {300, 1000, 200, 50}, {0, 980, 1920, 90}, 300,
                  980 - 24 - 5 - 560},
        PlaceCase{"words fill the screen: clear of the word, over the least of them", kNoFrame, {300, 700, 400, 60},
                  {0, 100, 1920, 900}, 300, 0},
        PlaceCase{"a word at the top of words filling the screen: clear of it, at the foot", kFramed,
                  {300, 40, 400, 60}, {0, 40, 1920, 1000}, 300, 1080 - 5 - 560},
        PlaceCase{"a wide capture on the left: on its right", kNoFrame, {200, 300, 100, 50}, {100, 300, 1000, 400}, 1124,
                  300}));

// Here the expected box includes the size, since the card may be shrunk to keep its word clear.
struct NarrowCase {
    const char* name;
    Box work;
    Frame frame;
    Box word, words;
    Box placed; // the client box
};

void PrintTo(const NarrowCase& c, std::ostream* os) { *os << c.name; }

class BesideNarrower : public ::testing::TestWithParam<NarrowCase> {};

// The card (760x820 wanted, 520x360 at least) where no place at its size leaves its word clear.
TEST_P(BesideNarrower, NarrowerOrShorterBesideTheWordDownToTheLeastSize) {
    const NarrowCase& c = GetParam();
    // The card is first fitted to the work area, and only the result is offered for placing. On
    // the 1280x760 area, 760x820 becomes 760x732.
    const Box size = fitSize(c.work, c.frame, 760, 820, 520, 360);
    const Box a = beside(c.work, c.frame, size.width, size.height, c.word, c.words, 500, 300, 520, 360);
    EXPECT_EQ(a.x, c.placed.x);
    EXPECT_EQ(a.y, c.placed.y);
    EXPECT_EQ(a.width, c.placed.width);
    EXPECT_EQ(a.height, c.placed.height);
    EXPECT_TRUE(inside(c.work, c.frame, a));
    const Box outer{a.x - c.frame.left, a.y - c.frame.top, a.width + c.frame.left + c.frame.right,
                    a.height + c.frame.top + c.frame.bottom};
    // A placed box smaller than the fitted size means a side was found by shrinking. A new case
    // must therefore either shrink or cover its word; one that fits clear at full size would fail
    // the next check.
    const bool room = c.placed.width < size.width || c.placed.height < size.height;
    EXPECT_EQ(overlaps(outer, c.word), !room) << "the card covers its word where, and only where, no side has room";
}

// The strip word ends at 561, so the frame starts at 585 and 1280 - 585 - 2 leaves 693 px of
// width; the left has only 448, under the least 520. In the last case the sides have 276 px and
// the space above and below is under 360, so the size stays and x is 800 - 760 = 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, BesideNarrower,
    ::testing::Values(
        // The reading strip's word in the middle of a 1280x800 laptop whose panel takes 40 px.
        NarrowCase{"a strip word mid-screen: narrower on its right", {0, 0, 1280, 760}, kFramed, {474, 444, 87, 64},
                   {52, 436, 716, 292}, {474 + 87 + 24 + 1, 23, 1280 - (474 + 87 + 24) - 2, 760 - 28}},
        NarrowCase{"a line across a short wide screen: shorter below it", {0, 0, 1920, 700}, kNoFrame,
                   {100, 40, 1720, 60}, {}, {100, 124, 760, 700 - 124}},
        NarrowCase{"no side with the least room: its size, over the word", {0, 0, 800, 600}, kNoFrame, {300, 250, 200, 60},
                   {}, {40, 0, 760, 600}}));

TEST(KeepInside, AWindowOutOfTheAreaIsMovedInWithItsFrame) {
    const Box work{0, 0, 1920, 1080};
    // A card put at y 280 with its 820 px and a title bar: its foot stood below the screen.
    const Box moved = keepInside(work, kFramed, Box{600, 280, 760, 820});
    // The framed foot would be at 280 + 820 + 5 = 1105, so the card moves up to y 255. Its x
    // already fits and must not change.
    EXPECT_EQ(moved.y, 1080 - 820 - kFramed.bottom);
    EXPECT_EQ(moved.x, 600);
    EXPECT_TRUE(inside(work, kFramed, moved));
    EXPECT_FALSE(inside(work, kFramed, Box{600, 280, 760, 820}));
    // On a second monitor to the right, above a panel.
    const Box second{1920, 0, 1280, 760};
    // This area does not start at x 0, so the limits must be taken from its own corner: 1800
    // becomes 1921 and -10 becomes 23, which leaves room for the border and the title bar.
    const Box there = keepInside(second, kFramed, Box{1800, -10, 600, 500});
    EXPECT_EQ(there.x, 1920 + kFramed.left);
    EXPECT_EQ(there.y, kFramed.top);
}

} // namespace
