// A recognised line becomes a word box: its rectangle on the desktop, its words from the
// display text, and the grammar constructions its words point into.
#include "velto_app/word_boxes/popup_models.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <ostream>

#include "velto_app/word_boxes/word_popups.h"

namespace {

using VeltoUI::PopupHost::Rect;

struct RectCase {
    const char* name;
    // Four corners as x, y pairs in no fixed order; the rectangle comes from the smallest and
    // largest x and y.
    std::array<float, 8> corners;
    float originX;
    float originY;
    std::optional<Rect> expected;
};

TEST(PopupModelsTest, ScreenRectangles) {
    // In the first case the left edge is 10 + 100.5 - 4 = 106.5, cut to 106, and the right edge
    // 110 + 100.5 + 4 = 214.5, cut to 214. The direction of the cut shows only below zero: -10.5 -
    // 4 = -14.5 becomes -14, where rounding down would give -15. The tilted box spans x 10 to 105
    // and y 20 to 60 before the margin is added.
    const std::vector<RectCase> cases{
        {"grown by 4 and moved by the origin", {10, 20, 110, 20, 110, 50, 10, 50}, 100.5f, 200.0f,
         Rect{106, 216, 214, 254}},
        {"corners in any order", {110, 50, 10, 20, 110, 20, 10, 50}, 0, 0, Rect{6, 16, 114, 54}},
        {"a tilted box takes its extremes", {10, 30, 100, 20, 105, 50, 15, 60}, 0, 0, Rect{6, 16, 109, 64}},
        {"truncated toward zero left of the desktop", {-10.5f, 0, 20, 0, 20, 10, -10.5f, 10}, 0, 0,
         Rect{-14, -4, 24, 14}},
        {"a point still gets the margin", {5, 5, 5, 5, 5, 5, 5, 5}, 0, 0, Rect{1, 1, 9, 9}},
    };
    for (const auto& c : cases) {
        const auto got = PopupModels::screenRect(c.corners, c.originX, c.originY);
        // Stops the test when only one side has a rectangle, so neither optional is read while
        // empty.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.name;
        }
    }
}

struct WordExpect {
    std::string text;
    bool isWord;
    // Position in the model's keys, or -1 for a word outside every construction. The partial flag
    // is set when the construction begins or ends inside the word, which makes a click scan the
    // text instead of opening the construction.
    int keyIndex;
    bool partial;
};

struct ModelCase {
    const char* name;
    std::string line;
    // The same text with spaces at the word borders. Words come from this string, while the line
    // is kept in the model as it was given.
    std::string display;
    std::vector<WordExpect> words;
    std::vector<std::string> keys;
};

TEST(PopupModelsTest, WordsAndConstructionKeys) {
    // Counted in characters, ている covers 2 to 5 of 食べている. The word 食べて covers 0 to 3, so the
    // construction starts inside it and it is partial; いる covers 3 to 5 and is whole. In 食べ てい るよ,
    // the word るよ covers 4 to 6 and reaches past the end at 5, so this time the last word is
    // partial. 食べ ends at 2, where the construction begins, and gets no key.
    const std::vector<ModelCase> cases{
        {"stray spaces make no words", "猫犬", " 猫  犬 ", {{"猫", true, -1, false}, {"犬", true, -1, false}}, {}},
        {"punctuation and Latin are no words", "猫、cat", "猫 、 cat",
         {{"猫", true, -1, false}, {"、", false, -1, false}, {"cat", false, -1, false}}, {}},
        {"one construction over three words", "雨が降るかもしれない", "雨 が 降る かも しれ ない",
         {{"雨", true, -1, false},
          {"が", true, -1, false},
          {"降る", true, -1, false},
          {"かも", true, 0, false},
          {"しれ", true, 0, false},
          {"ない", true, 0, false}},
         {"かもしれない"}},
        {"a construction starting inside a word marks it partial", "食べている", "食べて いる",
         {{"食べて", true, 0, true}, {"いる", true, 0, false}}, {"ている"}},
        {"a construction ending inside a word marks it partial", "食べているよ", "食べ てい るよ",
         {{"食べ", true, -1, false}, {"てい", true, 0, false}, {"るよ", true, 0, true}}, {"ている"}},
        {"found in the joined words when the line has spaces", "今 食べている", "今 食べ て いる",
         {{"今", true, -1, false}, {"食べ", true, -1, false}, {"て", true, 0, false}, {"いる", true, 0, false}},
         {"ている"}},
    };
    const Rect rect{1, 2, 3, 4};
    for (const auto& c : cases) {
        const VeltoUI::Popups::Model m = PopupModels::build(rect, c.line, c.display, false);
        EXPECT_EQ(m.rect, rect) << c.name;
        EXPECT_EQ(m.line, c.line) << c.name;
        // The loop below indexes both lists with one counter, so their lengths have to agree
        // first.
        ASSERT_EQ(m.words.size(), c.words.size()) << c.name;
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(m.words[i].text, c.words[i].text) << c.name << " word " << i;
            EXPECT_EQ(m.words[i].isWord, c.words[i].isWord) << c.name << " word " << i;
            EXPECT_EQ(m.words[i].keyIndex, c.words[i].keyIndex) << c.name << " word " << i;
            EXPECT_EQ(m.words[i].partial, c.words[i].partial) << c.name << " word " << i;
        }
        EXPECT_EQ(m.keys, c.keys) << c.name;
    }
}

