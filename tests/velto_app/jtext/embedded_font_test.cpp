// The embedded Japanese font read by our own table reader, checked against FreeType's view
// of the same bytes.
#include "velto_app/app/app_fonts.h"
#include "velto_app/jtext/font_tables.h"
#include "velto_app/jtext/vertical_font.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace {

// Fixture that reads the embedded font once with FreeType and once with the project's reader, then
// shares both results across the tests. The face has a single glyph slot that each load
// overwrites, so a test must take what it needs from one glyph before loading the next.
class EmbeddedFont : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(FT_Init_FreeType(&s_library), 0);
        const auto bytes = VeltoUI::Fonts::japaneseFontBytes();
        // FreeType does not copy a memory face's data, so these bytes have to stay in place until
        // the face is closed.
        ASSERT_EQ(FT_New_Memory_Face(s_library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &s_face), 0);
        // Aliases for vertical forms are handed out from 0xE000 up. The read can come back empty,
        // which is why each test first asserts that s_font holds a value.
        s_font = JText::VerticalFont::read(bytes, 0xE000);
    }
    static void TearDownTestSuite()
    {
        // The face goes first: closing the library also destroys the faces it still owns, and
        // s_face would then point at freed memory.
        FT_Done_Face(s_face);
        FT_Done_FreeType(s_library);
        s_font.reset();
    }

    struct Box {
        long xMin, yMin, xMax, yMax; // font units, y up
        long width() const { return xMax - xMin; }
        long height() const { return yMax - yMin; }
        double cx() const { return (xMin + xMax) / 2.0; }
        double cy() const { return (yMin + yMax) / 2.0; }
    };
    // Loads the glyph unscaled, so the box is in font units. It is a control box, which may reach
    // past the ink to off-curve points but is enough to compare centres and proportions. It is
    // returned by value, so a box survives the next load into the shared slot.
    static Box outlineBox(uint16_t glyph)
    {
        EXPECT_EQ(FT_Load_Glyph(s_face, glyph, FT_LOAD_NO_SCALE), 0);
        FT_BBox b{};
        FT_Outline_Get_CBox(&s_face->glyph->outline, &b);
        return {b.xMin, b.yMin, b.xMax, b.yMax};
    }

    static FT_Library s_library;
    static FT_Face s_face;
    static std::optional<JText::VerticalFont> s_font;
};

FT_Library EmbeddedFont::s_library = nullptr;
FT_Face EmbeddedFont::s_face = nullptr;
std::optional<JText::VerticalFont> EmbeddedFont::s_font;

TEST_F(EmbeddedFont, HeaderMetricsAndCharacterMapMatchFreeType)
{
    ASSERT_TRUE(s_font);
    const JText::FontTables& t = s_font->tables;
    EXPECT_EQ(t.unitsPerEm, s_face->units_per_EM);
    EXPECT_EQ(t.glyphCount, s_face->num_glyphs);
    EXPECT_EQ(t.ascender, s_face->ascender);
    EXPECT_EQ(t.descender, s_face->descender);
    EXPECT_GT(t.typoAscender, 0);
    EXPECT_LT(t.typoDescender, 0);
    int mapped = 0;
    // Covers planes 0 to 2. Code points the font lacks are compared too: both sides must answer 0
    // for them.
    for (uint32_t c = 0; c < 0x30000; ++c) {
        const FT_UInt expected = FT_Get_Char_Index(s_face, c);
        ASSERT_EQ(t.glyphOf(c), expected) << std::hex << c;
        mapped += expected != 0;
    }
    // Keeps the loop from passing on agreement alone, as it would if both sides mapped nothing.
    EXPECT_GT(mapped, 6000); // kana, punctuation and the dictionary's kanji
    for (uint32_t c : {0x3042u, 0x30A2u, 0x5B57u, 0x6F22u, 0x3001u, 0x3002u, 0x300Cu, 0x30FCu, 0x41u, 0x411u})
        EXPECT_NE(t.glyphOf(c), 0) << std::hex << c;
}

