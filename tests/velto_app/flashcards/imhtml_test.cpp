// The card HTML reader, its entities and colours, and its drawing in a headless ImGui frame.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "velto_app/flashcards/imhtml.h"

namespace {

using ImHtml::Segment;

// Checks a small HTML reader for flashcards from markup to drawn vertices. Parsed segments are
// flattened into short strings so a whole list can be compared in one table row, while tag
// matching, entity decoding and colour reading are also called directly with inputs of their own.
// A seeded random run then feeds broken markup to the same functions and checks only general
// rules: valid UTF-8, known segment kinds, colours within 0..1. The drawing tests need no window
// or GPU: a fixture runs real ImGui frames and compares how far the cursor moved and how many
// vertices were added.
const ImVec4 kDefault(0.2f, 0.3f, 0.4f, 1.0f);

// A compact picture of a segment list: text "t", line break "|", ruby "[base/annotation]";
// a style suffix {b,i,u,#rrggbb} when set.
std::string describe(const std::vector<Segment>& segs) {
    std::string out;
    for (const auto& s : segs) {
        // The separator goes in front of every segment but the first, so no trailing space has to
        // be trimmed or expected in the tables.
        if (!out.empty()) out += ' ';
        if (s.kind == 0) out += "\"" + s.text + "\"";
        if (s.kind == 1) out += "|";
        if (s.kind == 2) out += "[" + s.text + "/" + s.ruby + "]";
        std::string style;
        if (s.bold) style += "b";
        if (s.italic) style += "i";
        if (s.underline) style += "u";
        if (s.hasColor) {
            char hex[16];
            // Adding 0.5 before the cast rounds to the nearest level instead of cutting down: 0x12
            // / 255.0f comes back as 12 even if the product lands just under 18. Seven characters
            // and the terminator fit in the buffer for components within 0..1.
            std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<int>(s.color.x * 255 + 0.5f),
                          static_cast<int>(s.color.y * 255 + 0.5f), static_cast<int>(s.color.z * 255 + 0.5f));
            style += hex;
        }
        // Braces appear only for a segment with some style, and flags come in the fixed order b,
        // i, u, colour, so bold italic is {bi} whichever tag opened first.
        if (!style.empty()) out += "{" + style + "}";
    }
    return out;
}

// The default colour never shows in the result, because describe prints a colour only when
// hasColor is set.
std::string parsed(const char* html) { return describe(ImHtml::parse(html, kDefault)); }

