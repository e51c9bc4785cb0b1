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


// Strokes in box units (109 x 109): two horizontal lines, a copy of the first (for ties) and a
// stroke of one repeated point.
KanjiStrokeList strokePickerFixture() {
    auto line = [](float x0, float y0, float x1, float y1) {
        Nihongo::KanjiStroke s;
        s.points = {{x0, y0}, {(x0 + x1) / 2, (y0 + y1) / 2}, {x1, y1}};
        return s;
    };
    Nihongo::KanjiStroke dot;
    dot.points = {{80, 90}, {80, 90}};
    return {line(10, 20, 100, 20), line(10, 60, 100, 60), line(10, 20, 100, 20), dot};
}

struct StrokePick {
    const char* what;
    ImVec2 pointer; // relative to the box, at 109 px (one pixel a unit; reach 10 px)
    int stroke;
};

void PrintTo(const StrokePick& c, std::ostream* os) { *os << c.what; }

class PickedStroke : public ::testing::TestWithParam<StrokePick> {};

TEST_P(PickedStroke, TheNearestStrokeWithinReach) {
    const StrokePick& c = GetParam();
    const ImVec2 origin(40, 30);
    EXPECT_EQ(pickedStroke(strokePickerFixture(), origin, 109,
                           ImVec2(origin.x + c.pointer.x, origin.y + c.pointer.y)),
              c.stroke);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PickedStroke,
    ::testing::Values(StrokePick{"on the first line and its copy: the earlier wins", {50, 22}, 0},
                      StrokePick{"near the second line", {50, 57}, 1},
                      StrokePick{"past the end of a line, by its end point", {105, 20}, 0},
                      StrokePick{"a stroke of one repeated point", {83, 91}, 3},
                      StrokePick{"halfway between the lines", {50, 40}, -1},
                      StrokePick{"exactly at the reach is out of it", {50, 30}, -1}));

int verticesOfColour(const ImDrawList* list, ImU32 colour, int from = 0) {
    int n = 0;
    for (int i = from; i < list->VtxBuffer.Size; ++i) n += list->VtxBuffer[i].col == colour;
    return n;
}

TEST(StrokePicker, AClickOnAStrokeFlipsItsSelection) {
    CardTest::Headless ui;
    const KanjiStrokeList strokes = strokePickerFixture();
    const ImU32 selected = ImGui::ColorConvertFloat4ToU32(ImVec4(0.85f, 0.66f, 0.22f, 1.0f));
    std::vector<char> selection(9, 1); // a longer list from another kanji: cut to the strokes, kept as it was
    selection[1] = 0;
    ImVec2 origin;
    int drawn = 0;
    int selectedVertices = 0;
    auto pass = [&](ImVec2 pointer, bool click) {
        ui.frame(
            [&] {
                origin = ImGui::GetCursorScreenPos();
                drawn = drawKanjiStrokePicker(strokes, 109, selection);
                selectedVertices = verticesOfColour(ImGui::GetWindowDrawList(), selected);
            },
            pointer, click);
    };
    pass(ImVec2(-1000, -1000), false);
    EXPECT_EQ(drawn, 4);
    ASSERT_EQ(selection.size(), 4u);
    EXPECT_EQ(selection, (std::vector<char>{1, 0, 1, 1}));
    const int threeSelected = selectedVertices;
    EXPECT_GT(threeSelected, 0);

    const ImVec2 onSecond(origin.x + 50, origin.y + 61);
    pass(onSecond, false); // hovering alone changes nothing
    EXPECT_EQ(selection, (std::vector<char>{1, 0, 1, 1}));
    pass(onSecond, true);
    EXPECT_EQ(selection, (std::vector<char>{1, 1, 1, 1}));
    EXPECT_GT(selectedVertices, threeSelected);
    pass(onSecond, false); // the release is not a second click
    pass(onSecond, true);
    EXPECT_EQ(selection, (std::vector<char>{1, 0, 1, 1}));
    pass(onSecond, false);

    // On the first line and its copy, the click goes to the earlier one.
    pass(ImVec2(origin.x + 50, origin.y + 20), true);
    EXPECT_EQ(selection, (std::vector<char>{0, 0, 1, 1}));
    pass(ImVec2(origin.x + 50, origin.y + 20), false);
    // A click in the box but away from every stroke selects nothing.
    pass(ImVec2(origin.x + 50, origin.y + 40), true);
    EXPECT_EQ(selection, (std::vector<char>{0, 0, 1, 1}));
}

TEST(StrokePicker, NothingIsDrawnForNoStrokesOrNoSize) {
    CardTest::Headless ui;
    std::vector<char> selection{1, 0};
    ui.frame([&] {
        ImDrawList* list = ImGui::GetWindowDrawList();
        const int vertices = list->VtxBuffer.Size;
        const float y0 = ImGui::GetCursorPosY();
        EXPECT_EQ(drawKanjiStrokePicker(KanjiStrokeList{}, 109, selection), 0);
        EXPECT_EQ(drawKanjiStrokePicker(strokePickerFixture(), 0, selection), 0);
        EXPECT_EQ(list->VtxBuffer.Size, vertices);
        EXPECT_FLOAT_EQ(ImGui::GetCursorPosY(), y0);
        drawKanjiLens(KanjiStrokeList{}, ImVec2(0, 0), 109, 120, 2);
        EXPECT_EQ(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);
    });
    EXPECT_EQ(selection, (std::vector<char>{1, 0}));
}

TEST(KanjiLens, ShowsTheStrokesUnderThePointerEnlargedInsideItsSquare) {
    CardTest::Headless ui;
    const ImVec2 pointer(300, 200);
    ui.frame(
        [&] {
            // A box whose second line passes under the pointer.
            drawKanjiLens(strokePickerFixture(), ImVec2(250, 140), 109, 100, 3);
            const ImDrawList* list = ImGui::GetForegroundDrawList();
            ImVec4 text = ImGui::GetStyleColorVec4(ImGuiCol_Text);
            text.w = 1.0f;
            EXPECT_GT(verticesOfColour(list, ImGui::ColorConvertFloat4ToU32(text)), 0);
            ImVec4 background = ImGui::GetStyleColorVec4(ImGuiCol_PopupBg);
            background.w = 1.0f;
            EXPECT_GT(verticesOfColour(list, ImGui::ColorConvertFloat4ToU32(background)), 0);
            // The strokes are drawn by commands clipped to the lens square around the pointer.
            const ImU32 textColour = ImGui::ColorConvertFloat4ToU32(text);
            std::vector<bool> clipped(static_cast<std::size_t>(list->VtxBuffer.Size), false);
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                const bool lens = std::abs(cmd.ClipRect.x - (pointer.x - 50)) < 1 &&
                                  std::abs(cmd.ClipRect.z - (pointer.x + 50)) < 1 &&
                                  std::abs(cmd.ClipRect.y - (pointer.y - 50)) < 1 &&
                                  std::abs(cmd.ClipRect.w - (pointer.y + 50)) < 1;
                for (unsigned k = 0; lens && k < cmd.ElemCount; ++k)
                    clipped[cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + k)]] = true;
            }
            for (int i = 0; i < list->VtxBuffer.Size; ++i) {
                if (list->VtxBuffer[i].col == textColour) {
                    EXPECT_TRUE(clipped[static_cast<std::size_t>(i)]) << i;
                }
            }
        },
        pointer);
}

} // namespace