TEST_F(EmbeddedFont, AdvancesMatchFreeType)
{
    ASSERT_TRUE(s_font);
    const JText::FontTables& t = s_font->tables;
    // With no vertical metrics the reader answers a default advance, so the list must be present
    // for the comparison to test real table data.
    ASSERT_FALSE(t.verticalMetricsList.empty());
    // A sample of the glyphs, 1, 38, 75 and so on, starting past glyph 0.
    for (uint32_t g = 1; g < t.glyphCount; g += 37) {
        ASSERT_EQ(FT_Load_Glyph(s_face, g, FT_LOAD_NO_SCALE), 0);
        EXPECT_EQ(t.horizontalAdvance(static_cast<uint16_t>(g)), s_face->glyph->metrics.horiAdvance) << g;
        ASSERT_EQ(FT_Load_Glyph(s_face, g, FT_LOAD_NO_SCALE | FT_LOAD_VERTICAL_LAYOUT), 0);
        // The low 16 bits hold the advance; the upper half holds the top bearing and is masked
        // off.
        EXPECT_EQ(t.verticalMetrics(static_cast<uint16_t>(g)) & 0xFFFF, s_face->glyph->metrics.vertAdvance) << g;
    }
}

TEST_F(EmbeddedFont, VerticalFormsOfPunctuationAndSmallKana)
{
    ASSERT_TRUE(s_font);
    const JText::FontTables& t = s_font->tables;
    // How the vertical form must differ from the horizontal one: shifted within the em, or with
    // its longer side changed from one axis to the other.
    enum Shape { MovesUpRight, TurnsTall, TurnsWide };
    struct Case {
        uint32_t cp;
        Shape shape;
    };
    const std::vector<Case> cases = {
        {0x3001, MovesUpRight}, {0x3002, MovesUpRight}, // 、 。
        {0x300C, TurnsWide},    {0x300D, TurnsWide},    // 「 」
        {0x30FC, TurnsTall},                             // ー
        {0x3041, MovesUpRight}, {0x3063, MovesUpRight}, {0x3083, MovesUpRight}, // ぁ っ ゃ
        {0x30A1, MovesUpRight}, {0x30C3, MovesUpRight}, {0x30E5, MovesUpRight}, // ァ ッ ュ
    };
    for (const auto& c : cases) {
        const uint16_t g = t.glyphOf(c.cp);
        const uint16_t v = t.verticalOf(g);
        // 0 means that the font has no vertical substitute for the glyph.
        ASSERT_NE(v, 0) << std::hex << c.cp;
        EXPECT_NE(v, g) << std::hex << c.cp;
        const Box h = outlineBox(g);
        const Box vb = outlineBox(v);
        switch (c.shape) {
        case MovesUpRight: // set in the upper right of the em instead of the lower left
            EXPECT_GT(vb.cx(), h.cx()) << std::hex << c.cp;
            EXPECT_GT(vb.cy(), h.cy()) << std::hex << c.cp;
            break;
        case TurnsWide:
            EXPECT_GT(h.height(), h.width()) << std::hex << c.cp;
            EXPECT_GT(vb.width(), vb.height()) << std::hex << c.cp;
            break;
        case TurnsTall:
            EXPECT_GT(h.width(), h.height()) << std::hex << c.cp;
            EXPECT_GT(vb.height(), vb.width()) << std::hex << c.cp;
            break;
        }
        // The vertical glyph answer draws that form under its alias, upright.
        const JText::VerticalGlyph answer = s_font->glyph(c.cp);
        EXPECT_TRUE(answer.substituted) << std::hex << c.cp;
        EXPECT_FALSE(answer.rotated) << std::hex << c.cp;
        EXPECT_GE(answer.codepoint, 0xE000u);
        EXPECT_EQ(s_font->aliasOf.at(v), answer.codepoint);
    }
    // Kanji stand upright as they are; Latin lies on its side with its own advance.
    const JText::VerticalGlyph kanji = s_font->glyph(0x5B57);
    EXPECT_FALSE(kanji.rotated);
    // Advances here are fractions of the em, so 1.0 is a full em.
    EXPECT_FLOAT_EQ(kanji.advance, 1.0f);
    EXPECT_GE(kanji.topBearing, 0.0f);
    const JText::VerticalGlyph latin = s_font->glyph('A');
    EXPECT_TRUE(latin.rotated);
    // A rotated letter moves down the column by its horizontal advance: 500 units in a 1000-unit
    // em would give 0.5.
    EXPECT_FLOAT_EQ(latin.advance, static_cast<float>(t.horizontalAdvance(t.glyphOf('A'))) / t.unitsPerEm);
    // Every alias fits the three-byte form and none is a code point the font maps.
    for (const auto& [alias, glyph] : s_font->aliases) {
        EXPECT_LT(alias, 0x10000u);
        EXPECT_EQ(t.glyphOf(alias), 0);
    }
}

} // namespace
