#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "glyph_painter_helpers.h"
#include "velto_app/ocr/layout/column_cells.h"
#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/layout/sideways_runs.h"

namespace {

using namespace Velto::OCR;

const cv::Scalar kWhite(255, 255, 255), kBlack(0, 0, 0);

// The bounds of the ink in a rectangle of the image.
cv::Rect inkIn(const cv::Mat& image, const cv::Rect& area) {
    const Ink::Map ink = Ink::mapOf(image);
    cv::Rect box;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (ink.row(y)[x] == 0) continue;
            box = box.empty() ? cv::Rect(x, y, 1, 1) : (box | cv::Rect(x, y, 1, 1));
        }
    }
    return box;
}

TEST(ColumnCells, ARenderedColumnIsCutIntoItsCharacters) {
    // Serif faces at small sizes set their characters a row or two apart, with thin strokes
    // and gaps inside characters (こ, 買) as wide as those between them. A hand-lettered face
    // (Kiloji) draws its glyphs much narrower than its em: the pitch is well over its ink width.
    const std::string sans = VeltoTest::kJapaneseFont;
    const std::string serif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    const std::string mincho = "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf";
    const std::string kiloji = "/usr/share/fonts/truetype/kiloji/kiloji.ttf";
    struct Case {
        const std::string& font;
        const char* text;
        std::size_t characters;
        int size;
    };
    const Case cases[] = {
        {sans, "縦書きの文章です", 8, 36},
        {sans, "日本語を読む", 6, 16},
        {sans, "三二一", 3, 30},
        {serif, "コンピューターとテレビを買いました", 17, 14},
        {serif, "ここは安全です", 7, 16},
        {mincho, "りんごとリンゴは同じ果物です", 14, 14},
        {mincho, "一日中ずっとゲームをしていました", 16, 22},
        {kiloji, "日本語の文章を読みます", 11, 32},
        {kiloji, "コンピューターとテレビを買いました", 17, 32},
        {kiloji, "コンピューターとテレビを買いました", 17, 22},
        {kiloji, "コンピューターとテレビを買いました", 17, 16},
        {kiloji, "ニュースによると、ここは安全です。", 17, 32},
        {kiloji, "時間がないので問題を後で解きます", 16, 22},
    };
    for (const Case& c : cases) {
        VeltoTest::GlyphPainter painter(c.font);
        if (!painter.ok() && (c.font == mincho || c.font == kiloji)) continue; // fonts of the benchmark's set only
        ASSERT_TRUE(painter.ok()) << c.font;
        cv::Mat column(c.size * (static_cast<int>(c.characters) + 2), c.size * 2, CV_8UC3, kWhite);
        painter.drawColumn(column, c.text, c.size / 2, c.size / 2, c.size);
        const auto cells = ColumnCells::findCells(column);
        ASSERT_EQ(cells.size(), c.characters) << c.text;
        for (std::size_t i = 1; i < cells.size(); ++i) {
            // Every cut lies on the border of two em squares: a whole number of ems apart.
            const int border = cells[1].top + static_cast<int>(i - 1) * c.size;
            EXPECT_NEAR(cells[i].top, border, std::max(2, c.size / 8)) << c.text << " cell " << i;
            EXPECT_EQ(cells[i].top, cells[i - 1].bottom) << c.text;
        }
    }
}

