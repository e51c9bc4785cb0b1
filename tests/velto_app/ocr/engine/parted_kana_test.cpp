#include <gtest/gtest.h>

#include "glyph_painter_helpers.h"
#include "studied_lines.h"
#include "velto_app/ocr/rules/look_alikes/parted_kana.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using namespace Velto::OCR;

// `read` settled on `line`, the recogniser having weighed き beside each ま.
std::string settled(const std::string& read, const VeltoTest::CelledLine& line) {
    const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(read);
    LineChoices choices;
    for (char32_t c : codes) {
        choices.push_back({{c, 0.6f}});
        if (c == U'ま') choices.back().push_back({U'き', 0.2f});
    }
    return UnicodeConvert::detail::utf32ToUtf8(PartedKana::settled(codes, choices, Ink::mapOf(line.picture), line.cells));
}

TEST(PartedKana, NeverMakesADrawnMaKi) {
    // ま's loop is joined to its stroke in every studied face at every size, thin weights at 14 px
    // included: its ink is one piece whatever the neighbours leave at its cell's edges.
    const char* const lines[] = {"また明日", "さまざまな", "あたまがいい", "まいにちまつり", "しまった", "ままならない"};
    VeltoTest::forEachStudiedLine(lines, [](const char* text, const VeltoTest::CelledLine& line, const std::string& where) {
        EXPECT_EQ(settled(text, line), text) << where;
    });
}

TEST(PartedKana, ReadsAHandLetteredKiWhoseCurveStandsApart) {
    // A hand-lettered face draws き's lower curve small and apart under its crossing strokes: the
    // recogniser read ま (出てまた, 好まで), weighing き only a little. Without き weighed, or with
    // the cells of another count, the reading stays.
    VeltoTest::GlyphPainter painter(VeltoTest::kHandLetteredFont);
    if (!painter.ok()) GTEST_SKIP() << "the face of the benchmark's set is not installed";
    for (int size : {14, 16, 22, 32}) {
        for (bool dark : {false, true}) {
            const std::string where = std::to_string(size) + (dark ? " dark" : " light");
            VeltoTest::CelledLine line = VeltoTest::celledLine(painter, "出てきた", size, dark);
            EXPECT_EQ(settled("出てまた", line), "出てきた") << where;
            const std::u32string read = U"出てまた";
            const LineChoices unweighed{{{U'出', 0.9f}}, {{U'て', 0.9f}}, {{U'ま', 0.9f}}, {{U'た', 0.9f}}};
            EXPECT_EQ(PartedKana::settled(read, unweighed, Ink::mapOf(line.picture), line.cells), read) << where;
            line.cells.pop_back();
            EXPECT_EQ(settled("出てまた", line), "出てまた") << where;
        }
    }
}

} // namespace