TEST(ImHtmlParse, Cases) {
    // In the crossed-tags row, </b> brings back the plain style saved at <b>, so z is plain, and
    // </i> brings back the bold saved at <i>, so w is bold. In "a < b > c" the space before the
    // name is skipped and the tag counts as <b>, while "1 < 2" has no '>' and stays text. An
    // unclosed comment follows the same line: with a later '>' the rest is dropped, without one it
    // stays as text.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"", ""},
        {"  a \n b ", "\" a b \""},
        {"a<font>b</font>c", "\"abc\""},
        {"a<!-- x > y -->b", "\"ab\""},
        {"x<!-- a > b", "\"x\""},
        {"x<!-- a", "\"x<!-- a\""},
        {"1 < 2", "\"1 < 2\""},
        {"a < b > c", "\"a \" \" c\"{b}"},
        // A closer restores the style saved by its own opener; the frames above it stay open.
        {"<b>x<i>y</b>z</i>w", "\"x\"{b} \"y\"{bi} \"z\" \"w\"{b}"},
        {"<strong>x</b>y", "\"x\"{b} \"y\""},
        {"<em>x</i>y<u>z</u>", "\"x\"{i} \"y\" \"z\"{u}"},
        {"</b>x", "\"x\""},
        {"<p>a</p><p>b</p>", "\"a\" | \"b\" |"},
        {"<br><br>", "| |"},
        {"<div>a", "\"a\""},
        {"<b>a</b> <i>b</i>", "\"a\"{b} \" \" \"b\"{i}"},
        {"<span style='color: red'>r</span>x", "\"r\"{#ff0000} \"x\""},
        {"<span style='background-color:#fff'>w</span>", "\"w\"{#ffffff}"},
        {"<span style=\"color:red\"><span>in</span></span>", "\"in\"{#ff0000}"},
        // A class that merely contains "color" leaves the colour alone (white text would vanish
        // on the light theme's ground).
        {"<span class='colorful'>c</span>", "\"c\""},
        {"<span style='color: nonsense'>c</span>", "\"c\""},
        {"<ruby>漢字</ruby>", "[漢字/]"},
        {"<ruby>", "[/]"},
        {"<ruby>漢<rt>かん</rt>字<rt>じ</rt></ruby>", "[漢字/かんじ]"},
        {"<ruby>漢<rp>(</rp><rt>かん</rt><rp>)</rp></ruby>", "[漢/かん]"},
        {"<ruby>漢<RP>(</RP><rt>かん</rt><Rp>)</rP></ruby>", "[漢/かん]"},
        {"<ruby>a<ruby>b</ruby></ruby>", "[b/]"},
        // Text before a stray ruby end stays before the text after it.
        {"a</ruby>b", "\"a\" \"b\""},
        {"<ruby>漢<rt>かん</rt></ruby>字", "[漢/かん] \"字\""},
        {"<ruby><b>語</b><rt>ご</rt></ruby>", "[語/ご]"},
        {"<ruby>a<br>b<rt>x<br>y</rt></ruby>", "[a\nb/x\ny]"},
        // A style or script block ends at its closer in any letter case.
        {"x<style>p{}</Style>y", "\"xy\""},
        {"x<style>p{}</STYLE >y</style>z", "\"xz\""},
        {"x<style>p{}", "\"x\""},
        {"x<script>a<b</SCRIPT>y", "\"xy\""},
        {"x<ScRiPt>a</sCrIpT>y", "\"xy\""},
        {"<B>b</B><Br/><DIV class=x>d", "\"b\"{b} | \"d\""},
        {"<bdi>a</bdi><pre>b</pre>", "\"ab\""},
        {"<span title='a>b'>x</span>", "\"b'>x\""},
        {"<b\n>x</b>", "\"x\""},
        // An unclosed '<' inside a ruby keeps its text in the ruby.
        {"<ruby>漢<rt>かん 1 < 2", "[漢/かん 1 < 2]"},
        {"a &amp; b", "\"a & b\""},
        {"x&nbsp;&nbsp;y", "\"x  y\""},
        {"<ruby>&#x6F22;<rt>&lt;</rt></ruby>", "[漢/<]"},
        {"< br>a</ b>", "| \"a\""},
    };
    // The markup is printed with a mismatch, since all rows share this one line; EXPECT lets the
    // remaining rows run.
    for (const auto& [html, expected] : cases) EXPECT_EQ(parsed(html), expected) << html;
    // A null pointer is accepted and gives no segments.
    EXPECT_TRUE(ImHtml::parse(nullptr, kDefault).empty());
}

// Covers what describe hides: a segment without its own colour still carries the default in its
// color field.
TEST(ImHtmlParse, SegmentsCarryTheDefaultColourUntilASpanSetsOne) {
    const auto segs = ImHtml::parse("a<span style='color:#00ff00'>b</span>", kDefault);
    // Stops here on a wrong count, as the lines below index both segments.
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_FALSE(segs[0].hasColor);
    EXPECT_EQ(segs[0].color.x, kDefault.x);
    EXPECT_EQ(segs[0].color.z, kDefault.z);
    EXPECT_TRUE(segs[1].hasColor);
    // Exact comparison is fine here: ff is 255 / 255, which is 1 without rounding.
    EXPECT_EQ(segs[1].color.y, 1.0f);
}

TEST(ImHtmlTags, TagIs) {
    struct Case {
        const char* tag;
        const char* name;
        bool is;
    };
    // The tag's letter case is ignored, and its name must end at a space, tab, '/', '>' or the end
    // of the string. That keeps "br" from matching "b" and "pre" from matching "p". A newline does
    // not end a name, which is why "<b\n>x</b>" gives plain text in the parser table.
    const std::vector<Case> cases = {{"b", "b", true},     {"B", "b", true},        {"br", "b", false},
                                     {"b class=x", "b", true}, {"b\tx", "b", true}, {"b/", "b", true},
                                     {"b>", "b", true},    {"b\n", "b", false},     {"", "b", false},
                                     {"SPAN style", "span", true}, {"sp", "span", false}, {"pre", "p", false}};
    for (const auto& c : cases) EXPECT_EQ(ImHtml::detail::tagIs(c.tag, c.name), c.is) << c.tag << " " << c.name;
}

