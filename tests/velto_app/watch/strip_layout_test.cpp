// The strip's line, wrapping, placement and log line.
#include <gtest/gtest.h>

#include <vector>

#include "velto_app/ui_text/ui_text.h"
#include "velto_app/watch/reading_strip.h"

namespace {

using namespace VeltoUI::Strip;

// One wrapping case. Each expected Row is a half-open token range plus its summed width, so {0, 2,
// 100} covers tokens 0 and 1 and the next row starts at 2.
struct WrapCase {
    const char* what;
    std::vector<float> widths;
    float limit;
    int maxRows;
    std::vector<Row> rows;
};

TEST(StripWrap, GreedyRowsUpToTheLimit) {
    const WrapCase cases[] = {
        {"nothing", {}, 100, 2, {}},
        {"no rows allowed", {10, 10}, 100, 0, {}},
        {"over-wide first word keeps its row", {300, 50}, 100, 2, {{0, 1, 300}, {1, 2, 50}}},
        {"words beyond two rows are dropped", {60, 60, 60, 60}, 100, 2, {{0, 1, 60}, {1, 2, 60}}},
        {"exactly the limit fits", {50, 50, 30}, 100, 2, {{0, 2, 100}, {2, 3, 30}}},
        {"one row", {20, 30}, 100, 2, {{0, 2, 50}}},
        {"negative widths count as none", {-5, 40}, 100, 2, {{0, 2, 40}}},
        {"negative limit", {10, 10}, -1, 3, {{0, 1, 10}, {1, 2, 10}}},
    };
    for (const auto& c : cases) {
        // Tokens are added while the sum stays within the limit: with {50, 50, 30} and 100, the
        // first two reach exactly 100 and fit, 30 more would make 130, so token 2 opens a row of
        // its own. A row takes its first token whatever its width, which is why 300 stands alone
        // and a limit of -1 gives one token per row instead of none.
        const auto rows = wrapTokens(c.widths, c.limit, c.maxRows);
        // This has to stop the test on a mismatch, because the loop below indexes c.rows with the
        // size of the actual result.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].first, c.rows[i].first) << c.what;
            EXPECT_EQ(rows[i].end, c.rows[i].end) << c.what;
            EXPECT_FLOAT_EQ(rows[i].width, c.rows[i].width) << c.what;
        }
    }
}

// One placement case. A Rect is x, y, width, height; a Placement adds the side (0 below the zone,
// 1 above) and the number of rows.
struct PlaceCase {
    const char* what;
    Rect zone;
    Rect area;
    Rect desired;
    float fraction;
    Placement expected;
};

