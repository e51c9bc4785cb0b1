// Drawing a layout in a headless frame: items, hover, click, backgrounds, strokes.
#include "imgui_headless_helpers.h"
#include "velto_app/jtext/jtext_widget.h"
#include "velto_app/jtext/palette_colours.h"
#include "velto_app/theme/velto_theme.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace {

using JText::Layout;
using JText::PlacedWord;
using JText::Request;
using JText::Token;

Token drawnToken(std::string text, bool hoverable = true)
{
    Token t;
    t.text = std::move(text);
    t.hoverable = hoverable;
    return t;
}

// Three words on one line at a fixed size: あい, うえ, お.
std::vector<Token> threeWords()
{
    return {drawnToken("\u3042\u3044"), drawnToken("\u3046\u3048", false), drawnToken("\u304A")};
}

// Scans the vertices the current window has collected so far in this frame, so it must run inside
// the frame body and after the draw call under test. The match is on the whole packed value, alpha
// included: the same tint at another opacity does not count.
bool drawListHasColour(ImU32 colour)
{
    const ImDrawList* dl = ImGui::GetWindowDrawList();
    for (const ImDrawVert& v : dl->VtxBuffer)
        if (v.col == colour)
            return true;
    return false;
}

// An empty layout must leave no trace in the window: the ID stack depth, the last item and the
// cursor height are recorded before the call and compared after it. An index of -1 stands for no
// token.
TEST(JTextDraw, EmptyLayoutAddsNothing)
{
    Headless::Context ctx(21, true);
    ctx.frame([] {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        const int idStack = g.CurrentWindow->IDStack.Size;
        const ImGuiID lastItem = g.LastItemData.ID;
        const ImVec2 cursor = ImGui::GetCursorScreenPos();
        const JText::DrawResult r = JText::draw("empty", Layout{}, {});
        EXPECT_EQ(r.hovered, -1);
        EXPECT_EQ(r.clicked, -1);
        EXPECT_TRUE(r.words.empty());
        EXPECT_EQ(g.CurrentWindow->IDStack.Size, idStack);
        EXPECT_EQ(g.LastItemData.ID, lastItem);
        EXPECT_EQ(ImGui::GetCursorScreenPos().y, cursor.y);
    });
}

TEST(JTextDraw, ItemsHoverAndClick)
{
    Headless::Context ctx(21, true);
    const std::vector<Token> tokens = threeWords();
    Layout layout;
    JText::DrawResult result;
    const ImVec2 origin(100, 50);
    // Lays out and draws the sentence afresh, since ImGui keeps no widgets between frames. The
    // layout and result live outside the lambda so that the checks can read them once the frame
    // has ended.
    auto frame = [&] {
        ctx.frame([&] {
            Request r;
            r.fontSize = 21;
            r.tokens = tokens;
            layout = JText::layout(r, JText::measureWithCurrentFont());
            result = JText::draw("sentence", layout, tokens, origin);
        });
    };
    // This frame only supplies the word rectangles; the cases below aim the mouse at their
    // centres.
    frame();
    ASSERT_EQ(result.words.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(result.words[i].first, static_cast<int>(i));
        // The layout counts from its own corner while the result holds screen rectangles, so the
        // two differ by the origin: a word at x0 = 0 starts at screen x = 100.
        EXPECT_FLOAT_EQ(result.words[i].second.Min.x, origin.x + layout.words[i].x0);
        EXPECT_FLOAT_EQ(result.words[i].second.Max.y, origin.y + layout.words[i].y1);
    }

    struct Case {
        std::string name;
        std::size_t word;
        bool press;
        int hovered;
        int clicked;
    };
    // The expected numbers are token indices. The middle word was built as not hoverable, so even
    // a press on it reports neither hover nor click.
    const std::vector<Case> cases = {
        {"hover the first word", 0, false, 0, -1},
        {"click the third word", 2, true, 2, 2},
        {"a word that takes no hover", 1, true, -1, -1},
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const auto& c : cases) {
        const ImRect rect = result.words[c.word].second;
        io.AddMousePosEvent(rect.GetCenter().x, rect.GetCenter().y);
        frame(); // the window under the mouse is known from this frame on
        if (c.press)
            io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        // The press queued above is taken in by this frame's NewFrame, and the click is expected
        // here, while the button is still down, rather than on release.
        frame();
        EXPECT_EQ(result.hovered, c.hovered) << c.name;
        EXPECT_EQ(result.clicked, c.clicked) << c.name;
        if (c.press) {
            io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
            frame();
            EXPECT_EQ(result.clicked, -1) << c.name << ": a click counts in one frame only";
        }
    }
    // Away from the text nothing is hovered.
    io.AddMousePosEvent(5, 5);
    // The text starts at (100, 50), so (5, 5) is inside the window but outside the words. Two
    // frames run for the same reason as in the cases above.
    frame();
    frame();
    EXPECT_EQ(result.hovered, -1);
}