TEST(ColumnCells, CellsBecomeOneLineOfUprightSlots) {
    // Three 30-pixel blocks a 34-pixel pitch apart, the middle one a full-width space.
    cv::Mat column(200, 50, CV_8UC3, kWhite);
    for (int k : {0, 2, 3}) column(cv::Rect(10, 10 + 34 * k, 30, 30)).setTo(kBlack);
    const auto cells = ColumnCells::findCells(column);
    ASSERT_EQ(cells.size(), 3u); // the empty cell is dropped
    const cv::Mat line = ColumnCells::columnAsLine(column);
    ASSERT_FALSE(line.empty());
    EXPECT_GT(line.cols, 3 * line.rows / 2);
    // The line is a margin, one slot a pitch wide per cell, and a margin; as tall as a slot
    // and its two margins.
    const int pitch = (line.cols - line.rows) / 2;
    const int margin = (line.rows - pitch) / 2;
    EXPECT_NEAR(pitch, 34, 1) << "the slots keep the column's own pitch";
    for (int k = 0; k < 3; ++k) {
        const cv::Rect ink = inkIn(line, cv::Rect(margin + k * pitch, 0, pitch, line.rows));
        EXPECT_NEAR(ink.width, 30, 2) << k;
        EXPECT_NEAR(ink.height, 30, 2) << k;
    }
}

TEST(ColumnCells, VerticalFormsAreTurnedBackForTheRecogniser) {
    // Block, long-vowel bar set vertically, block, small full stop in its cell's top right.
    cv::Mat column(200, 50, CV_8UC3, kWhite);
    column(cv::Rect(10, 10, 30, 30)).setTo(kBlack);
    column(cv::Rect(23, 10 + 34 + 2, 4, 26)).setTo(kBlack);
    column(cv::Rect(10, 10 + 68, 30, 30)).setTo(kBlack);
    column(cv::Rect(30, 10 + 102, 8, 8)).setTo(kBlack);
    const cv::Mat line = ColumnCells::columnAsLine(column);
    ASSERT_FALSE(line.empty());
    const int pitch = (line.cols - line.rows) / 3, margin = (line.rows - pitch) / 2;
    const cv::Rect bar = inkIn(line, cv::Rect(margin + pitch, 0, pitch, line.rows));
    EXPECT_GT(bar.width, 3 * bar.height) << "the bar lies down as the horizontal long-vowel mark";
    const cv::Rect stop = inkIn(line, cv::Rect(margin + 3 * pitch, 0, pitch, line.rows));
    EXPECT_LT(stop.x - (margin + 3 * pitch), pitch / 2) << "the stop moves to the left half";
    EXPECT_GT(stop.y - margin, pitch / 2) << "and to the bottom half";
}

TEST(ColumnCells, ASerifBarSwellingAtItsEndStillLiesDown) {
    // Block, a long-vowel bar 3 px wide that swells to 6 px over its top rows, block.
    cv::Mat column(8 + 3 * 34 + 8, 50, CV_8UC3, kWhite);
    for (int k : {0, 2}) column(cv::Rect(10, 10 + 34 * k, 30, 30)).setTo(kBlack);
    column(cv::Rect(24, 10 + 34 + 2, 3, 26)).setTo(kBlack);
    column(cv::Rect(23, 10 + 34 + 2, 6, 4)).setTo(kBlack);
    const cv::Mat line = ColumnCells::columnAsLine(column);
    ASSERT_FALSE(line.empty());
    const int pitch = (line.cols - line.rows) / 2, margin = (line.rows - pitch) / 2;
    const cv::Rect bar = inkIn(line, cv::Rect(margin + pitch, 0, pitch, line.rows));
    EXPECT_GT(bar.width, 3 * bar.height);
}

