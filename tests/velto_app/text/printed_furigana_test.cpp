#include "velto_app/text/popup_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using PopupText::TextBox;

const std::string kKanjiLine = "\u65E5\u672C\u8A9E\u3092\u8A71\u3059"; // 日本語を話す
const std::string kKana = "\u306B\u307B\u3093\u3054";                  // にほんご

struct FilterCase {
    std::string name;
    TextBox candidate;
    std::string candidateText;
    bool marked;
};

TEST(PopupTextPrintedFurigana, OverAHorizontalLine)
{
    const TextBox base{0, 100, 200, 40, false};
    const std::vector<FilterCase> cases = {
        {"bottom 24 above the top (0.6 of the height)", {40, 56, 60, 20}, kKana, true},
        {"bottom 25 above the top", {40, 55, 60, 20}, kKana, false},
        {"bottom 12 into the line (0.3 of the height)", {40, 92, 60, 20}, kKana, true},
        {"bottom 13 into the line", {40, 93, 60, 20}, kKana, false},
        {"height exactly 0.75 of the base, bottom on the top edge", {40, 70, 60, 30}, kKana, true},
        {"1 % taller than 0.75", {40, 69.7f, 60, 30.3f}, kKana, false},
        {"centre beyond the right end", {180, 80, 60, 20}, kKana, false},
        {"centre on the left end", {-30, 80, 60, 20}, kKana, true},
        {"katakana with the prolonged sound mark", {40, 80, 60, 20}, "\u30B3\u30FC\u30D2\u30FC", true},
        {"holds a kanji", {40, 80, 60, 20}, "\u306B\u672C", false},
        {"holds the middle dot", {40, 80, 60, 20}, "\u30C6\u30FB\u30C6", false},
        {"holds a voiced sound mark", {40, 80, 60, 20}, "\u306F\u309B", false},
        {"holds a Latin letter", {40, 80, 60, 20}, "\u306Ba", false},
        {"holds a space", {40, 80, 60, 20}, "\u306B \u307B", false},
        {"empty text", {40, 80, 60, 20}, "", false},
    };
    for (const auto& c : cases) {
        const auto flags = PopupText::printedFurigana({base, c.candidate}, {kKanjiLine, c.candidateText});
        ASSERT_EQ(flags.size(), 2u);
        EXPECT_EQ(flags[1], c.marked) << c.name;
        EXPECT_FALSE(flags[0]) << c.name;
        // Order does not matter.
        const auto swapped = PopupText::printedFurigana({c.candidate, base}, {c.candidateText, kKanjiLine});
        EXPECT_EQ(swapped[0], c.marked) << c.name << " (swapped)";
    }
}

TEST(PopupTextPrintedFurigana, BesideAVerticalColumn)
{
    const TextBox base{100, 0, 40, 300, true};
    struct Case {
        float left;
        bool marked;
    };
    const std::vector<Case> cases = {{127, false}, {128, true}, {140, true}, {164, true}, {165, false}};
    for (const auto& c : cases) {
        const TextBox candidate{c.left, 40, 20, 60, true};
        const auto flags = PopupText::printedFurigana({base, candidate}, {kKanjiLine, kKana});
        EXPECT_EQ(flags[1], c.marked) << c.left;
    }
    // The candidate's vertical centre must lie within the column's height.
    const auto outside = PopupText::printedFurigana({base, TextBox{142, 290, 20, 40, true}}, {kKanjiLine, kKana});
    EXPECT_FALSE(outside[1]);
    // Too wide for furigana of a 40 px column.
    const auto wide = PopupText::printedFurigana({base, TextBox{142, 40, 31, 60, true}}, {kKanjiLine, kKana});
    EXPECT_FALSE(wide[1]);
}

TEST(PopupTextPrintedFurigana, ScannedPageWithSeveralLines)
{
    // Two lines of text, each with a small kana run over its kanji; a kana-only line of
    // full size between them, and a kana run over a kana-only line.
    const std::vector<TextBox> boxes = {
        {0, 100, 400, 40},  // kanji line
        {30, 78, 60, 20},   // its furigana
        {0, 200, 400, 40},  // kana-only line
        {30, 178, 60, 20},  // small kana over the kana-only line
        {0, 300, 400, 40},  // second kanji line
        {200, 280, 50, 18}, // its furigana
        {220, 279, 55, 19}, // a second run over the same line
    };
    const std::vector<std::string> texts = {
        kKanjiLine, kKana, "\u3072\u3089\u304C\u306A\u3060\u3051", kKana,
        "\u6F22\u5B57\u3068\u4EEE\u540D", "\u304B\u3093\u3058", "\u304B\u306A",
    };
    const auto flags = PopupText::printedFurigana(boxes, texts);
    EXPECT_EQ(flags, (std::vector<bool>{false, true, false, false, false, true, true}));
}

TEST(PopupTextPrintedFurigana, CountsMustMatch)
{
    EXPECT_TRUE(PopupText::printedFurigana({}, {}).empty());
    const auto flags = PopupText::printedFurigana({{0, 100, 200, 40}, {40, 80, 60, 20}}, {kKanjiLine});
    EXPECT_EQ(flags, (std::vector<bool>{false, false}));
}

} // namespace
