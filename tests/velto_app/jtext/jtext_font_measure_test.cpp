// Layout widths, line breaks and fit-to-box sizes with the embedded fonts' real metrics.
#include "imgui_headless_helpers.h"
#include "velto_app/app/app_fonts.h"
#include "velto_app/jtext/jtext_widget.h"

#include <gtest/gtest.h>

namespace {

using JText::Layout;
using JText::Request;
using JText::Token;

Token measuredToken(std::string text, std::vector<Nihongo::FuriganaSegment> furigana = {})
{
    Token t;
    t.text = std::move(text);
    t.furigana = std::move(furigana);
    return t;
}

std::vector<Token> sentence()
{
    // 日本語を読む: words with ruby over their kanji.
    return {measuredToken("\u65E5\u672C\u8A9E", {{"\u65E5\u672C\u8A9E", "\u306B\u307B\u3093\u3054"}}), measuredToken("\u3092"),
            measuredToken("\u8AAD\u3080", {{"\u8AAD", "\u3088"}, {"\u3080", ""}}), measuredToken("Tokyo 2024")};
}

float charWidth(const std::string& text, std::size_t begin, std::size_t end, float size)
{
    return ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, text.data() + begin, text.data() + end).x;
}

TEST(JTextFontMeasure, HorizontalWidthsFollowTheFont)
{
    Headless::Context ctx(21, true);
    ctx.frame([] {
        const JText::Measure m = JText::measureWithCurrentFont();
        ASSERT_NE(JText::installedVerticalFont(), nullptr);
        EXPECT_FLOAT_EQ(m.emFactor, JText::installedVerticalFont()->emOfSize());
        EXPECT_TRUE(m.glyph);
        Request r;
        r.fontSize = 21;
        r.tokens = sentence();
        const Layout l = JText::layout(r, m);
        ASSERT_EQ(l.lines, 1);
        // Each cell is the character's own advance in the font.
        float plainEnd = 0;
        for (const auto& g : l.glyphs) {
            const std::string& text = r.tokens[static_cast<std::size_t>(g.token)].text;
            EXPECT_FLOAT_EQ(g.width, charWidth(text, static_cast<std::size_t>(g.byteBegin), static_cast<std::size_t>(g.byteEnd), 21));
            EXPECT_FLOAT_EQ(g.height, 21);
            plainEnd = g.x + g.width;
        }
        EXPECT_FLOAT_EQ(l.width, plainEnd);
        // Kanji are full width: 日本語 (three em) is wider than its ruby にほんご at half size (two em).
        const float kanji = charWidth("\u5B57", 0, 3, 21);
        EXPECT_NEAR(kanji, 21.0f * 1000 / 1448, 0.6f);
        EXPECT_NEAR(l.words[0].x1, 3 * kanji, 0.01f);
        const float rubyWidth = charWidth("\u306B\u307B\u3093\u3054", 0, 12, 10.5f);
        EXPECT_NEAR(l.ruby[0].positions[0].x, (3 * kanji - rubyWidth) / 2, 0.01f);
        // The band over the line: half a size plus the gap.
        EXPECT_FLOAT_EQ(l.glyphs[0].y, 10.5f + 1);
        EXPECT_FLOAT_EQ(l.height, 10.5f + 1 + 21);
    });
}

TEST(JTextFontMeasure, LineBreaksAtTheWrapLength)
{
    Headless::Context ctx(21, true);
    ctx.frame([] {
        const JText::Measure m = JText::measureWithCurrentFont();
        Request r;
        r.fontSize = 21;
        r.tokens = sentence();
        const Layout one = JText::layout(r, m);
        // Room for the first three words: the Latin one goes to a second line.
        r.wrapLength = one.words[2].x1 + 0.005f;
        const Layout two = JText::layout(r, m);
        ASSERT_EQ(two.lines, 2);
        EXPECT_EQ(two.words[2].line, 0);
        EXPECT_EQ(two.words[3].line, 1);
        EXPECT_EQ(two.words[3].x0, 0);
        EXPECT_FLOAT_EQ(two.words[3].y0, 10.5f + 1 + 21 + 1);
        EXPECT_FLOAT_EQ(two.width, one.words[2].x1);
        // A hair less and the third word moves down as well.
        r.wrapLength = one.words[2].x1 - 0.02f;
        const Layout three = JText::layout(r, m);
        EXPECT_EQ(three.words[2].line, 1);
    });
}

