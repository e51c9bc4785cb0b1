/*
 * Draws lines holding 口, 日 or 目 and checks that the bars measured in a character's cell tell the
 * three apart. barsIn yields a count, with 0 for bars that cannot be told, and boxOf turns the
 * count into a character. settled corrects a recogniser's reading to the box that is drawn,
 * provided the recogniser had that box among its choices. Text, choices and cells are matched by
 * index, so the three must be of equal length for a change to be made.
 */
#include <gtest/gtest.h>

#include "glyph_painter_helpers.h"
#include "studied_lines.h"
#include "velto_app/ocr/rules/look_alikes/box_bars.h"
#include "velto_app/ocr/engine/postprocess.h"
#include "velto_app/ocr/engine/raster.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using namespace Velto::OCR;

bool isBox(char32_t c) { return c == U'口' || c == U'日' || c == U'目'; }

// The line enlarged as the recogniser's second reading at another scale has it: a bar set between
// two rows of pixels blurs over three, and the paper between bars with it.
VeltoTest::CelledLine enlarged(const VeltoTest::CelledLine& line, double scale, bool cubic, Raster::Image& pixels) {
    const int width = static_cast<int>(line.picture.cols * scale), height = static_cast<int>(line.picture.rows * scale);
    pixels = cubic ? Raster::resizeBicubic(viewOf(line.picture), width, height)
                   : Raster::resizeBilinear(viewOf(line.picture), width, height);
    // The matrix wraps the buffer of pixels without copying it, so the caller's pixels must
    // outlive the returned line.
    VeltoTest::CelledLine out{cv::Mat(pixels.height, pixels.width, CV_8UC3, pixels.pixels.data()), {}};
    for (const auto& [first, second] : line.cells) {
        // Cell edges truncate as the picture's sides do, so they stay within it: 45 at scale 1.25
        // is 56.25, kept as 56.
        out.cells.emplace_back(static_cast<int>(first * scale), static_cast<int>(second * scale));
    }
    return out;
}

int barsOf(const VeltoTest::CelledLine& line, std::size_t at) {
    return BoxBars::barsIn(line.picture, Ink::faintOf(line.picture), line.cells[at].first, line.cells[at].second);
}

TEST(BoxBars, CountsTheBarsOfEveryBoxAndNeverMiscounts) {
    // Drawn as it stands, every face's box shows its bars; enlarged, a few blur past telling (no
    // count, no change) but none is counted wrong. A cell cut loose over its neighbour's first
    // third changes nothing.
    const char* const lines[] = {"口癖", "夕日", "項目", "毎日見る", "窓口で", "注目"};
    VeltoTest::forEachStudiedLine(lines, [](const char* text, const VeltoTest::CelledLine& line, const std::string& where) {
        const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
        // Cells are looked up by character index below, so a line with the wrong number of cells
        // ends the checks for that rendering.
        ASSERT_EQ(line.cells.size(), codes.size()) << where;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            if (!isBox(codes[i])) continue;
            EXPECT_EQ(BoxBars::boxOf(barsOf(line, i)), codes[i]) << text << " " << where;
            VeltoTest::CelledLine loose = line;
            // The last character has no neighbour to run on to, so its loose copy equals the line.
            if (i + 1 < codes.size()) VeltoTest::runCellOn(loose, i, 0.3);
            EXPECT_EQ(BoxBars::boxOf(barsOf(loose, i)), codes[i]) << text << " loose " << where;
            for (const auto& [scale, cubic] : {std::pair{1.25, false}, {1.5, false}, {1.75, false}, {1.5, true}}) {
                Raster::Image pixels;
                const int bars = barsOf(enlarged(line, scale, cubic, pixels), i);
                // No count is accepted at these scales; a wrong count is not.
                if (bars != 0) {
                    EXPECT_EQ(BoxBars::boxOf(bars), codes[i]) << text << " x" << scale << " " << where;
                }
            }
        }
    });
}

TEST(BoxBars, MakesABoxTheOneItsBarsDrawWhereTheRecogniserWeighedIt) {
    struct Case {
        const char* drawn;
        const char* read;
        std::vector<CharChoice> choices; // of the box
        const char* settled;
    };
    // A choice as weak as 0.02 lets the drawn box win, as 目 does over 日 at 0.76. Where the drawn
    // box is not among the choices, the wrong reading stands.
    const Case cases[] = {
        {"夕日", "夕目", {{U'目', 0.9f}, {U'日', 0.08f}}, "夕日"},
        {"口調", "日調", {{U'日', 0.6f}, {U'口', 0.3f}}, "口調"},
        {"項目", "項日", {{U'日', 0.76f}, {U'目', 0.02f}}, "項目"},
        // Not weighed: the recogniser's reading stands.
        {"夕日", "夕目", {{U'目', 0.99f}}, "夕目"},
        {"項目", "項日", {{U'日', 0.99f}, {U'且', 0.01f}}, "項日"},
        // Read right: nothing to change.
        {"夕日", "夕日", {{U'日', 0.9f}, {U'目', 0.1f}}, "夕日"},
    };
    const std::string faces[] = {VeltoTest::kJapaneseFont, "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf",
                                 VeltoTest::kHandLetteredFont};
    for (const std::string& font : faces) {
        VeltoTest::GlyphPainter painter(font);
        if (!painter.ok()) continue; // a face of the benchmark's set, where it is not installed
        for (const Case& c : cases) {
            const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, c.drawn, 16);
            const std::u32string read = UnicodeConvert::detail::utf8ToUtf32(c.read);
            LineChoices choices(read.size());
            // Each reading has two characters, one of them a box, so 1 - box is the other: 日調
            // gives box 0, 夕目 gives box 1.
            const std::size_t box = isBox(read[0]) ? 0 : 1;
            choices[1 - box] = {{read[1 - box], 0.99f}};
            choices[box] = c.choices;
            EXPECT_EQ(UnicodeConvert::detail::utf32ToUtf8(BoxBars::settled(read, choices, line.picture, line.cells)),
                      c.settled)
                << c.drawn << " read " << c.read << " in " << font;
        }
    }
}

TEST(BoxBars, ChangesNothingWithoutItsCellsOrChoices) {
    VeltoTest::GlyphPainter painter(VeltoTest::kJapaneseFont);
    ASSERT_TRUE(painter.ok());
    VeltoTest::CelledLine line = VeltoTest::celledLine(painter, "夕日", 22);
    const LineChoices choices{{{U'夕', 0.99f}}, {{U'目', 0.6f}, {U'日', 0.4f}}};
    // With everything in place the reading does change, so the refusals below come from the
    // missing choices or the missing cell.
    EXPECT_EQ(BoxBars::settled(U"夕目", choices, line.picture, line.cells), U"夕日");
    EXPECT_EQ(BoxBars::settled(U"夕目", LineChoices{}, line.picture, line.cells), U"夕目");
    line.cells.pop_back();
    EXPECT_EQ(BoxBars::settled(U"夕目", choices, line.picture, line.cells), U"夕目");
    // With 目 as its only choice the box could not be changed, so measuring would be wasted; 日 at
    // 0.4 makes it worthwhile.
    EXPECT_FALSE(BoxBars::worthMeasuring(U"夕目", LineChoices{{{U'夕', 0.99f}}, {{U'目', 0.99f}}}));
    EXPECT_TRUE(BoxBars::worthMeasuring(U"夕目", choices));
}

} // namespace
