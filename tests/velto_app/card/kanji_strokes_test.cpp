// Kanji stroke order: the stroke cache over the fixture's stroke data (one list per code point
// at a fixed address, an empty list for a kana), the enlarged panel's size and place, the
// colour ramp, and the drawing of a stroke box.
#include <gtest/gtest.h>

#include <ostream>

#include "velto_app/card/card_helpers.h"
#include "velto_app/card/kanji_strokes.h"
#include "velto_app/lookup/velto_snippet.h"

namespace {

using namespace VeltoUI;

struct ZoomCase {
    ImVec2 lo, hi, anchor;
    float side;
    ImVec2 start;
};

void PrintTo(const ZoomCase& c, std::ostream* os) {
    *os << "bounds " << c.hi.x - c.lo.x << "x" << c.hi.y - c.lo.y << " anchor " << c.anchor.x << "," << c.anchor.y;
}

class Zoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(Zoom, SideAndPlaceWithinTheBounds) {
    const ZoomCase& c = GetParam();
    EXPECT_FLOAT_EQ(kanjiZoomSide(c.lo, c.hi), c.side);
    if (c.side <= 0) return;
    const ImVec2 start = kanjiZoomStart(c.anchor, c.lo, c.hi, c.side);
    EXPECT_FLOAT_EQ(start.x, c.start.x);
    EXPECT_FLOAT_EQ(start.y, c.start.y);
}

INSTANTIATE_TEST_SUITE_P(Cases, Zoom,
                         ::testing::Values(ZoomCase{{0, 0}, {400, 300}, {50, 50}, 284, {50, 8}},
                                           ZoomCase{{0, 0}, {130, 500}, {0, 0}, 0, {}},
                                           ZoomCase{{100, 0}, {1000, 1000}, {20, 100}, 360, {108, 100}},
                                           ZoomCase{{0, 0}, {1000, 1000}, {900, 900}, 360, {632, 632}}));

TEST(StrokeRamp, LightBlueFirstOrangeLast) {
    const ImVec4 first = strokeRampColour(0, 5);
    const ImVec4 last = strokeRampColour(4, 5);
    EXPECT_NEAR(first.x, 0.53f, 1e-5);
    EXPECT_NEAR(first.z, 0.98f, 1e-5);
    EXPECT_NEAR(last.x, 1.0f, 1e-5);
    EXPECT_NEAR(last.y, 0.70f, 1e-5);
    EXPECT_NEAR(last.z, 0.31f, 1e-5);
}

TEST(StrokeCache, OneListPerCodePointFilledFromTheDictionary) {
    CardTest::useFixtureDictionary();
    CardTest::Headless ui;
    SnippetProcessor::get();
    // The service opens its dictionary on its worker; until then the list is empty and retried.
    const KanjiStrokeList* sun = nullptr;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        ui.frame([&] { sun = &kanjiStrokesFor(U'日'); });
        if (!sun->empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(sun->empty());
    EXPECT_EQ(sun->size(), 4u);
    ui.frame([&] {
        EXPECT_EQ(&kanjiStrokesFor(U'日'), sun); // the same list at the same address
        EXPECT_TRUE(kanjiStrokesFor(U'の').empty());
        EXPECT_FALSE(drawKanjiStrokes(U'の', 110, true, -1)); // nothing to draw, layout not advanced
        const float y0 = ImGui::GetCursorPosY();
        EXPECT_TRUE(drawKanjiStrokes(*sun, 110, true, 1.5));
        EXPECT_FLOAT_EQ(ImGui::GetCursorPosY() - y0, 110 + ImGui::GetStyle().ItemSpacing.y);
        EXPECT_FALSE(drawKanjiStrokes(*sun, 0, true, -1));
    });
}

} // namespace