// A word too long for one line is placed as several rectangles, and hovering any of them must
// report the one token they came from. At size 21 a kanji is about 14.5 px wide, so the five kanji
// in the last word alone need about 72.5, more than the wrap length of 70.
TEST(JTextDraw, BrokenWordPiecesShareTheToken)
{
    Headless::Context ctx(21, true);
    std::vector<Token> tokens = {drawnToken("\u3042"), drawnToken("\u3044"), drawnToken("\u3046"), drawnToken("\u3048"), drawnToken("\u304A"),
                                 drawnToken("\u65E5\u672C\u8A9E\u306E\u6587\u5B57")};
    JText::DrawResult result;
    Layout layout;
    ImGuiID lastItem = 0, pieceId = 0, wordId = 0;
    auto frame = [&] {
        ctx.frame([&] {
            Request r;
            r.fontSize = 21;
            r.wrapLength = 70; // room for five kana; the last word is broken
            r.tokens = tokens;
            layout = JText::layout(r, JText::measureWithCurrentFont());
            result = JText::draw("broken", layout, tokens, ImVec2(0, 100));
            lastItem = ImGui::GetCurrentContext()->LastItemData.ID;
            // Rebuilds the item IDs by hand under the same ID scope as the draw call. GetID hashes
            // against the current window's ID stack, so this has to happen inside the frame.
            ImGui::PushID("broken");
            wordId = ImGui::GetID("###w5");
            pieceId = ImGui::GetID("###w5b");
            ImGui::PopID();
        });
    };
    frame();
    std::vector<std::size_t> pieces;
    // Collects positions in layout.words, not token indices. The same positions serve for
    // result.words, which runs parallel to it.
    for (std::size_t i = 0; i < layout.words.size(); ++i)
        if (layout.words[i].token == 5)
            pieces.push_back(i);
    ASSERT_GE(pieces.size(), 2u);
    // The item submitted last belongs to a continuation piece, whose ID has the suffix b. Pieces
    // of one word need distinct IDs, or ImGui would take them for the same item.
    EXPECT_EQ(lastItem, pieceId);
    EXPECT_NE(wordId, pieceId);
    for (std::size_t piece : pieces) {
        const ImRect rect = result.words[piece].second;
        ImGui::GetIO().AddMousePosEvent(rect.GetCenter().x, rect.GetCenter().y);
        frame();
        frame();
        EXPECT_EQ(result.hovered, 5) << piece;
    }
}

