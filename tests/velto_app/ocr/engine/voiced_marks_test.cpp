#include <gtest/gtest.h>

#include "glyph_painter_helpers.h"
#include "studied_lines.h"
#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/rules/marks/voiced_marks.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using namespace Velto::OCR;
using VoicedMarks::Mark;

const std::string kVlGothicFace = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";

TEST(VoicedMarks, NeverGivesAPlainKanaAMark) {
    // Strokes of the kana's own in its upper right (か, た, ト, ふ's dots, ツ's ticks) and the
    // neighbours' edges are no mark; nor is a piece of a thin stroke broken in the core of its ink
    // (a hand-lettered つ at 14 px), nor what a kana drawn in one stroke (し, く) shows there.
    const char* const lines[] = {
        "すっと見た", "かしこいこと", "たてものとさくら", "はひふへほ", "ツアーのテスト", "サクセスとキスカ",
        "懐かしい", "ですか？", "東京駅から", "そこへ行く", "ふたつのくつ", "ホテルとケーキ",
        "してもいい", "とても", "そうして", "つくえの上", "へいわ",
    };
    VeltoTest::forEachStudiedLine(lines, [](const char* text, const VeltoTest::CelledLine& line, const std::string& where) {
        const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const Mark seen = VoicedMarks::markWithin(line.picture, line.cells[i].first, line.cells[i].second);
            EXPECT_EQ(VoicedMarks::markedTwin(codes[i], seen), 0u) << where << " " << text << " at " << i;
        }
    });
}

TEST(VoicedMarks, ANeighboursStrokeTheCellCutIsNoMark) {
    // A cell cut loosely takes in the start of the next character's bar (て after し, と after く,
    // where kana are set proportionally): cut by the cell's edge, it looked like a mark's dot.
    const char* const lines[] = {"をしていました", "若くして", "くとも", "かてる"};
    // Only cells whose edge falls on a stroke: a neighbour's stroke wholly inside a loose cell is
    // not told from the kana's own (a thin face's し beside く at 14 px).
    VeltoTest::forEachStudiedLine(lines, [](const char* text, VeltoTest::CelledLine line, const std::string& where) {
        const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
        const Ink::Map faint = Ink::faintOf(line.picture);
        const auto cuts = [&](int edge) {
            for (int y = 0; y < faint.height; ++y) {
                if (edge > 0 && edge < faint.width && faint.row(y)[edge - 1] != 0 && faint.row(y)[edge] != 0) return true;
            }
            return false;
        };
        for (std::size_t i = 0; i + 1 < codes.size(); ++i) {
            VeltoTest::CelledLine loose = line;
            VeltoTest::runCellOn(loose, i, 0.3);
            if (!cuts(loose.cells[i].second)) continue;
            const Mark seen = VoicedMarks::markWithin(loose.picture, loose.cells[i].first, loose.cells[i].second);
            EXPECT_EQ(VoicedMarks::markedTwin(codes[i], seen), 0u) << where << " " << text << " at " << i;
        }
    }, 0.0, true);
}

TEST(VoicedMarks, SeesTheDotsOfAMarkThatStandsApartFromTheBody) {
    // VL Gothic draws ず's dots small under its bar, right of the stroke, where the recogniser
    // reads す at every size. A hand-lettered face's plain kana show none, and its two dots run
    // together into one blot at small sizes.
    const std::string kiloji = "/usr/share/fonts/truetype/kiloji/kiloji.ttf";
    struct Case {
        const std::string& font;
        const char* text;
        std::size_t at;
        Mark drawn;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {kVlGothicFace, "ずっと", 0, Mark::Dots, {14, 16, 22, 32}},  {kVlGothicFace, "少しずつ", 2, Mark::Dots, {14, 16, 22, 32}},
        {kVlGothicFace, "すっと", 0, Mark::None, {14, 16, 22, 32}},  {kVlGothicFace, "少しすつ", 2, Mark::None, {14, 16, 22, 32}},
        {kiloji, "同しです", 1, Mark::None, {16, 22}},           {kiloji, "てすか", 0, Mark::None, {22, 32}},
        // The hand-lettered face's two dots run together into one blot at screen sizes.
        {kiloji, "同じです", 1, Mark::Blot, {14, 16}},           {kiloji, "どこへ", 0, Mark::Blot, {14, 16}},
    };
    for (const Case& c : cases) {
        VeltoTest::GlyphPainter painter(c.font);
        if (!painter.ok()) continue; // the hand-lettered face, where it is not installed
        for (int size : c.sizes) {
            for (bool dark : {false, true}) {
                const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, c.text, size, dark);
                const auto [begin, end] = line.cells[c.at];
                EXPECT_EQ(VoicedMarks::markWithin(line.picture, begin, end), c.drawn)
                    << c.font << " " << size << (dark ? " dark " : " light ") << c.text;
            }
        }
    }
}

TEST(VoicedMarks, GivesAPlainKanaTheMarkItsCellShows) {
    VeltoTest::GlyphPainter painter(kVlGothicFace);
    ASSERT_TRUE(painter.ok());
    const auto settled = [](const std::string& read, const VeltoTest::CelledLine& line) {
        return UnicodeConvert::detail::utf32ToUtf8(
            VoicedMarks::settled(UnicodeConvert::detail::utf8ToUtf32(read), line.picture, Ink::mapOf(line.picture), line.cells));
    };
    const VeltoTest::CelledLine voiced = VeltoTest::celledLine(painter, "一日中ずっと", 22);
    EXPECT_EQ(settled("一日中すっと", voiced), "一日中ずっと");
    EXPECT_EQ(settled("一日中ずっと", voiced), "一日中ずっと");
    const VeltoTest::CelledLine plain = VeltoTest::celledLine(painter, "一日中すっと", 22);
    EXPECT_EQ(settled("一日中すっと", plain), "一日中すっと");
    // Cells of another count than the text's change nothing.
    VeltoTest::CelledLine fewer = voiced;
    fewer.cells.pop_back();
    EXPECT_EQ(settled("一日中すっと", fewer), "一日中すっと");
}

TEST(VoicedMarks, TheMarkedTwinOfEachKana) {
    struct Case {
        char32_t plain;
        Mark mark;
        char32_t twin;
    };
    const Case cases[] = {
        {U'す', Mark::Dots, U'ず'}, {U'か', Mark::Dots, U'が'}, {U'つ', Mark::Dots, U'づ'},
        {U'は', Mark::Dots, U'ば'}, {U'は', Mark::Ring, U'ぱ'}, {U'ホ', Mark::Ring, U'ポ'},
        {U'ト', Mark::Dots, U'ド'}, {U'す', Mark::Ring, 0},     {U'あ', Mark::Dots, 0},
        {U'ず', Mark::Dots, 0},     {U'っ', Mark::Dots, 0},     {U'す', Mark::None, 0},
        {U'し', Mark::Blot, U'じ'}, {U'て', Mark::Blot, 0},     {U'と', Mark::Blot, 0},
        {U'か', Mark::Blot, 0},     {U'ふ', Mark::Blot, 0},     {U'つ', Mark::Blot, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VoicedMarks::markedTwin(c.plain, c.mark), c.twin) << static_cast<int>(c.plain);
}

} // namespace
