/*
 * Checks how code points are sorted into vertical orientation classes and how VerticalFont turns
 * them into the glyphs to draw, using a small font assembled in memory. testFont() builds the
 * tables with chosen glyph numbers and metrics, and readBytes() parses them with aliases allowed
 * from U+E000 on. Substitute glyphs have no code point of their own, so they are reached through
 * those aliases, and the tests expect alias code points where a substitution took place. Changing
 * a glyph number, a metric or a mapping in testFont() therefore changes the expected values in the
 * tests that read it.
 */
#include "velto_app/jtext/vertical_font.h"

#include "font_builder_helpers.h"

#include <gtest/gtest.h>

namespace {

using namespace FontBuilder;
using JText::VerticalFont;

std::optional<VerticalFont> readBytes(const Bytes& b)
{
    // Callers pass a temporary that is gone once their statement ends, so the font they go on to
    // query must not point into b.
    return VerticalFont::read(std::span<const uint8_t>(b.data(), b.size()), 0xE000);
}

TEST(VerticalOrientation, Classes)
{
    struct Case {
        uint32_t cp;
        int cls;
    };
    // Class 0 stands upright and 1 lies on its side; 2 and 3 take a vertical form if the font has
    // one, and 3 is turned if it has none. The cases at U+10FFFD and U+10FFFF pin a boundary where
    // the class changes from 0 to 1.
    const std::vector<Case> cases = {
        {0x0000, 1},  {0x0041, 1},  {0x00A7, 0},  {0x3042, 0},   {0x3041, 2},  {0x30FC, 3},  {0x3001, 2},
        {0x3002, 2},  {0x300C, 3},  {0x300D, 3},  {0x30C3, 2},   {0x30E3, 2},  {0x30FB, 0},  {0x5B57, 0},
        {0x2018, 3},  {0x201D, 3},  {0xFF0D, 1},  {0xFF61, 1},   {0xFF01, 2},  {0xFF08, 3},  {0x31B4, 2},
        {0x1B132, 2}, {0x20000, 0}, {0x10FFFD, 0}, {0x10FFFF, 1}, {0xE000, 0},  {0x3030, 3},  {0x30A0, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JText::verticalOrientation(c.cp), c.cls) << std::hex << c.cp;
}

// Glyphs: 1 'A', 2 small a, 3 ideographic comma, 4 long-vowel mark, 5 kanji, 6 U+E000, 7 U+E001,
// 8 left corner bracket; 20 vertical small a, 21 vertical comma, 22 localised kanji, 23 vertical
// form of the localised kanji, 24 localised 'A'.
Bytes testFont(bool verticalMetrics = true)
{
    const Bytes cmapTable = cmap({{3, 10, cmapFormat12({{0x41, 0x41, 1}, {0x3001, 0x3001, 3}, {0x3041, 0x3041, 2},
                                                        {0x300C, 0x300C, 8}, {0x30FC, 0x30FC, 4}, {0x5B57, 0x5B57, 5},
                                                        {0xE000, 0xE001, 6}})}});
    // Glyph 22 has no code point and is reached only through 'locl' from glyph 5. Its 'vert' entry
    // thus takes effect only if 'locl' is applied first: 5 becomes 22, then 23.
    const Lookup vert{1, {singleSubst2(coverage1({2, 3, 22}), {20, 21, 23})}};
    const Lookup locl{1, {singleSubst2(coverage1({1, 5}), {24, 22})}};
    const Bytes gsubTable = gsub({{"kana", {{"JAN", 0xFFFF, {0, 1}}}}}, {{"vert", {0}}, {"locl", {1}}}, {vert, locl});
    std::vector<std::pair<uint16_t, int16_t>> hm(25, {1000, 0});
    // Glyphs 1 and 24 differ in width so that a test can tell whose advance was used.
    hm[1] = {600, 0};
    hm[24] = {620, 0};
    std::vector<std::pair<uint16_t, int16_t>> vm(25, {1000, 120});
    vm[20] = {900, -30};
    std::map<std::string, Bytes> tables = {
        {"cmap", cmapTable}, {"head", head(1000)}, {"maxp", maxp(25)}, {"hhea", hhea(1160, -288, 25)},
        {"hmtx", metrics(hm, {})}, {"OS/2", os2(880, -120)}, {"GSUB", gsubTable},
    };
    if (verticalMetrics) {
        tables["vhea"] = vhea(25);
        tables["vmtx"] = metrics(vm, {});
    }
    return font(tables);
}

TEST(VerticalFont, AliasesSkipCodePointsTheFontMaps)
{
    const auto f = readBytes(testFont());
    ASSERT_TRUE(f);
    // Substitute glyphs 20, 21, 22, 23, 24 get aliases from U+E002 on (U+E000/E001 are the font's own).
    const std::vector<std::pair<uint32_t, uint16_t>> expected = {
        {0xE002, 20}, {0xE003, 21}, {0xE004, 22}, {0xE005, 23}, {0xE006, 24}};
    EXPECT_EQ(f->aliases, expected);
    EXPECT_EQ(f->aliasOf.at(22), 0xE004u); // in both 'vert' (as a source) and 'locl' (as a target): one alias
}

TEST(VerticalFont, GlyphChoice)
{
    const auto f = readBytes(testFont());
    ASSERT_TRUE(f);
    struct Case {
        std::string name;
        uint32_t cp;
        uint32_t draw;
        bool rotated;
        bool substituted;
        float advance;
        float topBearing;
    };
    // Advances and bearings are fractions of the 1000-unit em, and a top bearing of -1 means there
    // is none. Latin 'A' goes from glyph 1 to 24, drawn as U+E006; lying on its side, it advances
    // by its horizontal width, 620 / 1000 = 0.62.
    const std::vector<Case> cases = {
        {"Latin lies on its side in its localised form", 0x41, 0xE006, true, true, 0.62f, -1},
        {"small kana takes its vertical form", 0x3041, 0xE002, false, true, 0.9f, -0.03f},
        {"ideographic comma takes its vertical form", 0x3001, 0xE003, false, true, 1.0f, 0.12f},
        {"long-vowel mark without a vertical form is turned", 0x30FC, 0x30FC, true, false, 1.0f, -1},
        {"bracket without a vertical form is turned", 0x300C, 0x300C, true, false, 1.0f, -1},
        {"kanji: localised, then its vertical form", 0x5B57, 0xE005, false, true, 1.0f, 0.12f},
        {"missing from the font", 0x3042, 0x3042, false, false, 1.0f, -1},
    };
    for (const auto& c : cases) {
        const JText::VerticalGlyph g = f->glyph(c.cp);
        EXPECT_EQ(g.codepoint, c.draw) << c.name;
        EXPECT_EQ(g.rotated, c.rotated) << c.name;
        EXPECT_EQ(g.substituted, c.substituted) << c.name;
        EXPECT_FLOAT_EQ(g.advance, c.advance) << c.name;
        EXPECT_FLOAT_EQ(g.topBearing, c.topBearing) << c.name;
    }

    // Without vertical metrics upright glyphs have one em and no top bearing.
    const auto plain = readBytes(testFont(false));
    ASSERT_TRUE(plain);
    const JText::VerticalGlyph g = plain->glyph(0x3001);
    EXPECT_FLOAT_EQ(g.advance, 1.0f);
    EXPECT_FLOAT_EQ(g.topBearing, -1);
    EXPECT_FALSE(g.rotated);
}

TEST(VerticalFont, JapaneseForms)
{
    const auto f = readBytes(testFont());
    ASSERT_TRUE(f);
    struct Case {
        std::string in;
        std::string out;
    };
    // Only 'locl' applies here: the kanji becomes glyph 22 (U+E004), not its vertical form 23, and
    // the small kana keeps its bytes although 'vert' covers it.
    const std::vector<Case> cases = {
        {"", ""},
        {"\u3041\u3001", "\u3041\u3001"},             // no localised forms: same bytes
        {"A\u5B57b", "\uE006\uE004b"},                // localised forms become their aliases
        {"\u5B57\xE3\x81", "\uE004\xE3\x81"},         // a cut tail is copied unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(f->japaneseForms(c.in), c.out) << c.in;
}

TEST(VerticalFont, EmFractions)
{
    const auto f = readBytes(testFont());
    ASSERT_TRUE(f);
    EXPECT_FLOAT_EQ(f->emOfSize(), 1000.0f / 1448.0f);
    // The line is 1160 + 288 = 1448 units high. The em box from 880 to -120 has its middle 380
    // above the baseline, which is 780 units below the top of the line.
    EXPECT_FLOAT_EQ(f->emCentreOfSize(), (1160.0f - 380.0f) / 1448.0f);

    // Equal ascender and descender give a line of height zero; fixed values stand in for a
    // division by it.
    VerticalFont flat;
    flat.tables.ascender = 500;
    flat.tables.descender = 500;
    EXPECT_FLOAT_EQ(flat.emOfSize(), 1.0f);
    EXPECT_FLOAT_EQ(flat.emCentreOfSize(), 0.5f);
}

TEST(VerticalFont, RejectedFont)
{
    EXPECT_FALSE(readBytes({1, 2, 3}));
}

} // namespace