TEST(JTextDraw, HighlightAndHoverBackgrounds)
{
    Headless::Context ctx(21, true);
    std::vector<Token> tokens = threeWords();
    tokens[1].hoverable = true;
    tokens[1].highlighted = true;
    // Both backgrounds use one accent colour and differ only in opacity: 0.35 packs to an alpha of
    // 89 and 0.18 to 46, which is how the vertex scan tells them apart.
    ImVec4 accent = JText::paletteColour(6);
    accent.w = 0.35f;
    const ImU32 highlight = ImGui::ColorConvertFloat4ToU32(accent);
    accent.w = 0.18f;
    const ImU32 hover = ImGui::ColorConvertFloat4ToU32(accent);
    struct Case {
        std::string name;
        int hoverWord; // -1: mouse away
        bool highlightShown;
        bool hoverShown;
    };
    // Word 1 is highlighted throughout, so its colour shows in each case. The hover colour appears
    // only over a word that has no highlight.
    const std::vector<Case> cases = {
        {"highlight without hover", -1, true, false},
        {"hovered plain word", 0, true, true},
        {"hovered highlighted word keeps the highlight only", 1, true, false},
    };
    JText::DrawResult result;
    bool sawHighlight = false, sawHover = false;
    auto frame = [&] {
        ctx.frame([&] {
            Request r;
            r.fontSize = 21;
            r.tokens = tokens;
            const Layout layout = JText::layout(r, JText::measureWithCurrentFont());
            result = JText::draw("bg", layout, tokens, ImVec2(10, 10));
            sawHighlight = drawListHasColour(highlight);
            sawHover = drawListHasColour(hover);
        });
    };
    frame();
    for (const auto& c : cases) {
        // The rectangles come from the previous frame and stay valid because the layout does not
        // change. The point (600, 600) is in the window but far from the text.
        const ImVec2 at = c.hoverWord < 0 ? ImVec2(600, 600) : result.words[static_cast<std::size_t>(c.hoverWord)].second.GetCenter();
        ImGui::GetIO().AddMousePosEvent(at.x, at.y);
        frame();
        frame();
        EXPECT_EQ(sawHighlight, c.highlightShown) << c.name;
        EXPECT_EQ(sawHover, c.hoverShown) << c.name;
    }
}

TEST(JTextDraw, UnderlinesAndMarks)
{
    // Word rectangles by hand: a group of three on line 0 continuing on line 1.
    Layout layout;
    // Each entry is token, left, top, right, bottom, line. Tokens 0 to 3 share a group below, and
    // token 4 stays outside it.
    layout.words = {{0, 0, 0, 10, 20, 0}, {1, 10, 0, 25, 20, 0}, {2, 25, 0, 40, 20, 0}, {3, 0, 21, 9, 41, 1},
                    {4, 9, 21, 30, 41, 1}};
    std::vector<Token> tokens(5);
    for (int i : {0, 1, 2, 3})
        tokens[static_cast<std::size_t>(i)].group = 2;
    tokens[4].mark = 2;
    tokens[3].mark = 1;
    const auto lines = JText::detail::groupUnderlines(layout, tokens);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].from.x, 0);
    EXPECT_EQ(lines[0].to.x, 40);
    EXPECT_EQ(lines[0].from.y, 19);
    EXPECT_EQ(lines[1].from.x, 0);
    EXPECT_EQ(lines[1].to.x, 9);
    EXPECT_EQ(lines[1].from.y, 40);

    // Dotted mark on a 21 px word and a solid one on a 9 px word.
    const auto marks = JText::detail::markStrokes(layout, tokens);
    std::vector<std::pair<float, float>> spans;
    for (const auto& s : marks)
        spans.emplace_back(s.from.x, s.to.x);
    // The first span is the solid mark of token 3. The others belong to token 4: two pixels on and
    // two off, counted from the word's own left edge at 9, with the last dash cut from 31 to the
    // right edge at 30.
    const std::vector<std::pair<float, float>> expected = {
        {0, 9}, {9, 11}, {13, 15}, {17, 19}, {21, 23}, {25, 27}, {29, 30}};
    EXPECT_EQ(spans, expected);

    // A 9 px dotted word: dashes at 0-2, 4-6 and 8-9.
    Layout nine;
    nine.words = {{0, 0, 0, 9, 20, 0}};
    std::vector<Token> dotted(1);
    dotted[0].mark = 2;
    spans.clear();
    for (const auto& s : JText::detail::markStrokes(nine, dotted))
        spans.emplace_back(s.from.x, s.to.x);
    EXPECT_EQ(spans, (std::vector<std::pair<float, float>>{{0, 2}, {4, 6}, {8, 9}}));

    // Vertical writing: along the left edge of the column, top to bottom.
    nine.orientation = 1;
    // The column spans x 30 to 60 and y 0 to 9. Strokes stand one pixel inside the left edge, at
    // 31, and the dash pattern now runs along y, so the third dash again ends at 9.
    nine.words = {{0, 30, 0, 60, 9, 0}};
    const auto vertical = JText::detail::markStrokes(nine, dotted);
    ASSERT_EQ(vertical.size(), 3u);
    EXPECT_EQ(vertical[0].from.x, 31);
    EXPECT_EQ(vertical[2].to.y, 9);
    const auto verticalUnderline = JText::detail::groupUnderlines(nine, tokens);
    ASSERT_EQ(verticalUnderline.size(), 1u);
    EXPECT_EQ(verticalUnderline[0].from.x, 31);
    EXPECT_EQ(verticalUnderline[0].to.y, 9);

    // Rectangles of unknown tokens carry no underline or mark.
    Layout stray;
    // The two indices lie past either end of the five tokens, 7 above and -1 below, so they have
    // to be skipped before the token list is read.
    stray.words = {{7, 0, 0, 10, 20, 0}, {-1, 10, 0, 20, 20, 0}};
    EXPECT_TRUE(JText::detail::groupUnderlines(stray, tokens).empty());
    EXPECT_TRUE(JText::detail::markStrokes(stray, tokens).empty());
}