TEST(StripPlacement, BesideTheZoneInsideTheWorkArea) {
    const Rect screen{0, 0, 1920, 1080};
    const PlaceCase cases[] = {
        {"room below", {400, 100, 800, 100}, {0, 0, 1920, 500}, {0, 0, 600, 120}, 0.5f, {500, 200, 600, 120, 0, 1}},
        {"zone at the bottom", {400, 900, 800, 180}, screen, {0, 0, 600, 100}, 0.2f, {500, 800, 600, 100, 1, 1}},
        {"100 above, 300 below", {400, 100, 800, 100}, {0, 0, 1920, 500}, {0, 0, 600, 120}, 0.5f,
         {500, 200, 600, 120, 0, 1}},
        {"100 above, 80 below", {400, 100, 800, 320}, {0, 0, 1920, 500}, {0, 0, 600, 120}, 0.5f,
         {500, 0, 600, 120, 1, 1}},
        {"zone covers the height", {0, 0, 1920, 1080}, screen, {0, 0, 600, 100}, 0.2f, {660, 980, 600, 100, 0, 1}},
        {"clamped to the left edge", {-100, 100, 100, 100}, screen, {0, 0, 600, 100}, 0.2f, {0, 200, 600, 100, 0, 1}},
        {"clamped to the right edge", {1800, 100, 100, 100}, screen, {0, 0, 600, 100}, 0.2f,
         {1320, 200, 600, 100, 0, 1}},
        {"too tall is cut to the fraction", {400, 100, 800, 100}, screen, {0, 0, 600, 900}, 0.2f,
         {500, 200, 600, 216, 0, 1}},
        {"fraction 0.01 acts as 0.05", {400, 100, 800, 100}, screen, {0, 0, 600, 900}, 0.01f,
         {500, 200, 600, 54, 0, 1}},
        {"fraction 3 acts as 1", {400, 0, 800, 10}, screen, {0, 0, 600, 2000}, 3.0f, {500, 0, 600, 1080, 0, 1}},
        {"too wide is cut to the area", {400, 100, 800, 100}, screen, {0, 0, 4000, 100}, 0.2f,
         {0, 200, 1920, 100, 0, 1}},
        {"another monitor", {2400, 1800, 400, 100}, {1920, 1080, 1280, 1024}, {0, 0, 320, 90}, 0.2f,
         {2440, 1900, 320, 90, 0, 1}},
    };
    for (const auto& c : cases) {
        // The strip is centred on the zone and then pushed inside the area: 400 + 800/2 - 600/2 =
        // 500, while a zone at x 1800 would give 1550 and is held at 1920 - 600 = 1320. Below is
        // preferred when the strip fits there. When it fits on neither side the larger gap wins:
        // with 100 above and 80 below, a height of 120 goes above, and its y of 100 - 120 = -20 is
        // clamped to 0.
        const Placement p = placeStrip(c.zone, c.area, c.desired, c.fraction);
        EXPECT_FLOAT_EQ(p.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(p.y, c.expected.y) << c.what;
        EXPECT_FLOAT_EQ(p.width, c.expected.width) << c.what;
        // A capped height is the area height times a fraction such as 0.2f, which has no exact
        // binary form, so 1080 * 0.2f is compared with 216 under a tolerance.
        EXPECT_NEAR(p.height, c.expected.height, 0.01) << c.what;
        EXPECT_EQ(p.side, c.expected.side) << c.what;
        EXPECT_EQ(p.rows, 1) << c.what;
    }
}

TEST(StripPlacement, NoWorkAreaKeepsTheDesiredRectangle) {
    // A 0 by 0 area cannot bound anything: clamping to it would shrink the strip to nothing. The
    // desired rectangle is returned whole, and neither the zone nor the fraction has a say.
    const Placement p = placeStrip({10, 10, 100, 100}, {0, 0, 0, 0}, {7, 8, 300, 90}, 0.2f);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 8);
    EXPECT_EQ(p.width, 300);
    EXPECT_EQ(p.height, 90);
    EXPECT_EQ(p.side, 0);
    EXPECT_EQ(p.rows, 1);
}

TEST(StripLine, WordsGetTheirFamiliarityFromTheirHeadword) {
    std::vector<std::string> asked;
    // Records every key it is asked for, so that the test can check which words were counted,
    // under which spelling and in what order.
    const auto days = [&](const std::string& key) {
        asked.push_back(key);
        return key == "食べる" ? 6 : key == "箸" ? 2 : 0;
    };
    const auto saved = [](const std::string& key) { return key == "日本人"; };
    std::vector<Token> tokens = {
        {"日本人", "にほんじん", "日本人", 11, 0, 0},
        {"は", "", "", 0, 0, 0},
        {"箸", "はし", "箸", 12, 0, 0},
        {"食べた", "たべる", "食べる", 13, 0, 0},
        {"ワンワン", "へん", "", 14, 0, 0},
        {"謎", "なぞ", "", 0, 0, 0},
    };
    // With thresholds {2, 5}, 箸 has 2 days and reaches learning, while 食べた is counted under its
    // headword 食べる, whose 6 days make it known. 日本人 has 0 days and is learning only because it is
    // saved.
    const Line line = buildLine("日本人は箸で食べた", tokens, {2, 5}, days, saved, {});
    EXPECT_FALSE(line.noWords);
    EXPECT_EQ(line.text, "日本人は箸で食べた");
    ASSERT_EQ(line.tokens.size(), 6u);
    EXPECT_EQ(line.tokens[0].familiarity, 1); // saved
    EXPECT_EQ(line.tokens[1].familiarity, 0);
    EXPECT_EQ(line.tokens[2].familiarity, 1);
    EXPECT_EQ(line.tokens[2].lookupDays, 2);
    EXPECT_EQ(line.tokens[3].familiarity, 2);
    EXPECT_EQ(line.tokens[3].lookupDays, 6);
    EXPECT_EQ(line.tokens[4].familiarity, 0);
    // A word without an entry keeps no reading and is never looked up.
    EXPECT_EQ(line.tokens[5].reading, "");
    // ワンワン has an entry but no headword, so its surface is the key. は and 謎 have 0 as their entry
    // and are not asked about.
    EXPECT_EQ(asked, (std::vector<std::string>{"日本人", "箸", "食べる", "ワンワン"}));
}