TEST(ColumnCells, ExclamationMarksBracketsAndAStopCutShortBecomeTheirHorizontalForms) {
    // On a 34-pixel grid: block, exclamation mark, block, the corner brackets ﹁ (low in its
    // cell, leg down at the right) and ﹂ (high, leg up at the left), an upright 「 as a face
    // without vertical forms draws it, block, and a small full stop in the top right of a
    // last cell that the crop cuts short.
    cv::Mat column(8 + 7 * 34 + 12, 50, CV_8UC3, kWhite);
    const auto top = [](int k) { return 8 + 34 * k; };
    for (int k : {0, 2, 6}) column(cv::Rect(10, top(k) + 2, 30, 30)).setTo(kBlack);
    column(cv::Rect(23, top(1) + 3, 4, 18)).setTo(kBlack);
    column(cv::Rect(23, top(1) + 25, 4, 4)).setTo(kBlack);
    column(cv::Rect(12, top(3) + 20, 24, 3)).setTo(kBlack);
    column(cv::Rect(33, top(3) + 20, 3, 11)).setTo(kBlack);
    column(cv::Rect(14, top(4) + 9, 24, 3)).setTo(kBlack);
    column(cv::Rect(14, top(4) + 1, 3, 11)).setTo(kBlack);
    column(cv::Rect(28, top(5) + 3, 3, 26)).setTo(kBlack);
    column(cv::Rect(28, top(5) + 3, 10, 3)).setTo(kBlack);
    column(cv::Rect(30, top(7) + 2, 8, 8)).setTo(kBlack);
    ASSERT_EQ(ColumnCells::findCells(column).size(), 8u);

    const cv::Mat line = ColumnCells::columnAsLine(column);
    ASSERT_FALSE(line.empty());
    const int pitch = (line.cols - line.rows) / 7, margin = (line.rows - pitch) / 2;
    EXPECT_NEAR(pitch, 34, 1);
    const auto slot = [&](int k) { return inkIn(line, cv::Rect(margin + k * pitch, margin, pitch, pitch)); };
    const auto centreX = [&](int k) { const cv::Rect r = slot(k); return r.x + r.width / 2 - (margin + k * pitch); };

    EXPECT_GT(slot(1).height, 4 * slot(1).width) << "an exclamation mark is not a long-vowel bar";
    EXPECT_GT(slot(3).height, slot(3).width) << "﹁ turns back to 「";
    EXPECT_GT(centreX(3), pitch / 2) << "「 keeps to the right of its cell";
    EXPECT_GT(slot(4).height, slot(4).width) << "﹂ turns back to 」";
    EXPECT_LT(centreX(4), pitch / 2) << "」 keeps to the left of its cell";
    EXPECT_GT(slot(5).height, 2 * slot(5).width) << "an upright 「 stays upright";
    const cv::Rect stop = slot(7);
    EXPECT_LT(centreX(7), pitch / 2) << "the stop of a cell cut short moves to the left";
    EXPECT_GT(stop.y + stop.height / 2 - margin, pitch / 2) << "and to the bottom";
}