TEST(JTextDraw, TokenColourKindsFollowTheActivePalette)
{
    Headless::Context ctx(21, true);
    struct Case {
        int kind;
        int role; // -1 text, -2 disabled text
    };
    // Kinds 2 to 9 map to the role 11 higher and kinds 10 to 14 to the role 14 higher, while 15
    // goes to role 9. The unknown kind 99 falls back to the plain text colour, like 0.
    const std::vector<Case> cases = {{0, -1}, {1, -2}, {2, 13}, {3, 14}, {4, 15}, {5, 16}, {6, 17}, {7, 18}, {8, 19},
                                     {9, 20}, {10, 24}, {11, 25}, {12, 26}, {13, 27}, {14, 28}, {15, 9}, {99, -1}};
    for (VeltoThemeMode mode : {VeltoThemeMode::Light, VeltoThemeMode::Dark}) {
        // The palette is switched before the frame begins, so the drawing and the expected colour
        // inside the frame read the same one. It is not part of the ImGui context; the last call
        // in this test leaves the light one in force.
        veltoSetPalette(mode);
        for (const auto& c : cases) {
            std::vector<Token> tokens = {drawnToken("\u5B57")};
            tokens[0].colour = c.kind;
            bool seen = false;
            ctx.frame([&] {
                Request r;
                r.fontSize = 21;
                r.tokens = tokens;
                JText::draw("colour", JText::layout(r, JText::measureWithCurrentFont()), tokens, ImVec2(10, 10));
                const ImU32 expected = c.role == -1   ? ImGui::GetColorU32(ImGuiCol_Text)
                                       : c.role == -2 ? ImGui::GetColorU32(ImGuiCol_TextDisabled)
                                                      : ImGui::GetColorU32(JText::paletteColour(c.role));
                seen = drawListHasColour(expected);
            });
            EXPECT_TRUE(seen) << "kind " << c.kind << (mode == VeltoThemeMode::Dark ? " dark" : " light");
        }
    }
    // The roles read the palette in force: kind 2 is #1B4FA8 in the light theme, #8CBEFF in the dark.
    veltoSetPalette(VeltoThemeMode::Dark);
    EXPECT_FLOAT_EQ(JText::paletteColour(13).x, 0x8C / 255.0f);
    veltoSetPalette(VeltoThemeMode::Light);
    EXPECT_FLOAT_EQ(JText::paletteColour(13).x, 0x1B / 255.0f);
}

} // namespace