TEST(ImHtmlEntities, Cases) {
    // Named entities are case sensitive, so &AMP; stays as written. The length between '&' and ';'
    // matters too: the ten characters of #000000065 are decoded to A, while the twelve of
    // #00000000065 are left alone. 57343 is 0xDFFF, the last surrogate, and 1114111 is 0x10FFFF,
    // the highest code point.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a &amp; b", "a & b"},
        {"&lt;b&gt;", "<b>"},
        {"&quot;&apos;", "\"'"},
        {"&AMP;", "&AMP;"},
        {"&copy;", "&copy;"},
        {"&amp", "&amp"},
        {"x&nbsp;&nbsp;y", "x  y"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#12354;", "\xE3\x81\x82"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#xE9;", "\xC3\xA9"},
        {"&#1114111;", "\xF4\x8F\xBF\xBF"},
        {"&#;", "&#;"},
        {"&abcdefghijk;", "&abcdefghijk;"},
        {"&#00000000065;", "&#00000000065;"},
        {"&#000000065;", "A"},
        {"&&amp;", "&&"},
        {"a&", "a&"},
        // Numeric entities that name no character become U+FFFD, never NUL or invalid UTF-8.
        {"&#x;", "\xEF\xBF\xBD"},
        {"&#q;", "\xEF\xBF\xBD"},
        {"&#0;", "\xEF\xBF\xBD"},
        {"&#x0;", "\xEF\xBF\xBD"},
        {"&#-65;", "\xEF\xBF\xBD"},
        {"&#+65;", "\xEF\xBF\xBD"},
        {"&# 65;", "\xEF\xBF\xBD"},
        {"&#65abc;", "\xEF\xBF\xBD"},
        {"&#xD800;", "\xEF\xBF\xBD"},
        {"&#57343;", "\xEF\xBF\xBD"},
        {"&#x110000;", "\xEF\xBF\xBD"},
        {"&#429496736;", "\xEF\xBF\xBD"},
        {"&#xFFFFFFFF;", "\xEF\xBF\xBD"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ImHtml::detail::decodeEntities(in), out) << in;
    // A view that ends inside an entity is never read past its end.
    const std::string whole = "&#65;&#66;";
    // The ';' lies in memory right behind this four-character view, so a decoder that looked one
    // byte too far would return "A" instead of the text unchanged.
    EXPECT_EQ(ImHtml::detail::decodeEntities(std::string_view(whole).substr(0, 4)), "&#65");
    EXPECT_EQ(ImHtml::detail::decodeEntities(std::string_view(whole).substr(5, 3)), "&#6");
}

TEST(ImHtmlColours, Cases) {
    struct Case {
        const char* tag;
        ImVec4 colour;
    };
    const ImVec4 red(1, 0, 0, 1), white(1, 1, 1, 1), black(0, 0, 0, 1);
    // White is the answer when no usable colour is found, as with an empty value, rgba() or a
    // misspelt property. A hex value of the wrong length gives black instead, and in #12zz56 only
    // the unreadable pair becomes 0. rgb(510,0,0) would be 2.0 in red and is clamped to 1.
    const std::vector<Case> cases = {
        {"span style=color:red", red},
        {"span style='color : RED'", red},
        {"span style='color:  #FF0000 ;'", red},
        {"span style=\"color:rgb(255,0,0)\"", red},
        {"span style=\"color:#f00\"", red},
        {"span style='color:   '", white},
        {"span style='color:#ff00'", black},
        {"span style='color:rgba(1,2,3,0.5)'", white},
        {"span style='colour:red'", white},
        {"span class='colorful'", white},
        {"span style='color:#12zz56'", ImVec4(0x12 / 255.0f, 0, 0x56 / 255.0f, 1)},
        {"span style='color: rgb(1, 2, 3)'", ImVec4(1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1)},
        // Components are clamped to 0..1.
        {"span style='color:rgb(510,0,0)'", red},
        {"span style='color:rgb(99999999999999999999,0,0)'", red},
        {"span style='color: pink'", ImVec4(1, 0.75f, 0.8f, 1)},
        {"span style='color: Grey'", ImVec4(0.5f, 0.5f, 0.5f, 1)},
        {"span style='color:", white},
    };
    for (const auto& c : cases) {
        const ImVec4 got = ImHtml::detail::parseColorAttr(c.tag);
        // The tolerance is far below one colour level (1/255 is about 0.0039), so a component that
        // is off by one still fails.
        EXPECT_NEAR(got.x, c.colour.x, 1e-4) << c.tag;
        EXPECT_NEAR(got.y, c.colour.y, 1e-4) << c.tag;
        EXPECT_NEAR(got.z, c.colour.z, 1e-4) << c.tag;
        EXPECT_EQ(got.w, c.colour.w) << c.tag;
    }
}

TEST(ImHtmlColours, BoldAndItalicShiftTheColour) {
    Segment s;
    s.bold = true;
    // Bold lifts the components checked here by 0.15, from 0.5 to 0.65.
    ImVec4 c = ImHtml::detail::segmentColour(s, ImVec4(0.5f, 0.5f, 0.5f, 1));
    EXPECT_NEAR(c.x, 0.65f, 1e-5);
    EXPECT_NEAR(c.z, 0.65f, 1e-5);
    s.italic = true;
    // Bold is still set here. Red must end at 0.85, whereas 1 + 0.15 - 0.15 with no cap at 1 in
    // between would give 1 and fail; green and blue stay at 1.
    c = ImHtml::detail::segmentColour(s, ImVec4(1, 1, 1, 1));
    EXPECT_NEAR(c.x, 0.85f, 1e-5);
    EXPECT_EQ(c.y, 1.0f);
    EXPECT_EQ(c.z, 1.0f);
    // A fresh segment clears both flags; otherwise their shifts would hide whether the default
    // colour was used.
    s = Segment{};
    s.color = ImVec4(1, 0, 0, 1); // ignored without hasColor
    c = ImHtml::detail::segmentColour(s, kDefault);
    EXPECT_EQ(c.x, kDefault.x);
}

// Strict check that walks one character at a time: it refuses NUL, stray or missing continuation
// bytes, overlong forms, surrogates and values above 0x10FFFF. An empty string passes.
bool validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n = 0;
        char32_t v = 0;
        // The leading bits give the number of continuation bytes, n, and the mask keeps the
        // payload. A continuation byte in lead position matches none of the patterns and is
        // refused.
        if ((c >> 5) == 6) n = 1, v = c & 0x1F;
        else if ((c >> 4) == 14) n = 2, v = c & 0x0F;
        else if ((c >> 3) == 30) n = 3, v = c & 0x07;
        else return false;
        // The last byte of the character is at i + n, so this must hold before the loop below
        // reads ahead.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t >> 6) != 2) return false;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            v = (v << 6) | (t & 0x3F);
        }
        // The lower bounds catch overlong forms: C0 80 decodes to 0 in two bytes, below 0x80, and
        // is refused.
        if ((n == 1 && v < 0x80) || (n == 2 && v < 0x800) || (n == 3 && v < 0x10000) || v > 0x10FFFF ||
            (v >= 0xD800 && v <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// Random card HTML built from markup pieces, entities and text: the reader never fails and
// everything it gives is valid UTF-8 without NUL bytes.
TEST(ImHtmlRandom, NeverFailsAndAlwaysGivesValidUtf8) {
    // Unfinished fragments such as "<!--", "&#" and "rgb(" join with their neighbours into
    // malformed markup. The non-ASCII pieces are whole characters, so the input is valid UTF-8 and
    // a broken byte in the output comes from the reader.
    const std::vector<std::string> pieces = {
        "<", ">", "/", "<b>", "</b>", "<i>", "</em>", "<u>", "</u>", "<span style='color:#abc'>", "<span class=colorful>",
        "</span>", "<br>", "<br/>", "<p>", "</div>", "<ruby>", "</ruby>", "<rt>", "</rt>", "<rp>", "</rp>", "<style>",
        "</style>", "<script>", "</SCRIPT>", "<!--", "-->", "&", ";", "&amp;", "&#", "&#x", "&#0;", "&#xD800;",
        "&#1114112;", "&#-1;", "&lt;", "&nbsp;", "#", "x", "9", "F", " ", "\t", "\n", "漢", "かな", "é", "color:",
        "rgb(", ",", ")", "'", "\""};
    // A fixed seed with plain modulo gives the same documents on every run and standard library,
    // which the standard distributions do not promise.
    std::mt19937 rng(20261213);
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < 4000; ++n) {
        std::string html;
        const int count = static_cast<int>(rng() % 24);
        for (int k = 0; k < count; ++k) html += pieces[rng() % pieces.size()];
        // Prints the generated markup with any failure in this round, so the case can be copied
        // into a table above.
        SCOPED_TRACE(html);
        for (const Segment& s : ImHtml::parse(html.c_str(), kDefault)) {
            ASSERT_TRUE(validUtf8(s.text));
            ASSERT_TRUE(validUtf8(s.ruby));
            ASSERT_TRUE(s.kind >= 0 && s.kind <= 2);
            // Written as ranges that must hold, so a NaN component fails as well.
            ASSERT_TRUE(s.color.x >= 0 && s.color.x <= 1 && s.color.y >= 0 && s.color.y <= 1 && s.color.z >= 0 &&
                        s.color.z <= 1);
        }
        // The whole document goes straight to the two helpers too, so they meet input that no tag
        // splitting has prepared.
        ASSERT_TRUE(validUtf8(ImHtml::detail::decodeEntities(html)));
        const ImVec4 c = ImHtml::detail::parseColorAttr(html);
        ASSERT_TRUE(c.x >= 0 && c.x <= 1 && c.y >= 0 && c.y <= 1 && c.z >= 0 && c.z <= 1);
    }
    // One generous limit for all 4000 documents and their checks, there to catch parsing time that
    // explodes on odd input.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A headless ImGui frame with the default font: render's reserved height and its ink.
class ImHtmlRender : public ::testing::Test {
protected:
    void SetUp() override {
        m_ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Keeps ImGui from reading or writing a settings file, so no state passes between runs.
        io.IniFilename = nullptr;
        // No platform backend fills in the display size and frame time, so both are set by hand
        // before the first NewFrame.
        io.DisplaySize = ImVec2(400, 300);
        io.DeltaTime = 1.0f / 60.0f;
        // Promises that texture requests will be answered, which frame() does after Render; the
        // font atlas then needs no building up front.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        io.Fonts->AddFontDefault();
    }
    void TearDown() override { ImGui::DestroyContext(m_ctx); }
    // Renders in a 400-wide window without padding; the cursor's drop and the vertex count.
    void frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        // With padding and spacing at zero, the text gets the full 400 pixels and the cursor moves
        // only by what render itself reserves.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        ImGui::Begin("r", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
        ImGui::PopStyleVar(2);
        ImGui::Render();
        // Plays the renderer's part: each listed texture gets a non-zero id and is reported as
        // ready, although nothing is uploaded.
        for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) {
            tex->SetTexID(static_cast<ImTextureID>(1));
            tex->SetStatus(ImTextureStatus_OK);
        }
    }
    // The result of one drawing; size is the scaled font size, the unit in which the tests state
    // the expected heights.
    struct Drawn {
        float drop = 0;
        int vertices = 0;
        float size = 0;
    };
    Drawn draw(const char* html, float scale = 1.0f) {
        Drawn d;
        frame([&] {
            const float y0 = ImGui::GetCursorPosY();
            // The window may already have put its background into this list, so only the
            // difference counts as the content's ink.
            const int v0 = ImGui::GetWindowDrawList()->VtxBuffer.Size;
            ImHtml::render(ImHtml::parse(html, ImVec4(0, 0, 0, 1)), ImVec4(0, 0, 0, 1), scale);
            d.drop = ImGui::GetCursorPosY() - y0;
            d.vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size - v0;
            d.size = ImGui::GetFontSize() * scale;
        });
        return d;
    }
    ImGuiContext* m_ctx = nullptr;
};

