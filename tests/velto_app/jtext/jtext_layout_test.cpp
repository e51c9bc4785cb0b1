#include "velto_app/jtext/jtext_layout.h"
#include "velto_app/jtext/vertical_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using JText::Layout;
using JText::Measure;
using JText::Request;
using JText::Token;

// A font where ASCII is half an em wide and everything else one em.
Measure gridMeasure()
{
    Measure m;
    m.width = [](std::string_view text, float size) {
        float w = 0;
        for (uint32_t c : JText::codepoints(text))
            w += (c < 0x80 ? 0.5f : 1.0f) * size;
        return w;
    };
    return m;
}

Token laidToken(std::string text, std::string reading = {}, std::vector<Nihongo::FuriganaSegment> furigana = {})
{
    Token t;
    t.text = std::move(text);
    t.reading = std::move(reading);
    t.furigana = std::move(furigana);
    return t;
}

const std::string kKanji2 = "\u6F22\u5B57";     // 漢字
const std::string kKanji1 = "\u5B57";           // 字
const std::string kKana3 = "\u304B\u3093\u3058"; // かんじ

TEST(JTextLayout, Codepoints)
{
    struct Case {
        std::string text;
        std::vector<uint32_t> cps;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a\u00E9\u5B57\xF0\x9F\x98\x80", {0x61, 0xE9, 0x5B57, 0x1F600}},
        {"\x80z", {0x80, 0x7A}},            // a lone continuation byte is one character of its value
        {"a\xE3\x81", {0x61}},              // a cut tail is dropped
    };
    for (const auto& c : cases)
        EXPECT_EQ(JText::codepoints(c.text), c.cps) << c.text;
}

TEST(JTextLayout, EmptyAndUnsizedRequests)
{
    Request empty;
    empty.orientation = 1;
    empty.fontSize = 12;
    empty.rubyScale = 0.4f;
    const Layout l = JText::layout(empty, gridMeasure());
    EXPECT_EQ(l.lines, 0);
    EXPECT_EQ(l.width, 0);
    EXPECT_EQ(l.height, 0);
    EXPECT_EQ(l.orientation, 1);
    EXPECT_EQ(l.fontSize, 12);
    EXPECT_FLOAT_EQ(l.rubyScale, 0.4f);

    Request unsized;
    unsized.tokens = {laidToken("ab")};
    EXPECT_EQ(JText::layout(unsized, gridMeasure()).fontSize, 1);

    const Layout noMeasure = JText::layout(unsized, Measure{});
    EXPECT_EQ(noMeasure.fontSize, 0);
    EXPECT_TRUE(noMeasure.glyphs.empty());
    EXPECT_FLOAT_EQ(noMeasure.rubyScale, 0.5f);
}

TEST(JTextLayout, FitToBoxSizes)
{
    struct Case {
        std::string name;
        int orientation;
        float boxWidth;
        float boxHeight;
        bool ruby;
        float gap;
        float size;
    };
    const std::vector<Case> cases = {
        {"ruby band fills 30 px at 20 px", 0, 1000, 30, true, 0, 20},
        {"31 px rounds down to 20.5", 0, 1000, 31, true, 0, 20.5f},
        {"no ruby: 30 px", 0, 1000, 30, false, 0, 30},
        {"gap makes the first size too tall: shrink in half steps", 0, 1000, 30, true, 1, 19},
        {"only a width: 4 px at once", 0, 500, 0, true, 1, 4},
        {"vertical, only a height: 4 px at once", 1, 0, 500, true, 1, 4},
        {"vertical with ruby: column and band fill the width", 1, 45, 1000, true, 0, 30},
        {"too narrow without breaking a word: down to 4", 0, 7, 30, false, 0, 4},
    };
    for (const auto& c : cases) {
        Request r;
        r.orientation = c.orientation;
        r.boxWidth = c.boxWidth;
        r.boxHeight = c.boxHeight;
        r.gap = c.gap;
        r.tokens = {c.ruby ? laidToken(kKanji2, kKana3) : laidToken(kKanji2)};
        const Layout l = JText::layout(r, gridMeasure());
        EXPECT_FLOAT_EQ(l.fontSize, c.size) << c.name;
    }
}

TEST(JTextLayout, FitWidthSlack)
{
    struct Case {
        float width;
        float size;
    };
    for (const Case c : {Case{200.005f, 20}, Case{200.02f, 4}}) {
        Measure m;
        const float w = c.width;
        m.width = [w](std::string_view, float) { return w; };
        Request r;
        r.boxWidth = 200;
        r.boxHeight = 20;
        r.tokens = {laidToken("W")};
        EXPECT_FLOAT_EQ(JText::layout(r, m).fontSize, c.size) << c.width;
    }
}