TEST(JTextFontMeasure, FitToBoxTakesTheLargestSizeThatFits)
{
    Headless::Context ctx(21, true);
    ctx.frame([] {
        const JText::Measure m = JText::measureWithCurrentFont();
        struct Case {
            int orientation;
            float boxWidth;
            float boxHeight;
        };
        for (const Case c : {Case{0, 400, 40}, Case{0, 120, 200}, Case{0, 60, 30}, Case{1, 60, 300}, Case{1, 200, 90}}) {
            Request r;
            r.orientation = c.orientation;
            r.boxWidth = c.boxWidth;
            r.boxHeight = c.boxHeight;
            r.tokens = sentence();
            const Layout l = JText::layout(r, m);
            const std::string name = std::to_string(c.orientation) + " " + std::to_string(c.boxWidth) + "x" + std::to_string(c.boxHeight);
            EXPECT_GE(l.fontSize, 4) << name;
            if (l.fontSize > 4) {
                EXPECT_LE(l.width, c.boxWidth + 0.01f) << name;
                EXPECT_LE(l.height, c.boxHeight + 0.01f) << name;
                for (std::size_t i = 1; i < l.words.size(); ++i)
                    EXPECT_NE(l.words[i].token, l.words[i - 1].token) << name;
            }
            // Half a pixel more would not fit (or is above the size that fills the box across).
            Request bigger = r;
            bigger.fontSize = l.fontSize + 0.5f;
            bigger.wrapLength = c.orientation == 1 ? c.boxHeight : c.boxWidth;
            const Layout b = JText::layout(bigger, m);
            bool brokenWord = false;
            for (std::size_t i = 1; i < b.words.size(); ++i)
                brokenWord |= b.words[i].token == b.words[i - 1].token;
            const float across = c.orientation == 1 ? c.boxWidth / (1.5f * m.emFactor) : c.boxHeight / 1.5f;
            EXPECT_TRUE(b.width > c.boxWidth + 0.01f || b.height > c.boxHeight + 0.01f || brokenWord || bigger.fontSize > across)
                << name;
        }
    });
}

TEST(JTextFontMeasure, VerticalColumnsUseVerticalMetrics)
{
    Headless::Context ctx(21, true);
    ctx.frame([] {
        const JText::Measure m = JText::measureWithCurrentFont();
        Request r;
        r.orientation = 1;
        r.fontSize = 21;
        r.tokens = {measuredToken("\u300C\u3061\u3087\u3063\u3068\u3001\u5F85\u3063\u3066\u30FC\u300DOK")};
        const Layout l = JText::layout(r, m);
        const float em = 21 * m.emFactor;
        ASSERT_EQ(l.glyphs.size(), 13u);
        struct Case {
            std::size_t index;
            int form;
        };
        // 「 ち ょ っ と 、 待 っ て ー 」 O K: punctuation and small kana take vertical forms,
        // the kanji stands as it is, Latin lies on its side.
        for (const Case c : {Case{0, 1}, Case{2, 1}, Case{3, 1}, Case{5, 1}, Case{6, 0}, Case{7, 1}, Case{9, 1},
                             Case{10, 1}, Case{11, 2}, Case{12, 2}})
            EXPECT_EQ(l.glyphs[c.index].form, c.form) << c.index;
        EXPECT_NEAR(l.glyphs[6].height, em, 0.01f); // a kanji advances one em down the column
        EXPECT_FLOAT_EQ(l.glyphs[6].width, em);
        EXPECT_GE(l.glyphs[6].topBearing, 0);
        // Rotated Latin advances by its horizontal width.
        EXPECT_NEAR(l.glyphs[11].height, charWidth("O", 0, 1, 21), 0.6f);
        EXPECT_GE(l.glyphs[5].codepoint, 0xE000u);
    });
}

TEST(JTextFontMeasure, WithoutAVerticalFont)
{
    Headless::Context ctx(21, true);
    ImFontConfig unused;
    JText::installVerticalFont(unused, {}); // unreadable data removes the installed font
    EXPECT_EQ(JText::installedVerticalFont(), nullptr);
    ctx.frame([] {
        const JText::Measure m = JText::measureWithCurrentFont();
        EXPECT_FALSE(m.glyph);
        EXPECT_FLOAT_EQ(m.emFactor, charWidth("\u5B57", 0, 3, ImGui::GetFontSize()) / ImGui::GetFontSize());
        Request r;
        r.orientation = 1;
        r.fontSize = 21;
        r.tokens = {measuredToken("\u3001A")};
        const Layout l = JText::layout(r, m);
        EXPECT_EQ(l.glyphs[0].codepoint, 0x3001u);
        EXPECT_EQ(l.glyphs[1].form, 0);
        EXPECT_FLOAT_EQ(l.glyphs[1].height, charWidth("A", 0, 1, 21));
    });
    // Reading the font again brings the vertical forms back.
    ImFontConfig config;
    JText::installVerticalFont(config, VeltoUI::Fonts::japaneseFontBytes());
    EXPECT_NE(JText::installedVerticalFont(), nullptr);
}

} // namespace