TEST(StripLine, NoTokensMeansNoWordsAndEmptyCallbacksCountNothing) {
    EXPECT_TRUE(buildLine("abc", {}, {2, 5}, {}, {}, {}).noWords);
    // Without callbacks the word counts as looked up on 0 days and not saved. A learning threshold
    // of 0 is already met by 0 days, hence familiarity 1.
    const Line line = buildLine("箸", {{"箸", "はし", "箸", 12, 0, 0}}, {0, 5}, {}, {}, {});
    EXPECT_EQ(line.tokens[0].lookupDays, 0);
    EXPECT_EQ(line.tokens[0].familiarity, 1);
}

TEST(StripLog, TheLineAndItsPlacementInOneLine) {
    VeltoUI::Text::initFrom("en", {}, false);
    VeltoUI::TranslationLine pending;
    pending.pending = true;
    Line line = buildLine("箸で食べる", {{"箸", "はし", "箸", 12, 0, 0}, {"で", "", "", 0, 0, 0}}, {2, 5},
                          [](const std::string&) { return 3; }, {}, pending);
    // 9 is no familiarity level; the log line has to fall back to "new" for it.
    line.tokens[1].familiarity = 9;
    EXPECT_EQ(renderLogLine(line, {0, 0, 300, 90, 1, 1}),
              "strip text=\"箸で食べる\" side=above rows=1 tokens=[箸(はし):learning/3d で:new/0d] translation=pending");
    // The summary gives the size of the text, not the text: five characters of three UTF-8 bytes
    // each make 15.
    EXPECT_EQ(renderLogSummary(line, {0, 0, 300, 90, 0, 1}),
              "strip text of 15 bytes side=below rows=1 words=2 translation=pending");
    const Line empty = buildLine("", {}, {2, 5}, {}, {}, {});
    EXPECT_EQ(renderLogLine(empty, {0, 0, 1, 1, 0, 1}),
              "strip text=\"\" side=below rows=1 tokens=[] no-words-recognised translation=no source");
    VeltoUI::Text::resetForTests();
}

TEST(StripState, TranslationWithoutALineDoesNotMakeOne) {
    // The strip's line is shared state that outlives a test, so it is emptied before anything is
    // checked.
    clearLine();
    VeltoUI::TranslationLine t;
    t.kind = 2;
    t.text = "x";
    // The translation is stored even though no line is set, but it must not make the strip count
    // as filled: hasLine() stays false and the desired size stays 0 by 0.
    setTranslation(t);
    EXPECT_FALSE(hasLine());
    EXPECT_EQ(currentLine().translation.text, "x");
    Rect r = desiredSize(800.0f);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    // A line without tokens still counts as a line.
    setLine(buildLine("a", {}, {2, 5}, {}, {}, {}));
    EXPECT_TRUE(hasLine());
    setNote("n");
    clearLine();
    EXPECT_FALSE(hasLine());
    EXPECT_EQ(currentLine().text, "");
}

} // namespace