TEST(JTextLayout, WrappingAndBreaking)
{
    // Words of 60 px: the second goes to the next line.
    Request r;
    r.fontSize = 20;
    r.wrapLength = 100;
    r.tokens = {laidToken("\u3042\u3044\u3046"), laidToken("\u3048\u304A\u304B")};
    Layout l = JText::layout(r, gridMeasure());
    ASSERT_EQ(l.words.size(), 2u);
    EXPECT_EQ(l.words[1].line, 1);
    EXPECT_EQ(l.words[1].x0, 0);
    EXPECT_EQ(l.lines, 2);
    EXPECT_FLOAT_EQ(l.width, 60);
    EXPECT_FLOAT_EQ(l.height, 2 * 21 - 1); // no ruby band: T + gap per line, less the last gap

    // A 150 px word with ruby at the line start: broken after the fifth character (100 px).
    // 8 characters (160 px); the ruby covers the first seven.
    r.tokens = {laidToken("\u65E5\u672C\u8A9E\u306E\u6587\u5B57\u5217\u3067", "",
                      {{"\u65E5\u672C\u8A9E\u306E\u6587\u5B57\u5217", "\u306B\u307B\u3093\u3054"}})};
    l = JText::layout(r, gridMeasure());
    ASSERT_EQ(l.words.size(), 2u);
    EXPECT_EQ(l.words[0].token, 0);
    EXPECT_EQ(l.words[1].token, 0);
    EXPECT_FLOAT_EQ(l.words[0].x1, 100);
    EXPECT_EQ(l.words[1].line, 1);
    EXPECT_FLOAT_EQ(l.words[1].x1, 60);
    ASSERT_EQ(l.ruby.size(), 1u);
    EXPECT_FLOAT_EQ(l.ruby[0].positions[0].y, 0); // all the ruby over the first piece
    // Broken words are packed by their advances.
    EXPECT_FLOAT_EQ(l.glyphs[5].x, 0);
    EXPECT_EQ(l.glyphs[5].line, 1);

    // A single character wider than the wrap length stays alone on its line.
    Request wide;
    wide.fontSize = 150;
    wide.wrapLength = 100;
    wide.tokens = {laidToken("\u3042"), laidToken("a")};
    l = JText::layout(wide, gridMeasure());
    EXPECT_EQ(l.lines, 2);
    EXPECT_FLOAT_EQ(l.width, 150);

    // Mid-line: a word longer than the line keeps its first character on the line.
    Request mid;
    mid.fontSize = 20;
    mid.wrapLength = 100;
    mid.tokens = {laidToken("\u3042\u3044"), laidToken("\u3046\u3048\u304A\u304B\u304D\u304F")};
    l = JText::layout(mid, gridMeasure());
    ASSERT_GE(l.glyphs.size(), 3u);
    EXPECT_EQ(l.glyphs[2].line, 0);
    EXPECT_FLOAT_EQ(l.glyphs[2].x, 40);
    EXPECT_EQ(l.words.size(), 3u);
}

TEST(JTextLayout, SpacingAndEmptyTokens)
{
    Request r;
    r.fontSize = 10;
    r.spacing = 3;
    r.tokens = {laidToken("ab"), laidToken(""), laidToken("\u3042")};
    const Layout l = JText::layout(r, gridMeasure());
    ASSERT_EQ(l.words.size(), 2u);
    EXPECT_EQ(l.words[1].token, 2);
    EXPECT_FLOAT_EQ(l.words[1].x0, 13);
    EXPECT_FLOAT_EQ(l.width, 23);
}