TEST_F(ImHtmlRender, ReservedHeightFollowsLinesAndRuby) {
    Drawn d = draw("");
    EXPECT_EQ(d.drop, 0);
    EXPECT_EQ(d.vertices, 0);
    d = draw("<br>");
    // A lone break takes two lines of 1.2 font sizes: the one it ends and the one it starts.
    EXPECT_NEAR(d.drop, 2.4f * d.size, 1.0f);
    d = draw("ab cd");
    EXPECT_NEAR(d.drop, 1.2f * d.size, 1.0f);
    EXPECT_GT(d.vertices, 0);
    // A ruby first on the line moves everything down to make room for its annotation.
    d = draw("<ruby>ab<rt>cd</rt></ruby>");
    // One line, plus 0.55 of the font size for the annotation and 4 pixels: at size 13 that is
    // 15.6 + 7.15 + 4 = 26.75.
    EXPECT_NEAR(d.drop, 1.2f * d.size + 0.55f * d.size + 4, 1.0f);
    d = draw("<ruby>ab</ruby>", 1.4f);
    // Without an annotation no extra room is kept, and the line height follows the scale.
    EXPECT_NEAR(d.drop, 1.2f * d.size, 1.0f);
    // Words wrap at the width: many short words take several lines.
    std::string many;
    for (int i = 0; i < 60; ++i) many += "word ";
    d = draw(many.c_str());
    EXPECT_GT(d.drop, 3 * 1.2f * d.size);
}

TEST_F(ImHtmlRender, UnderlineAddsStrokesOnlyUnderWords) {
    // Both calls draw the same glyphs, so these cancel out and the difference is the underline
    // alone. One stroke across the whole text would give 4, and a third under the space 12.
    const int plain = draw("a b").vertices;
    const int underlined = draw("<u>a b</u>").vertices;
    // Two words: two lines of four vertices each, none under the space.
    EXPECT_EQ(underlined - plain, 8);
}

} // namespace
