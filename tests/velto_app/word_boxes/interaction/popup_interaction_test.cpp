// The word-box rules as tables: clicks, hovers, keys and keyboard stepping.
#include "velto_app/word_boxes/popup_interaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using PopupInteraction::Decision;
using PopupInteraction::Word;
using PopupInteraction::WordPosition;

// Whether a text is a word is decided by the rule under test, so "!" and "cat" become non-words
// here just as they do in the program. A key index of -1 means that the word belongs to no
// construction.
Word word(const std::string& text, int keyIndex = -1, bool partial = false) {
    return Word{text, PopupInteraction::isWord(text), keyIndex, partial};
}

// 彼 は 食べ 始めた, the last two under the one construction key 食べ始めた.
std::vector<Word> sentence(bool tabePartial) {
    // Joined, the words read 彼は食べ始めた, at indices 0 to 3. Only the partial flag of 食べ varies
    // between the tables; 始めた always lies fully inside the construction.
    return {word("彼"), word("は"), word("食べ", 0, tabePartial), word("始めた", 0)};
}

// Words refer to this list by position, so key index 0 means 食べ始めた.
const std::vector<std::string> kKeys{"食べ始めた"};

struct ClickCase {
    const char* name;
    std::vector<Word> words;
    std::vector<std::string> keys;
    int index;
    // In these tables kind 0 does nothing, 1 looks up a construction key, 2 scans the text from a
    // word onward, 3 closes the boxes and 4 leaves the card. A default Decision stands for doing
    // nothing.
    Decision expected;
};

TEST(PopupInteractionTest, ClickDecisions) {
    // Clicking index 2 finds key 0 and gives kind 1 as long as 食べ lies fully inside the
    // construction. With the partial flag set, the same click gives kind 2 and scans 食べ joined
    // with 始めた. A key index of 3 in a list of one key, or an empty key, also falls back to the
    // scan, so a bad index is never used to read the list.
    const std::vector<ClickCase> cases{
        {"word fully inside a construction opens the construction", sentence(false), kKeys, 2,
         {1, "食べ始めた", "", "食べ始めた"}},
        {"partial word scans from itself to the end of the line", sentence(true), kKeys, 2,
         {2, "食べ始めた", "食べ", "食べ"}},
        {"word without a key scans to the end of the line", sentence(false), kKeys, 0,
         {2, "彼は食べ始めた", "彼", "彼"}},
        {"last word scans only itself", {word("猫"), word("だ")}, {}, 1, {2, "だ", "だ", "だ"}},
        {"key index past the keys counts as no key", {word("猫", 3)}, kKeys, 0, {2, "猫", "猫", "猫"}},
        {"empty key counts as no key", {word("猫", 0)}, {""}, 0, {2, "猫", "猫", "猫"}},
        {"punctuation does nothing", {word("猫"), word("!")}, {}, 1, {}},
        {"Latin word does nothing", {word("cat")}, {}, 0, {}},
        {"index -1 does nothing", sentence(false), kKeys, -1, {}},
        {"index past the end does nothing", sentence(false), kKeys, 4, {}},
        {"no words at all", {}, {}, 0, {}},
    };
    for (const auto& c : cases) {
        const Decision d = PopupInteraction::onClick(c.words, c.index, c.keys);
        EXPECT_EQ(d.kind, c.expected.kind) << c.name;
        EXPECT_EQ(d.key, c.expected.key) << c.name;
        EXPECT_EQ(d.text, c.expected.text) << c.name;
        EXPECT_EQ(d.shown, c.expected.shown) << c.name;
    }
}

struct HoverCase {
    const char* name;
    int index;
    // What the box displayed last: either a word or the construction key that a word led to. A
    // hover is skipped when it would show the same text again.
    std::string lastShown;
    int kind;
};

