#pragma once
// Lines drawn in every studied face, for the tests of rules that must never change what a plain
// face shows.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "glyph_painter_helpers.h"

namespace VeltoTest {

// Each of `lines` drawn in every studied face installed, at 14, 16, 22 and 32 px, light and dark:
// `check(text, line, where)`, `where` naming the face, size and theme for a failure's message.
// With `smallKanaScale`, the small kana drawn as GlyphPainter::drawSmallKanaAs has them; with
// `proportional`, the kana set proportionally (GlyphPainter::setKanaProportionally).
template <typename Lines, typename Check>
void forEachStudiedLine(const Lines& lines, Check check, double smallKanaScale = 0.0, bool proportional = false) {
    for (const char* font : kStudiedFaces) {
        if (!std::filesystem::exists(font)) continue;
        GlyphPainter painter(font);
        ASSERT_TRUE(painter.ok()) << font;
        painter.drawSmallKanaAs(smallKanaScale);
        painter.setKanaProportionally(proportional);
        for (int size : {14, 16, 22, 32}) {
            for (bool dark : {false, true}) {
                const std::string where = std::string(font) + " " + std::to_string(size) + (dark ? " dark" : " light");
                for (const char* text : lines) check(text, celledLine(painter, text, size, dark), where);
            }
        }
    }
}

} // namespace VeltoTest
