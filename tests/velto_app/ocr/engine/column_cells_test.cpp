#include <gtest/gtest.h>

#include "glyph_painter_helpers.h"
#include "velto_app/ocr/column_cells.h"
#include "velto_app/ocr/ink.h"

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
    VeltoTest::GlyphPainter painter;
    ASSERT_TRUE(painter.ok());
    struct Case {
        const char* text;
        std::size_t characters;
        int size;
    };
    for (const Case& c : {Case{"縦書きの文章です", 8, 36}, Case{"日本語を読む", 6, 16}, Case{"三二一", 3, 30}}) {
        cv::Mat column(c.size * 10, c.size * 2, CV_8UC3, kWhite);
        painter.drawColumn(column, c.text, c.size / 2, c.size / 2, c.size);
        const auto cells = ColumnCells::findCells(column);
        EXPECT_EQ(cells.size(), c.characters) << c.text;
        for (std::size_t i = 1; i < cells.size(); ++i) EXPECT_EQ(cells[i].top, cells[i - 1].bottom) << c.text;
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