TEST(PopupModelsTest, VerticalFlagIsKept) {
    // The text is the same in both calls: the flag comes from the caller and is not worked out
    // from the line.
    EXPECT_TRUE(PopupModels::build({}, "猫だ", "猫 だ", true).vertical);
    EXPECT_FALSE(PopupModels::build({}, "猫だ", "猫 だ", false).vertical);
}

struct ApartCase {
    const char* name;
    std::vector<std::pair<Rect, bool>> boxes; // rectangle, vertical
    std::vector<Rect> expected;
};

TEST(PopupModelsTest, BoxesOfNeighbouringLinesDoNotOverlap) {
    // The overlap is split at its middle, in whole pixels. Lines at 96 to 121 and 114 to 139
    // overlap from 114 to 121; the middle, 117.5, becomes 117, where both now meet. With three
    // lines, the middle one loses at both ends: 19 to 44 becomes 22 to 41. Vertical columns are
    // split across instead, 119 to 125 at 122, and keep their heights.
    const std::vector<ApartCase> cases{
        {"two lines of 13-pixel text 18 pixels apart share the overlap",
         {{Rect{96, 96, 400, 121}, false}, {Rect{96, 114, 380, 139}, false}},
         {Rect{96, 96, 400, 117}, Rect{96, 117, 380, 139}}},
        {"the lower line first in the list", {{Rect{96, 114, 380, 139}, false}, {Rect{96, 96, 400, 121}, false}},
         {Rect{96, 117, 380, 139}, Rect{96, 96, 400, 117}}},
        {"three lines: the middle one gives up both edges",
         {{Rect{0, 0, 100, 25}, false}, {Rect{0, 19, 100, 44}, false}, {Rect{0, 38, 100, 63}, false}},
         {Rect{0, 0, 100, 22}, Rect{0, 22, 100, 41}, Rect{0, 41, 100, 63}}},
        {"lines apart stay as they are", {{Rect{0, 0, 100, 25}, false}, {Rect{0, 30, 100, 55}, false}},
         {Rect{0, 0, 100, 25}, Rect{0, 30, 100, 55}}},
        {"boxes side by side on one line stay as they are",
         {{Rect{0, 0, 100, 25}, false}, {Rect{110, 2, 200, 27}, false}},
         {Rect{0, 0, 100, 25}, Rect{110, 2, 200, 27}}},
        {"a box inside another is not a neighbouring line",
         {{Rect{0, 0, 100, 40}, false}, {Rect{10, 10, 60, 30}, false}},
         {Rect{0, 0, 100, 40}, Rect{10, 10, 60, 30}}},
        {"neighbouring vertical columns share their overlap across",
         {{Rect{100, 0, 125, 200}, true}, {Rect{119, 0, 144, 180}, true}},
         {Rect{100, 0, 122, 200}, Rect{122, 0, 144, 180}}},
        {"a column beside a line is not its neighbour",
         {{Rect{0, 0, 100, 25}, false}, {Rect{90, 20, 115, 200}, true}},
         {Rect{0, 0, 100, 25}, Rect{90, 20, 115, 200}}},
    };
    for (const auto& c : cases) {
        std::vector<VeltoUI::Popups::Model> models;
        // Only the rectangle and the direction are filled in; separating the boxes needs neither
        // words nor keys.
        for (const auto& [rect, vertical] : c.boxes) {
            VeltoUI::Popups::Model m;
            m.rect = rect;
            m.vertical = vertical;
            models.push_back(m);
        }
        // Changes the rectangles in place and keeps the order of the list, even when the lower
        // line comes first, so results and expectations are matched by index.
        PopupModels::keepLinesApart(models);
        ASSERT_EQ(models.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < models.size(); ++i) EXPECT_EQ(models[i].rect, c.expected[i]) << c.name << " box " << i;
    }
}

} // namespace

namespace {

using VeltoUI::Popups::FittedLine;

struct SizeCase {
    const char* name;
    // Each entry gives the thickness of the box, whether the line is vertical, and the font size
    // that fits it alone.
    std::vector<FittedLine> lines;
    std::vector<float> sizes;
};

// GoogleTest finds this function through the type's namespace and prints the case's name; without
// it, a failure would show the raw bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class SharedFontSizes : public ::testing::TestWithParam<SizeCase> {};

// Lines printed at one size (boxes of about one thickness) are set at one size, the smallest any
// of them fits; a heading or a vertical line keeps its own.
TEST_P(SharedFontSizes, LinesOfOneSizeShareTheSmallestFit) {
    const SizeCase& c = GetParam();
    // The result has one size for each line, in the order of the input.
    EXPECT_EQ(VeltoUI::Popups::sharedFontSizes(c.lines), c.sizes) << c.name;
}

// Thicknesses 60, 62 and 64 count as one size, so those lines share the smallest of 54, 56 and 47.
// A heading of 96 stands apart and keeps 80, while the two body lines below it take 50. A vertical
// line keeps 58 even with the same thickness of 62. The cases are numbered because GoogleTest does
// not allow the spaces of their descriptions in test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedFontSizes,
    ::testing::Values(
        SizeCase{"one line", {{62, false, 54}}, {54}},
        SizeCase{"three lines of one size, a long one fitted smaller",
                 {{62, false, 54}, {64, false, 56}, {60, false, 47}},
                 {47, 47, 47}},
        SizeCase{"a heading above two body lines keeps its size",
                 {{96, false, 80}, {62, false, 54}, {62, false, 50}},
                 {80, 50, 50}},
        SizeCase{"a vertical line beside horizontal ones keeps its size",
                 {{62, true, 58}, {62, false, 50}},
                 {58, 50}}),
    [](const auto& info) { return std::to_string(info.index); });

} // namespace
