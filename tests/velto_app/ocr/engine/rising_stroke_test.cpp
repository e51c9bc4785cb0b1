#include <gtest/gtest.h>

#include "glyph_painter_helpers.h"
#include "studied_lines.h"
#include "velto_app/ocr/rules/look_alikes/rising_stroke.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using namespace Velto::OCR;

std::string enteringSettled(const std::string& read, const VeltoTest::CelledLine& line) {
    return UnicodeConvert::detail::utf32ToUtf8(
        RisingStroke::settled(UnicodeConvert::detail::utf8ToUtf32(read), line.picture, Ink::mapOf(line.picture), line.cells));
}

TEST(RisingStroke, NeverTakesAPersonForEntering) {
    // 人's top stroke runs down or leftwards in every face; the strokes of its neighbours in
    // their own cells change nothing.
    const char* const lines[] = {"日本人です", "人口が多い", "あの人って", "大人と子供", "人々の声"};
    VeltoTest::forEachStudiedLine(lines, [](const char* text, const VeltoTest::CelledLine& line, const std::string& where) {
        EXPECT_EQ(enteringSettled(text, line), text) << where;
    });
}

TEST(RisingStroke, ANeighboursStrokeInALooselyCutCellIsNotThePersons) {
    // A cell cut loose takes in the top of the next character (で's bar, ト's stem): beside 人's
    // straight stem it looked like a stroke falling to the right.
    const char* const lines[] = {"二人で", "人ト", "大人です"};
    VeltoTest::forEachStudiedLine(lines, [](const char* text, VeltoTest::CelledLine line, const std::string& where) {
        const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
        const std::size_t at = codes.find(U'人');
        ASSERT_LT(at + 1, line.cells.size());
        // The person's cell runs on over the first third of its neighbour's.
        VeltoTest::runCellOn(line, at, 1.0 / 3.0);
        EXPECT_EQ(enteringSettled(text, line), text) << where;
    });
}

TEST(RisingStroke, TakesEnteringReadAsAPersonByItsTopStroke) {
    // The faces whose 入 the recogniser reads as 人 (the hand-lettered one, slanting and without a
    // hook) and the gothics, whose 入 rises with a hook to the left of its stroke.
    const std::string faces[] = {VeltoTest::kHandLetteredFont, VeltoTest::kJapaneseFont,
                                 "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",
                                 "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf"};
    for (const std::string& font : faces) {
        VeltoTest::GlyphPainter painter(font);
        if (!painter.ok()) continue; // a face of the benchmark's set, where it is not installed
        for (int size : {14, 16, 22, 32}) {
            for (bool dark : {false, true}) {
                const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, "受け入れた", size, dark);
                EXPECT_EQ(enteringSettled("受け人れた", line), "受け入れた")
                    << font << " " << size << (dark ? " dark" : " light");
                EXPECT_GT(RisingStroke::drift(line.picture, line.cells[2].first, line.cells[2].second),
                          RisingStroke::kRightward)
                    << font << " " << size;
            }
        }
    }
}

TEST(RisingStroke, ChangesNothingWithoutItsCells) {
    VeltoTest::GlyphPainter painter(VeltoTest::kJapaneseFont);
    ASSERT_TRUE(painter.ok());
    VeltoTest::CelledLine line = VeltoTest::celledLine(painter, "受け入れた", 22);
    EXPECT_EQ(enteringSettled("受け入れた", line), "受け入れた");
    line.cells.pop_back();
    EXPECT_EQ(enteringSettled("受け人れた", line), "受け人れた");
    EXPECT_FALSE(RisingStroke::worthMeasuring(U"受け入れた"));
    EXPECT_TRUE(RisingStroke::worthMeasuring(U"日本人"));
}

} // namespace
