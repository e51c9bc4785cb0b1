// Mock lines as the program's own view models: word boxes over the pretend page, reading-strip
// lines for the pretend subtitles, and the language choice of the mock texts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shipped_mock_set.h"
#include "velto_app/tour/tour_mock.h"
#include "velto_app/tour/tour_scene_models.h"

namespace {

using namespace Tour;

// The two parts of a popup word that the tables compare; cuts checks the remaining flags on its
// own.
struct Cut {
    std::string text;
    bool isWord;
};

bool operator==(const Cut& a, const Cut& b) { return a.text == b.text && a.isWord == b.isWord; }
// GoogleTest finds this by its name and prints "word" or "gap" with the text when a comparison
// fails, instead of raw bytes.
void PrintTo(const Cut& c, std::ostream* os) { *os << (c.isWord ? "word " : "gap ") << c.text; }

// Besides reducing the words, it checks that none has a dictionary key or is partial, so each test
// that uses it checks this too. EXPECT is needed here, since ASSERT works only in functions that
// return void.
std::vector<Cut> cuts(const std::vector<PopupInteraction::Word>& words) {
    std::vector<Cut> out;
    for (const auto& w : words) {
        EXPECT_EQ(w.keyIndex, -1) << w.text;
        EXPECT_FALSE(w.partial) << w.text;
        out.push_back({w.text, w.isWord});
    }
    return out;
}

using TourTest::shipped;

// Each token is searched from the end of the one before; skipped text becomes a gap, and so does
// the rest after the last token. In "A B" with tokens B and A, B is found at 2 and leaves the gap
// "A "; A is then searched from 3, is not found and is dropped.
TEST(TourSceneModels, LinesCutIntoWordsAndGaps) {
    struct Case {
        const char* name;
        MockLine line;
        std::vector<Cut> expected;
    } cases[] = {
        {"shipped first page line", shipped().page.at(0),
         {{"日本", true}, {"の", true}, {"本", true}, {"を", true}, {"読みました", true}, {"。", false}}},
        {"shipped second page line", shipped().page.at(1), {{"ありがとう", true}}},
        {"a token before the search position is skipped",
         {"A B", {{"B", "b"}, {"A", "a"}}},
         {{"A ", false}, {"B", true}}},
        {"no tokens", {"ABC", {}}, {{"ABC", false}}},
        {"no tokens, no text", {"", {}}, {}},
        {"a token not in the text", {"ABC", {{"X", "x"}, {"B", "b"}}}, {{"A", false}, {"B", true}, {"C", false}}},
        {"an empty surface is a word at the search position", {"AB", {{"A", "a"}, {"", "e"}}},
         {{"A", true}, {"", true}, {"B", false}}},
        {"an unknown word id is still a word", {"XY", {{"X", "nobody"}}}, {{"X", true}, {"Y", false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(cuts(popupWordsOf(c.line)), c.expected) << c.name;
}

TEST(TourSceneModels, WordBoxModel) {
    const MockLine& line = shipped().page.at(0);
    // The four numbers are left, top, right and bottom, not a width and a height.
    const VeltoUI::PopupHost::Rect rect{10, 20, 300, 80};
    const VeltoUI::Popups::Model m = popupOf(line, rect);
    EXPECT_EQ(m.rect.left, 10);
    EXPECT_EQ(m.rect.top, 20);
    EXPECT_EQ(m.rect.right, 300);
    EXPECT_EQ(m.rect.bottom, 80);
    EXPECT_FALSE(m.vertical);
    EXPECT_EQ(m.line, line.text);
    EXPECT_TRUE(m.keys.empty()) << "clicks must not turn into dictionary lookups";
    // The box must cut the line just as popupWordsOf does, so that its words still lead to ids
    // through wordIdAt.
    EXPECT_EQ(cuts(m.words), cuts(popupWordsOf(line)));
}

// The whole surface is compared, as it stands in the line: "本" gives "hon" and not the longer
// "日本", while "読む" finds nothing because the line has "読みました". Gaps have no id.
TEST(TourSceneModels, WordIdOfABoxWord) {
    const MockLine& line = shipped().page.at(0);
    EXPECT_EQ(wordIdAt(line, "本"), "hon");
    EXPECT_EQ(wordIdAt(line, "日本"), "nihon");
    EXPECT_EQ(wordIdAt(line, "読む"), "");
    EXPECT_EQ(wordIdAt(line, "。"), "");
    // Two tokens share the same surface, and the first one wins.
    const MockLine withEmpty{"AB", {{"A", "a"}, {"", "e"}, {"", "f"}}};
    EXPECT_EQ(wordIdAt(withEmpty, ""), "e");
    EXPECT_EQ(wordIdAt(shipped().page.at(1), ""), "");
}

TEST(TourSceneModels, SubtitleAsStripLine) {
    const MockLine& line = shipped().subtitles.at(1);
    // The expected tokens below belong to this sentence, so a changed mock set stops the test here
    // with a clear message.
    ASSERT_EQ(line.text, "傘がありません。");
    const VeltoUI::Strip::Line strip = stripLineOf(shipped(), line);
    EXPECT_EQ(strip.text, "傘がありません。");
    EXPECT_FALSE(strip.noWords);
    EXPECT_EQ(strip.translation.kind, 0);
    EXPECT_TRUE(strip.translation.text.empty());
    struct Expected {
        const char* surface;
        const char* reading;
        const char* headword;
    } expected[] = {{"傘", "かさ", "傘"}, {"が", "", "が"}, {"ありません", "", "ある"}};
    // Three tokens for the sentence: the full stop belongs to none and is left out of the list.
    ASSERT_EQ(strip.tokens.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& t = strip.tokens[i];
        EXPECT_EQ(t.surface, expected[i].surface);
        // The reading is filled for "傘" only; the two surfaces written in kana have none. The
        // headword is the dictionary form, so "ありません" gives "ある".
        EXPECT_EQ(t.reading, expected[i].reading) << t.surface;
        EXPECT_EQ(t.headword, expected[i].headword) << t.surface;
        // Any id other than 0 marks a dictionary word; which number it is does not matter to the
        // test.
        EXPECT_NE(t.entryId, 0) << t.surface << " is a dictionary word";
        EXPECT_EQ(t.familiarity, static_cast<int>(VeltoUI::Familiarity::New)) << t.surface;
        EXPECT_EQ(t.lookupDays, 0);
    }

    // A token whose word the set lacks is shown, but not as a dictionary word; no tokens, no words.
    const VeltoUI::Strip::Line unknown = stripLineOf(shipped(), {"XY", {{"X", "nobody"}}});
    ASSERT_EQ(unknown.tokens.size(), 1u);
    EXPECT_EQ(unknown.tokens[0].entryId, 0);
    EXPECT_TRUE(unknown.tokens[0].reading.empty());
    EXPECT_TRUE(unknown.tokens[0].headword.empty());
    const VeltoUI::Strip::Line bare = stripLineOf(shipped(), {"今日", {}});
    EXPECT_TRUE(bare.tokens.empty());
    EXPECT_TRUE(bare.noWords);
}

// The asked language wins if it has text. Otherwise English is taken if it is there, even when
// empty, which is why "de" gives an empty result beside a filled "ru". Without English, the first
// entry in key order is used: "de" comes before "ru".
TEST(TourSceneModels, LanguageChoice) {
    using Texts = std::map<std::string, std::string>;
    struct Case {
        Texts texts;
        const char* language;
        const char* expected;
    } cases[] = {
        {{{"en", "day, sun"}, {"ru", "день, солнце"}}, "ru", "день, солнце"},
        {{{"en", "day, sun"}, {"ru", "день, солнце"}}, "de", "day, sun"},
        {{{"en", "day, sun"}, {"ru", "день, солнце"}}, "en", "day, sun"},
        {{{"ru", "x"}}, "de", "x"},
        {{{"en", ""}, {"ru", "x"}}, "ru", "x"},
        {{{"en", ""}, {"ru", "x"}}, "de", ""},
        {{{"en", "e"}, {"ru", ""}}, "ru", "e"},
        {{{"de", "d"}, {"ru", "r"}}, "fr", "d"},
        {{}, "en", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(inLanguage(c.texts, c.language), c.expected) << c.language;
}

} // namespace