TEST(ColumnCells, AKanaBentInItsMiddleStaysUpright) {
    // A narrow face (Kiloji) draws く as a stroke no wider than a long-vowel bar set vertically;
    // laid down like the bar it reads as へ. The slot of く keeps it standing, taller than wide.
    const std::string kiloji = "/usr/share/fonts/truetype/kiloji/kiloji.ttf";
    struct Case {
        const char* text;
        std::size_t characters;
        std::size_t ku; // the cell of く
        int size;
        bool dark;
    };
    const Case cases[] = {
        {"彼女は若くして結婚した", 11, 4, 14, false},  {"彼女の顔は青くなった", 10, 6, 16, true},
        {"彼女の顔は青くなった", 10, 6, 16, false},    {"まもなく寝入ってしまった", 12, 3, 16, true},
        {"若いころは今よりずっと早く走る", 15, 12, 16, true}, {"若いころは今よりずっと早く走る", 15, 12, 22, false},
    };
    // Drawn: block, a stroke bent like く (as narrow as a bar, its middle 4 pixels left of its
    // ends), block, on a 34-pixel grid.
    cv::Mat drawn(8 + 3 * 34 + 8, 50, CV_8UC3, kWhite);
    for (int k : {0, 2}) drawn(cv::Rect(10, 10 + 34 * k, 30, 30)).setTo(kBlack);
    for (int y = 0; y <= 26; ++y) drawn(cv::Rect(22 + std::abs(y - 13) * 4 / 13, 10 + 34 + 2 + y, 2, 1)).setTo(kBlack);
    const cv::Mat bent = ColumnCells::columnAsLine(drawn);
    ASSERT_FALSE(bent.empty());
    const int drawnPitch = (bent.cols - bent.rows) / 2, drawnMargin = (bent.rows - drawnPitch) / 2;
    const cv::Rect stroke = inkIn(bent, cv::Rect(drawnMargin + drawnPitch, 0, drawnPitch, bent.rows));
    EXPECT_GT(stroke.height, 2 * stroke.width) << "the bent stroke stays standing";

    VeltoTest::GlyphPainter painter(kiloji);
    if (!painter.ok()) GTEST_SKIP() << "the face of the benchmark's set is not installed";
    for (const Case& c : cases) {
        cv::Mat column(c.size * (static_cast<int>(c.characters) + 2), c.size * 2, CV_8UC3, kWhite);
        painter.drawColumn(column, c.text, c.size / 2, c.size / 2, c.size);
        // A dark theme: light text on dark grey.
        if (c.dark) column.convertTo(column, -1, -(225.0 - 30.0) / 255.0, 225.0);
        ASSERT_EQ(ColumnCells::findCells(column).size(), c.characters) << c.text;
        const cv::Mat line = ColumnCells::columnAsLine(column);
        ASSERT_FALSE(line.empty()) << c.text;
        const int pitch = (line.cols - line.rows) / static_cast<int>(c.characters - 1);
        const int margin = (line.rows - pitch) / 2;
        const cv::Rect ku = inkIn(line, cv::Rect(margin + static_cast<int>(c.ku) * pitch, margin, pitch, pitch));
        EXPECT_GT(ku.height, ku.width) << c.text << " " << c.size << (c.dark ? " dark" : " light");
    }
}

// `text` down a column from (x, y), one em apart, each character upright as a line has it but
// ー, which is turned a quarter clockwise (as a page turns it for a face with no vertical form).
void drawColumnTurningBars(VeltoTest::GlyphPainter& painter, cv::Mat& column, const std::vector<std::string>& text,
                           int x, int y, int size) {
    for (const std::string& character : text) {
        if (character == "ー") {
            cv::Mat em(size, size, CV_8UC3, kWhite), turned;
            painter.drawLine(em, character, 0, 0, size);
            cv::rotate(em, turned, cv::ROTATE_90_CLOCKWISE);
            cv::Mat place = column(cv::Rect(x, y, size, size));
            cv::min(place, turned, place);
        } else {
            painter.drawColumn(column, character, x, y, size);
        }
        y += size;
    }
}

TEST(ColumnCells, UprightCornerBracketsStandAndSerifBarsLieDown) {
    // A face without vertical forms (Takao Gothic) sets 「 and 」 upright in a column: a stem with
    // a head or foot only a few pixels long at small sizes. A serif face's long-vowel bar turned
    // for a column (Hanazono Mincho) swells to one side at an end: it still lies down.
    const std::string gothic = "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf";
    const std::string serif = "/usr/share/fonts/truetype/hanazono/HanaMinA.ttf";
    struct Case {
        const std::string& font;
        std::vector<std::string> text;
        std::vector<std::size_t> standing, lying; // cells
        int size;
    };
    const std::vector<std::string> thanks = {"「", "あ", "り", "が", "と", "う", "」", "と", "言", "っ", "た"};
    const std::vector<std::string> coffee = {"ゲ", "ー", "ム", "と", "コ", "ー", "ヒ", "ー"};
    const Case cases[] = {
        {gothic, thanks, {0, 6}, {}, 16}, {gothic, thanks, {0, 6}, {}, 22}, {gothic, thanks, {0, 6}, {}, 28},
        {serif, coffee, {}, {1, 5, 7}, 22}, {serif, coffee, {}, {1, 5, 7}, 32},
    };
    for (const Case& c : cases) {
        VeltoTest::GlyphPainter painter(c.font);
        ASSERT_TRUE(painter.ok()) << c.font;
        const int characters = static_cast<int>(c.text.size());
        for (bool dark : {false, true}) {
            const std::string what = c.font + " " + std::to_string(c.size) + (dark ? " dark" : " light");
            cv::Mat column(c.size * (characters + 2), c.size * 2, CV_8UC3, kWhite);
            drawColumnTurningBars(painter, column, c.text, c.size / 2, c.size / 2, c.size);
            // A dark theme: light text on dark grey.
            if (dark) column.convertTo(column, -1, -(225.0 - 30.0) / 255.0, 225.0);
            ASSERT_EQ(ColumnCells::findCells(column).size(), c.text.size()) << what;
            const cv::Mat line = ColumnCells::columnAsLine(column);
            ASSERT_FALSE(line.empty()) << what;
            const int pitch = (line.cols - line.rows) / (characters - 1);
            const int margin = (line.rows - pitch) / 2;
            const auto slot = [&](std::size_t k) {
                return inkIn(line, cv::Rect(margin + static_cast<int>(k) * pitch, margin, pitch, pitch));
            };
            for (std::size_t k : c.standing) EXPECT_GT(slot(k).height, 2 * slot(k).width) << what << " cell " << k;
            for (std::size_t k : c.lying) EXPECT_GT(slot(k).width, 2 * slot(k).height) << what << " cell " << k;
        }
    }
}