TEST(JTextLayout, RubyMeasuringAndCentring)
{
    struct Case {
        std::string name;
        Token tok;
        std::vector<float> glyphX;
        std::vector<float> rubyX;
        float advance;
    };
    const std::vector<Case> cases = {
        // Two kana at half size are exactly as wide as one kanji.
        {"two kana over one kanji", laidToken(kKanji1, "", {{kKanji1, "\u3058\u3044"}}), {0}, {0}, 20},
        // Three kana (30 px) over one kanji (20 px) widen the segment; the kanji is centred.
        {"three kana over one kanji", laidToken(kKanji1, "", {{kKanji1, kKana3}}), {5}, {0}, 30},
        // One kana over two kanji is centred over them.
        {"one kana over two kanji", laidToken(kKanji2, "", {{kKanji2, "\u304B"}}), {0, 20}, {15}, 40},
        // Okurigana after the ruby segment follow on without ruby.
        {"okurigana", laidToken("\u98DF\u3079\u308B", "", {{"\u98DF", "\u305F"}, {"\u3079\u308B", ""}}), {0, 20, 40}, {5, 20}, 60},
        // Segments naming fewer characters leave the rest to follow.
        {"short segments", laidToken(kKanji2 + "\u3060", "", {{kKanji1, kKana3}}), {5, 30, 50}, {0}, 70},
        // Segments naming more characters than the text simply run out.
        {"long segments", laidToken(kKanji1, "", {{kKanji2, kKana3}}), {5}, {0}, 30},
    };
    for (const auto& c : cases) {
        Request r;
        r.fontSize = 20;
        r.gap = 1;
        r.tokens = {c.tok};
        const Layout l = JText::layout(r, gridMeasure());
        std::vector<float> gx;
        for (const auto& g : l.glyphs)
            gx.push_back(g.x);
        EXPECT_EQ(gx, c.glyphX) << c.name;
        ASSERT_EQ(l.ruby.size(), 1u) << c.name;
        std::vector<float> rx;
        for (const auto& p : l.ruby[0].positions)
            rx.push_back(p.x);
        EXPECT_EQ(rx, c.rubyX) << c.name;
        EXPECT_FLOAT_EQ(l.width, c.advance) << c.name;
        // Ruby band above the base: band = 0.5 * 20 + 1.
        EXPECT_FLOAT_EQ(l.glyphs[0].y, 11) << c.name;
        EXPECT_FLOAT_EQ(l.words[0].y1, 31) << c.name;
        EXPECT_FLOAT_EQ(l.height, 31) << c.name;
    }

    // A reading without furigana asks the splitter, whose bases spell the word.
    Request reading;
    reading.fontSize = 20;
    reading.tokens = {laidToken("\u98DF\u3079\u308B", "\u305F\u3079\u308B")};
    const Layout withReading = JText::layout(reading, gridMeasure());
    ASSERT_EQ(withReading.ruby.size(), 1u);
    std::string bases;
    for (const auto& seg : withReading.ruby[0].segments)
        bases += seg.base;
    EXPECT_EQ(bases, reading.tokens[0].text);
    EXPECT_EQ(withReading.ruby[0].segments.front().ruby, "\u305F");
    EXPECT_EQ(withReading.ruby[0].positions.size(), withReading.ruby[0].segments.size());

    Request plain;
    plain.fontSize = 20;
    plain.tokens = {laidToken(kKanji2)};
    const Layout l = JText::layout(plain, gridMeasure());
    EXPECT_TRUE(l.ruby.empty());
    EXPECT_EQ(l.glyphs[0].y, 0); // no band reserved
}

TEST(JTextLayout, VerticalColumnsRightToLeft)
{
    Measure m = gridMeasure();
    // Rotated Latin keeps its horizontal width; kana are upright with one em and a top bearing.
    m.glyph = [](uint32_t c) {
        JText::VerticalGlyph g;
        g.codepoint = c == 0x3001 ? 0xE001 : c;
        g.substituted = c == 0x3001;
        g.rotated = c < 0x80;
        g.advance = c < 0x80 ? 0 : 1;
        g.topBearing = c < 0x80 ? -1 : 0.1f;
        return g;
    };
    Request r;
    r.orientation = 1;
    r.fontSize = 20;
    r.wrapLength = 60;
    r.tokens = {laidToken("\u3042\u3044\u3046", "\u3042\u3044\u3046"), laidToken("\u3048\u3001A"), laidToken("\u304A\u304B")};
    const Layout l = JText::layout(r, m);
    // Band 0.5 * 20 + 1 = 11, pitch 11 + 20 + 1 = 32; three columns.
    ASSERT_EQ(l.lines, 3);
    EXPECT_FLOAT_EQ(l.width, 3 * 32 - 1);
    EXPECT_FLOAT_EQ(l.glyphs.front().x, 64);
    EXPECT_FLOAT_EQ(l.glyphs.back().x, 0);
    EXPECT_FLOAT_EQ(l.glyphs[1].y, 20);
    EXPECT_FLOAT_EQ(l.glyphs[1].width, 20);
    // Second word: upright, substituted, rotated with its horizontal width.
    EXPECT_EQ(l.glyphs[3].form, 0);
    EXPECT_FLOAT_EQ(l.glyphs[3].topBearing, 2);
    EXPECT_EQ(l.glyphs[4].form, 1);
    EXPECT_EQ(l.glyphs[4].codepoint, 0xE001u);
    EXPECT_EQ(l.glyphs[5].form, 2);
    EXPECT_TRUE(l.glyphs[5].rotated);
    EXPECT_FLOAT_EQ(l.glyphs[5].height, 10);
    EXPECT_FLOAT_EQ(l.glyphs[5].topBearing, -1);
    EXPECT_FLOAT_EQ(l.height, 60);
    // The word rectangle spans the column and the ruby band to its right; ruby stands right of the base.
    EXPECT_FLOAT_EQ(l.words[0].x0, 64);
    EXPECT_FLOAT_EQ(l.words[0].x1, 64 + 20 + 11);
    ASSERT_EQ(l.ruby.size(), 1u);
    EXPECT_FLOAT_EQ(l.ruby[0].positions[0].x, 64 + 20 + 1);

    // Without a glyph callback every character is upright with its horizontal width.
    Request plain = r;
    plain.tokens = {laidToken("ab\u3042")};
    const Layout p = JText::layout(plain, gridMeasure());
    EXPECT_FLOAT_EQ(p.glyphs[1].y, 10);
    EXPECT_EQ(p.glyphs[2].form, 0);
    EXPECT_FALSE(p.glyphs[0].rotated);
}

} // namespace
