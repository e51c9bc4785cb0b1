// Measuring and drawing a strip line in a Dear ImGui frame: rows, what the pointer is over,
// and the sizes the strip asks for.
#include <gtest/gtest.h>

#include "velto_app/ui_text/ui_text.h"
#include "velto_app/watch/reading_strip.h"
#include "watch_helpers.h"

namespace {

using namespace VeltoUI::Strip;

class StripDraw : public ::testing::Test {
protected:
    void SetUp() override { VeltoUI::Text::initFrom("en", {}, false); }
    void TearDown() override {
        clearLine();
        VeltoUI::Text::resetForTests();
    }
    WatchTest::Headless imgui{24.0f};
};

Line wordsLine(int count) {
    std::vector<Token> tokens;
    for (int i = 0; i < count; ++i) tokens.push_back({"食べる", "たべる", "食べる", 100 + i, 0, 0});
    return buildLine("line", tokens, {2, 5}, {}, {}, {});
}

TEST_F(StripDraw, NoLineDrawsNothing) {
    clearLine();
    Hover hover{5, true, true};
    imgui.frame([&] { hover = draw(); });
    EXPECT_EQ(hover.token, -1);
    EXPECT_FALSE(hover.legend);
    EXPECT_FALSE(hover.translation);
}

TEST_F(StripDraw, LineWithoutWordsMeasuresOneAndAHalfLines) {
    float lh = 0;
    Rect size;
    Hover hover;
    Line line = buildLine("abc", {}, {2, 5}, {}, {}, {});
    imgui.frame([&] {
        lh = ImGui::GetTextLineHeight();
        size = desiredSize(line, 1000, "a note that is not drawn");
        hover = draw(line, "a note that is not drawn");
    }, ImVec2(20, 20));
    EXPECT_FLOAT_EQ(size.height, 1.5f * lh + 20);
    EXPECT_EQ(hover.token, -1);
    // Words present but flagged as none: still drawn as a line without words.
    line = wordsLine(2);
    line.noWords = true;
    imgui.frame([&] { size = desiredSize(line, 1000, ""); });
    EXPECT_FLOAT_EQ(size.height, 1.5f * lh + 20);
}

TEST_F(StripDraw, PointerOverAWordReportsIt) {
    const Line line = wordsLine(3);
    detail::Measured m;
    imgui.frame([&] { m = detail::measureLine(line, 1280, ""); });
    const float y = 8 + 0.6f * m.lineHeight;
    // Walk along the first row; each word in turn is reported.
    std::vector<int> seen;
    for (float x = 0; x < 600; x += 6) {
        Hover hover;
        imgui.frame([&] { hover = draw(line, ""); }, ImVec2(x, y));
        imgui.frame([&] { hover = draw(line, ""); }, ImVec2(x, y));
        if (hover.token >= 0 && (seen.empty() || seen.back() != hover.token)) seen.push_back(hover.token);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST_F(StripDraw, WordsBeyondTheSecondRowAreNeitherDrawnNorReported) {
    const Line line = wordsLine(60);
    detail::Measured m;
    imgui.frame([&] { m = detail::measureLine(line, 1280, ""); });
    ASSERT_EQ(m.rows.size(), 2u);
    EXPECT_LT(m.rows[1].end, line.tokens.size());
    int highest = -1;
    for (float y = 8; y < 8 + 2 * m.lineHeight; y += m.lineHeight / 3) {
        for (float x = 0; x < 1280; x += 8) {
            Hover hover;
            imgui.frame([&] { hover = draw(line, ""); }, ImVec2(x, y));
            imgui.frame([&] { hover = draw(line, ""); }, ImVec2(x, y));
            highest = std::max(highest, hover.token);
        }
    }
    EXPECT_EQ(highest, static_cast<int>(m.rows[1].end) - 1);
}

TEST_F(StripDraw, LegendAndTranslationRowReportThePointer) {
    const Line line = wordsLine(2);
    detail::Measured m;
    float lh = 0;
    imgui.frame([&] {
        m = detail::measureLine(line, 1280, "");
        lh = ImGui::GetTextLineHeight();
    });
    const float ly = 8 + m.lineHeight + 4;
    Hover hover;
    for (int i = 0; i < 2; ++i) imgui.frame([&] { hover = draw(line, ""); }, ImVec2(12 + 0.25f * lh, ly + 0.25f * lh));
    EXPECT_TRUE(hover.legend);
    EXPECT_FALSE(hover.translation);
    for (int i = 0; i < 2; ++i) imgui.frame([&] { hover = draw(line, ""); }, ImVec2(12 + 1.5f * lh + 20, ly + 0.25f * lh));
    EXPECT_TRUE(hover.translation);
    EXPECT_FALSE(hover.legend);
}

TEST_F(StripDraw, ANoteMakesTheStripTaller) {
    const Line line = wordsLine(2);
    Rect plain, noted;
    float lh = 0;
    imgui.frame([&] {
        lh = ImGui::GetTextLineHeight();
        plain = desiredSize(line, 1280, "");
        noted = desiredSize(line, 1280, "one line of note");
    });
    EXPECT_GT(noted.height, plain.height);
    EXPECT_EQ(noted.width, plain.width);
    // One row: the furigana line, the translation band and the margins.
    EXPECT_NEAR(plain.height, (1.5f * lh + 1) + 4 + lh + 16, 2.0f);
}

// A note that comes or goes (the pointer on the translation row, a translation that arrives)
// changes the strip's height on its far side from the zone it reads: the words and the
// translation row keep their places from the edge beside the zone, the strip's top below the
// zone and its foot above it, and stay under a pointer resting on them.
TEST_F(StripDraw, ANoteLeavesTheWordsWhereTheyStandBesideTheZone) {
    const Line line = wordsLine(3);
    const std::string note = "A note long enough to wrap: where the translation came from, and how to get one.";
    for (const bool noteAbove : {false, true}) {
        Rect plain, noted;
        Hover bare, withNote;
        imgui.frame([&] {
            plain = desiredSize(line, 1280, "");
            noted = desiredSize(line, 1280, note);
        });
        imgui.frame([&] { bare = draw(line, "", 0, noteAbove); });
        imgui.frame([&] { withNote = draw(line, note, 0, noteAbove); });
        ASSERT_GT(noted.height, plain.height);
        // The strip above its zone keeps its foot there, so its top moves up by the note's room.
        const float shift = noteAbove ? noted.height - plain.height : 0.0f;
        ASSERT_EQ(withNote.words.size(), bare.words.size());
        ASSERT_FALSE(bare.words.empty());
        for (std::size_t i = 0; i < bare.words.size(); ++i) {
            EXPECT_FLOAT_EQ(withNote.words[i].x0, bare.words[i].x0) << "note above: " << noteAbove;
            EXPECT_FLOAT_EQ(withNote.words[i].y0, bare.words[i].y0 + shift) << "note above: " << noteAbove;
        }
        EXPECT_FLOAT_EQ(withNote.translationRow.y, bare.translationRow.y + shift) << "note above: " << noteAbove;
    }
}

} // namespace