TEST(SidewaysRuns, ARunOfLatinSetSidewaysIsFoundAndCharactersAreNot) {
    // Digits and letters set sideways are found as one run each, between the characters around
    // them; strokes of こ (one to an em, where letters come two), 言 and small kana are not
    // letters.
    const std::string sans = VeltoTest::kJapaneseFont;
    const std::string serif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    const std::string mincho = "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf";
    const std::string sansBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
    struct Case {
        const std::string& font;
        const char* text;
        int size;
        std::size_t runs;
    };
    const Case cases[] = {
        {sans, "今年は2024年です。", 22, 1},      {serif, "今年は2024年です。", 16, 1},
        {mincho, "部屋の番号は302です。", 22, 1}, {sans, "新しいiPhoneと302号室", 32, 2},
        {serif, "ここは安全です", 16, 0},          {mincho, "「コーヒーを飲もう」と、彼は言った。", 22, 0},
        {sans, "ちょっとメールを見てください。", 32, 0},
        {sansBold, "ニュースによると、ここは安全です。", 22, 0},
    };
    for (const Case& c : cases) {
        VeltoTest::GlyphPainter painter(c.font);
        if (!painter.ok()) continue; // the tuning face is not installed
        cv::Mat image(960, 120, CV_8UC3, kWhite);
        const cv::Rect ink = painter.drawColumnWithSidewaysLatin(image, c.text, 40, 10, c.size);
        const cv::Mat column = image(cv::Rect(ink.x - 3, ink.y - 3, ink.width + 6, ink.height + 6));
        const Ink::Map map = Ink::mapOf(column);
        EXPECT_EQ(SidewaysRuns::find(map, 3, 3 + ink.width - 1, c.size).size(), c.runs) << c.text << " " << c.size;
    }
}

TEST(ColumnCells, NoClearPitchGivesNothing) {
    EXPECT_TRUE(ColumnCells::columnAsLine(cv::Mat()).empty());
    EXPECT_TRUE(ColumnCells::columnAsLine(cv::Mat(200, 50, CV_8UC3, kWhite)).empty());
    cv::Mat one(200, 50, CV_8UC3, kWhite);
    one(cv::Rect(10, 80, 30, 30)).setTo(kBlack);
    EXPECT_TRUE(ColumnCells::findCells(one).empty()); // a single cell is no column
    cv::Mat thin(200, 50, CV_8UC3, kWhite);
    thin(cv::Rect(24, 10, 2, 180)).setTo(kBlack);
    EXPECT_TRUE(ColumnCells::findCells(thin).empty());
}

} // namespace