TEST(PopupInteractionTest, HoverSkipsWhatTheBoxShowedLast) {
    // Index 3 is 始めた, which leads to 食べ始めた. If that key was shown last, the hover does nothing;
    // after 彼, it looks the key up with kind 1. Words without a key give kind 2 instead.
    const std::vector<HoverCase> cases{
        {"first hover always looks up", 0, "", 2},
        {"same word again does nothing", 0, "彼", 0},
        {"another word looks up", 1, "彼", 2},
        {"word leading to the shown key does nothing", 3, "食べ始めた", 0},
        {"word leading to the key after another word looks up", 3, "彼", 1},
        {"non-word never looks up", 4, "", 0},
    };
    std::vector<Word> words = sentence(false);
    // Becomes index 4, after the four words of the sentence. It is hovered with nothing shown
    // before, so only its being a non-word can stop the lookup.
    words.push_back(word("。"));
    for (const auto& c : cases)
        EXPECT_EQ(PopupInteraction::onHover(words, c.index, kKeys, c.lastShown).kind, c.kind) << c.name;
}

struct StepCase {
    const char* name;
    // One row for each box and one flag for each word, true where stepping may stop. Rows can
    // differ in length or be empty, and {-1, -1} stands for no word, as a start and as a result.
    std::vector<std::vector<bool>> map;
    WordPosition from;
    int direction;
    WordPosition expected;
};

TEST(PopupInteractionTest, SteppingWrapsOverBoxes) {
    // Only (0, 0) and (1, 0) can be reached. Forward from (0, 0) passes over the false flag at (0,
    // 1) and lands on (1, 0); the next step wraps round to (0, 0).
    const std::vector<std::vector<bool>> two{{true, false}, {true}};
    // The search goes round the whole map once at most: a lone word is found again as its own
    // neighbour, and a map with no flagged word ends in {-1, -1} instead of looping. A start on a
    // non-word is allowed and moves to the nearest word in the given direction.
    const std::vector<StepCase> cases{
        {"forward to the next box", two, {0, 0}, 1, {1, 0}},
        {"forward wraps to the first box", two, {1, 0}, 1, {0, 0}},
        {"backward wraps to the last box", two, {0, 0}, -1, {1, 0}},
        {"from nothing forward takes the first word", two, {-1, -1}, 1, {0, 0}},
        {"from nothing backward takes the last word", two, {-1, -1}, -1, {1, 0}},
        {"only the sign of the direction counts", two, {-1, -1}, -7, {1, 0}},
        {"from a non-word forward starts next to it", two, {0, 1}, 1, {1, 0}},
        {"from a non-word backward starts next to it", two, {0, 1}, -1, {0, 0}},
        {"a lone word steps to itself", {{false, true, false}}, {0, 1}, 1, {0, 1}},
        {"empty map", {}, {0, 0}, 1, {-1, -1}},
        {"boxes without words", {{}, {}}, {-1, -1}, 1, {-1, -1}},
        {"no word flagged", {{false}, {false, false}}, {-1, -1}, -1, {-1, -1}},
    };
    for (const auto& c : cases) {
        const WordPosition got = PopupInteraction::stepWord(c.map, c.from, c.direction);
        EXPECT_EQ(got.line, c.expected.line) << c.name;
        EXPECT_EQ(got.index, c.expected.index) << c.name;
    }
}

struct KeyCase {
    const char* name;
    unsigned key;
    // Says whether the card is open. It decides what Escape does: with the card only the card is
    // left (4), without it the boxes close (3).
    bool flag;
    std::string hovered;
    Decision expected;
};

TEST(PopupInteractionTest, KeyDecisions) {
    const std::vector<KeyCase> cases{
        {"Enter on a hovered key looks it up", 13, false, "猫", {1, "猫", "", "猫"}},
        {"Enter with nothing hovered does nothing", 13, true, "", {}},
        {"Escape without the card closes the boxes", 27, false, "猫", {3, "", "", ""}},
        {"Escape with the card leaves it", 27, true, "", {4, "", "", ""}},
        {"other keys do nothing", 32, true, "猫", {}},
    };
    for (const auto& c : cases) {
        const Decision d = PopupInteraction::onKey(c.key, c.flag, c.hovered);
        EXPECT_EQ(d.kind, c.expected.kind) << c.name;
        EXPECT_EQ(d.key, c.expected.key) << c.name;
        EXPECT_EQ(d.shown, c.expected.shown) << c.name;
    }
}

} // namespace
