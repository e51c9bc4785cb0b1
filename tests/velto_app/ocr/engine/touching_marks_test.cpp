#include <gtest/gtest.h>

#include "glyph_painter_helpers.h"
#include "studied_lines.h"
#include "velto_app/ocr/pairs_decoder.h"
#include "velto_app/ocr/rules/marks/touching_marks.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using namespace Velto::OCR;

// Each character weighed as itself alone, but す also as ず.
LineChoices suWeighedAsZu(const std::u32string& text) {
    LineChoices out;
    for (char32_t c : text) {
        out.push_back({{c, 0.9f}});
        if (c == U'す') out.back().push_back({U'ず', 0.05f});
    }
    return out;
}

std::string markSettled(const std::string& read, const VeltoTest::CelledLine& line) {
    const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(read);
    return UnicodeConvert::detail::utf32ToUtf8(
        TouchingMarks::settled(codes, suWeighedAsZu(codes), Ink::mapOf(line.picture), line.cells));
}

TEST(TouchingMarks, NeverGivesAPlainSuTheMark) {
    // す's top right is its bar, below the stroke's top, in every face; its neighbours stand in
    // cells of their own.
    const char* const lines[] = {"すっと見た", "少しすつ", "ですか", "します。", "すすむ", "好きです"};
    VeltoTest::forEachStudiedLine(lines, [](const char* text, const VeltoTest::CelledLine& line, const std::string& where) {
        EXPECT_EQ(markSettled(text, line), text) << where;
    });
}

TEST(TouchingMarks, GivesASuWhoseDotsTouchItsBarTheMark) {
    // The hand-lettered face sets ず's dots on its bar's right end, joined to it at screen sizes.
    VeltoTest::GlyphPainter painter(VeltoTest::kHandLetteredFont);
    if (!painter.ok()) GTEST_SKIP() << "the face of the benchmark's set is not installed";
    for (int size : {14, 16, 22, 32}) {
        for (bool dark : {false, true}) {
            const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, "一日中ずっと", size, dark);
            EXPECT_TRUE(TouchingMarks::inkTopRight(line.picture, line.cells[3].first, line.cells[3].second)) << size;
            EXPECT_EQ(markSettled("一日中すっと", line), "一日中ずっと") << size << (dark ? " dark" : " light");
        }
    }
}

TEST(TouchingMarks, OnlyWhereTheRecogniserWeighedTheVoicedKana) {
    VeltoTest::GlyphPainter painter(VeltoTest::kHandLetteredFont);
    if (!painter.ok()) GTEST_SKIP() << "the face of the benchmark's set is not installed";
    VeltoTest::CelledLine line = VeltoTest::celledLine(painter, "一日中ずっと", 22);
    const std::u32string read = U"一日中すっと";
    LineChoices unweighed;
    for (char32_t c : read) unweighed.push_back({{c, 0.99f}});
    EXPECT_FALSE(TouchingMarks::worthMeasuring(read, unweighed));
    EXPECT_EQ(TouchingMarks::settled(read, unweighed, Ink::mapOf(line.picture), line.cells), read);
    // Cells of another count than the text's change nothing.
    line.cells.pop_back();
    EXPECT_EQ(markSettled("一日中すっと", line), "一日中すっと");
}

// Knowledge of text that knows ず before っ and nothing of す: ず wins by 2 wherever っ follows.
const VeltoTest::PairsDecoder& textCallingForZu() {
    static const VeltoTest::PairsDecoder decoder(U"ずっ", 2.0f);
    return decoder;
}

std::string settledByText(const std::string& read, const VeltoTest::CelledLine& line,
                          const LineDecoder& decoder = textCallingForZu()) {
    return UnicodeConvert::detail::utf32ToUtf8(TouchingMarks::settledByText(
        UnicodeConvert::detail::utf8ToUtf32(read), Ink::mapOf(line.picture), line.cells, decoder));
}

TEST(TouchingMarks, TheTextNeverGivesAPlainSuTheMark) {
    // The words call for ず, but the picture shows す's bar alone at its right, in every face.
    const char* const lines[] = {"すっと見た", "少しすっと", "すっぱい", "すっかり"};
    VeltoTest::forEachStudiedLine(lines, [](const char* text, const VeltoTest::CelledLine& line, const std::string& where) {
        EXPECT_EQ(settledByText(text, line), text) << where;
    });
}

TEST(TouchingMarks, DotsUnderTheBarsEndAreGivenWhereTheWordsCallForThem) {
    // Two faces tuck ず's dots under the right end of its bar at 14 px, where the recogniser
    // reads す and does not weigh ず at all; the hand-lettered face joins them to the bar's top.
    struct Case {
        const char* font;
        int size;
    };
    const Case cases[] = {{"/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf", 14},
                          {"/usr/share/fonts/truetype/migmix/migmix-1p-regular.ttf", 14},
                          {VeltoTest::kHandLetteredFont, 16}};
    for (const Case& c : cases) {
        VeltoTest::GlyphPainter painter(c.font);
        if (!painter.ok()) GTEST_SKIP() << c.font << " is not installed";
        for (bool dark : {false, true}) {
            const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, "一日中ずっと", c.size, dark);
            const std::string where = std::string(c.font) + (dark ? " dark" : " light");
            EXPECT_EQ(settledByText("一日中すっと", line), "一日中ずっと") << where;
            // Text that does not call for it leaves the kana as read.
            EXPECT_EQ(settledByText("一日中すっと", line, VeltoTest::PairsDecoder(U"")), "一日中すっと") << where;
        }
    }
}

} // namespace
