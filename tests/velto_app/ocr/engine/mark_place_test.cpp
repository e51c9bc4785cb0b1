#include <gtest/gtest.h>

#include "glyph_painter_helpers.h"
#include "studied_lines.h"
#include "velto_app/ocr/rules/marks/column_bars.h"
#include "velto_app/ocr/rules/marks/mark_place.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using namespace Velto::OCR;

// Lines holding the comma, the middle dot and the stop, between kanji and kana and at the ends.
const char* const kMarkedLines[] = {
    "東京・大阪・名古屋へ、毎日行く。",
    "コーヒー・紅茶、ジュースを選ぶ。",
    "赤・青・黄の三色で、旗を描く。",
    "はい、そうです。",
};

// Each comma read as a dot, each dot as a comma.
std::u32string misread(const std::u32string& text) {
    std::u32string out = text;
    for (char32_t& c : out) c = c == U'、' ? U'・' : c == U'・' ? U'、' : c;
    return out;
}

TEST(MarkPlace, NeverChangesACorrectReading) {
    VeltoTest::forEachStudiedLine(kMarkedLines, [](const char* text, const VeltoTest::CelledLine& line, const std::string& where) {
        const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
        EXPECT_EQ(MarkPlace::settled(codes, Ink::mapOf(line.picture), line.cells, false), codes) << where << " " << text;
    });
}

TEST(MarkPlace, ReadsTheCommaAndTheDotWhereTheyStand) {
    // Every comma read as a dot and every dot as a comma, in every studied face: the marks' places
    // in the line undo it where kanji or kana stand either side of them (a dot wants both: the
    // middle of the gap between them).
    const char* const lines[] = {
        "東京・大阪・名古屋へ、毎日行く。",
        "赤・青・黄の三色で、旗を描く。",
        "山田・田中の二人は、駅で会った。",
    };
    VeltoTest::forEachStudiedLine(lines, [](const char* text, const VeltoTest::CelledLine& line, const std::string& where) {
        const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
        EXPECT_EQ(MarkPlace::settled(misread(codes), Ink::mapOf(line.picture), line.cells, false), codes) << where << " " << text;
    });
}

// The line with the ink of character `i` moved `by` pixels right, into the blank the mark leaves
// before its neighbour (a cell runs from the ink before it to the end of its own).
VeltoTest::CelledLine movedRight(const VeltoTest::CelledLine& line, std::size_t i, int by) {
    VeltoTest::CelledLine moved = line;
    moved.picture = line.picture.clone();
    const auto [begin, end] = line.cells[i];
    const cv::Rect cell(begin, 0, end - begin, line.picture.rows);
    moved.picture(cell).setTo(line.picture.at<cv::Vec3b>(0, 0));
    line.picture(cell).copyTo(moved.picture(cell + cv::Point(by, 0)));
    moved.cells[i].second += by;
    moved.cells[i + 1].first += by;
    return moved;
}

TEST(MarkPlace, AFaceThatSetsItsCommaNearTheMiddleStillHasAComma) {
    // Some faces set the comma low but nearer the middle of the gap between its neighbours than the
    // studied faces do: their comma is drawn here a fifth of the size further right.
    const char* const lines[] = {"名古屋へ、毎日行く。", "合格し、彼は喜んだ。", "乗って、ホテルへ戻った。"};
    VeltoTest::forEachStudiedLine(lines, [](const char* text, const VeltoTest::CelledLine& line, const std::string& where) {
        const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
        const std::size_t comma = codes.find(U'、');
        const int size = line.picture.rows * 5 / 7; // the picture holds the line and a fifth above and below
        const VeltoTest::CelledLine moved = movedRight(line, comma, std::max(2, size / 5));
        EXPECT_EQ(MarkPlace::settled(misread(codes), Ink::mapOf(moved.picture), moved.cells, false), codes) << where << " " << text;
    });
}

TEST(MarkPlace, LeavesAMarkWithoutItsLineAlone) {
    VeltoTest::GlyphPainter painter;
    ASSERT_TRUE(painter.ok());
    const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, "赤・青、黄", 22);
    const Ink::Map ink = Ink::mapOf(line.picture);
    // Cells of another count than the text's change nothing.
    VeltoTest::CelledLine fewer = line;
    fewer.cells.pop_back();
    EXPECT_EQ(MarkPlace::settled(U"赤、青・黄", ink, fewer.cells, false), U"赤、青・黄");
    // A mark with no full-size characters to stand against is not placed.
    EXPECT_EQ(MarkPlace::placeOf(U"・、", ink, {line.cells[1], line.cells[3]}, 0), std::nullopt);
}

TEST(ColumnBars, NeverTakesADigitBetweenKanjiForABar) {
    // A column's cells stand its characters upright as a line does, a digit set upright in its em
    // (or set sideways, turned back) as in this line: before its counter's kanji, or between kana
    // where a 1 has its flag (and a serif face's its foot), wider than a bar, it stays a 1, in every
    // studied face. The long-vowel marks beside it lie down.
    const char* const lines[] = {"第１章と第２章を読む。", "午後１時にメールを送る。", "コーヒーを１杯ください。",
                                 "第1章を読む。", "りんごは１つです。"};
    VeltoTest::forEachStudiedLine(lines, [](const char* text, const VeltoTest::CelledLine& line, const std::string& where) {
        const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
        EXPECT_EQ(ColumnBars::settled(codes, line.picture, Ink::mapOf(line.picture), line.cells), codes) << where << " " << text;
    });
}

} // namespace
