// Mock words as the program's own word card: headline, pitch accent, the one entry with its
// examples, the kanji page with stroke order, and the actions, in either interface language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shipped_mock_set.h"
#include "velto_app/tour/tour_card_view.h"
#include "velto_app/tour/tour_mock.h"

namespace {

using namespace Tour;
using Strings = std::vector<std::string>;

using TourTest::shipped;

// yomu's surface 読みました differs from its dictionary form 読む, which is the case where the label
// passed as the last argument reaches the stem of the model.
TEST(TourCardView, InflectedWordWithItsLabel) {
    const VeltoUI::Card::View v = cardViewOf(shipped(), "yomu", "en", "polite past");
    EXPECT_EQ(v.word, "読みました");
    EXPECT_TRUE(v.found);
    EXPECT_EQ(v.model.surface, "読みました");
    EXPECT_EQ(v.model.dictionaryForm, "読む");
    EXPECT_EQ(v.model.dictionaryReading, "よむ");
    EXPECT_EQ(v.model.meaning, "to read");
    // The expected model comes from the same builder the card uses, so the checks below hold that
    // the card hands it these arguments, without fixing here how the builder splits 読みました into
    // spans.
    const VeltoUI::WordCardModel expected =
        VeltoUI::buildWordCardModel("読みました", "読む", "よむ", "to read", {}, "polite past");
    EXPECT_EQ(v.model.stem.label, expected.stem.label);
    EXPECT_EQ(v.model.spans.size(), expected.spans.size());
    EXPECT_EQ(v.accents, (std::vector<int>{1}));
    // ASSERT rather than EXPECT, because the next line takes entries[0] and must not run on an
    // empty list. The same goes for the other size checks before an index.
    ASSERT_EQ(v.entries.size(), 1u);
    const VeltoUI::Card::Entry& e = v.entries[0];
    EXPECT_EQ(e.id, 1u);
    EXPECT_EQ(e.surface, "読みました");
    EXPECT_EQ(e.writings, (Strings{"読む"}));
    EXPECT_EQ(e.readings, (Strings{"よむ"}));
    EXPECT_EQ(e.meanings, (Strings{"to read"}));
    ASSERT_EQ(e.examples.size(), 1u);
    EXPECT_EQ(e.examples[0].japanese, "毎朝新聞を読みます。");
    EXPECT_EQ(e.examples[0].english, "I read the paper every morning.");
    // Examples on a mock card come as plain sentences, with no tokens to point at.
    EXPECT_TRUE(e.examples[0].tokens.empty());
    EXPECT_FALSE(e.inMyWords);
    EXPECT_TRUE(v.kanji.empty()) << "yomu has no kanji page";
    // Actions: save and related words offered, no grammar, Hear it offered.
    ASSERT_EQ(v.actions.size(), 4u);
    // The order of the actions is part of what is checked, since they are told apart by index
    // alone. A disabled action also names the text key of its reason, as the grammar one at index
    // 1 does.
    EXPECT_TRUE(v.actions[0].enabled);
    EXPECT_FALSE(v.actions[1].enabled);
    EXPECT_EQ(v.actions[1].reasonKey, "card.action.grammar.none");
    EXPECT_TRUE(v.actions[2].enabled);
    EXPECT_TRUE(v.actions[3].enabled);
    EXPECT_EQ(v.voice, 1);
    // What the drawing adds stays at the defaults.
    EXPECT_FALSE(v.speaking);
    EXPECT_FALSE(v.pitchTooltipOpen);
    EXPECT_EQ(v.zoomKanji, -1);
    EXPECT_EQ(v.lookupCount, 0);
}

// nihon's surface 日本 is its own dictionary form, so "polite past" must be dropped. The card with
// the label, the card without it and a model built with an empty label have to agree on stem label
// and number of spans.
TEST(TourCardView, LabelOnlyForAnInflectedSurface) {
    const VeltoUI::Card::View withLabel = cardViewOf(shipped(), "nihon", "en", "polite past");
    const VeltoUI::Card::View without = cardViewOf(shipped(), "nihon", "en", "");
    EXPECT_EQ(withLabel.model.stem.label, without.model.stem.label);
    EXPECT_EQ(withLabel.model.spans.size(), without.model.spans.size());
    const VeltoUI::WordCardModel plain = VeltoUI::buildWordCardModel("日本", "日本", "にほん", "Japan", {}, "");
    EXPECT_EQ(withLabel.model.stem.label, plain.stem.label);
    EXPECT_EQ(withLabel.model.spans.size(), plain.spans.size());
}

TEST(TourCardView, KanjiPage) {
    const VeltoUI::Card::View v = cardViewOf(shipped(), "nihon", "en", "");
    ASSERT_EQ(v.kanji.size(), 2u);
    // Rows follow the order of the characters in the dictionary form: 0x65E5 is 日 and 0x672C is 本.
    EXPECT_EQ(v.kanji[0].codePoint, 0x65E5u);
    EXPECT_EQ(v.kanji[0].kun, "ひ  か");
    EXPECT_EQ(v.kanji[0].on, "ニチ  ジツ");
    EXPECT_EQ(v.kanji[0].meanings, "day, sun");
    EXPECT_EQ(v.kanji[0].strokeCount, 4);
    EXPECT_EQ(v.kanji[1].codePoint, 0x672Cu);
    EXPECT_EQ(v.kanji[1].kun, "もと");
    EXPECT_EQ(v.kanji[1].on, "ホン");
    EXPECT_EQ(v.kanji[1].strokeCount, 5);
    for (const auto& row : v.kanji) {
        // The list is reached through a pointer, so it is checked for null before the size and the
        // strokes are read from it.
        ASSERT_NE(row.strokes, nullptr);
        EXPECT_EQ(static_cast<int>(row.strokes->size()), row.strokeCount) << row.codePoint;
        // A stroke with fewer than two points would leave nothing to draw a line between.
        for (const auto& stroke : *row.strokes) EXPECT_GE(stroke.points.size(), 2u);
        EXPECT_TRUE(row.lookAlikes.empty());
    }
    EXPECT_EQ(v.kanji[0].strokes->front().type, "㇑");
    // kyou has kanji in its dictionary form but no kanji page.
    EXPECT_TRUE(cardViewOf(shipped(), "kyou", "en", "").kanji.empty());
}

TEST(TourCardView, StrokesAreMadeOncePerKanji) {
    // A dictionary form with the same kanji twice: two rows on one cached stroke list, which a
    // later card shares too.
    MockSet set = shipped();
    // The edits go through a reference into the local copy, so they show in later calls with this
    // set while the shipped set keeps its own 日本.
    MockWord& w = set.words.at("nihon");
    w.dictionary_form = "日日";
    const VeltoUI::Card::View first = cardViewOf(set, "nihon", "en", "");
    ASSERT_EQ(first.kanji.size(), 2u);
    // This compares the pointers, not the strokes behind them: two lists with equal contents would
    // fail.
    EXPECT_EQ(first.kanji[0].strokes, first.kanji[1].strokes);
    // The second card comes from another MockSet object and in another language, yet must point at
    // the same list. The cache therefore depends neither on the set object nor on the interface
    // language.
    const VeltoUI::Card::View again = cardViewOf(shipped(), "nihon", "ru", "");
    EXPECT_EQ(again.kanji[0].strokes, first.kanji[0].strokes);
    // A kanji the set does not describe gets no row.
    w.dictionary_form = "日月本";
    // Of the three characters 日月本 only 月 has no entry in the set. It is skipped without leaving a
    // gap, so 本 moves up to index 1.
    const VeltoUI::Card::View missing = cardViewOf(set, "nihon", "en", "");
    ASSERT_EQ(missing.kanji.size(), 2u);
    EXPECT_EQ(missing.kanji[1].codePoint, 0x672Cu);
}

// The reading は is all such a word has to show, so the list of writings is empty instead of
// repeating the kana.
TEST(TourCardView, KanaOnlyWordShowsItsReadingAlone) {
    const VeltoUI::Card::View v = cardViewOf(shipped(), "wa", "en", "");
    ASSERT_EQ(v.entries.size(), 1u);
    EXPECT_TRUE(v.entries[0].writings.empty());
    EXPECT_EQ(v.entries[0].readings, (Strings{"は"}));
}

// German stands for a language the set has no texts in: meaning, example and kanji meaning each
// fall back to English.
TEST(TourCardView, TextsInTheInterfaceLanguage) {
    struct Case {
        const char* language;
        const char* meaning;
        const char* example;
        const char* kanjiMeaning;
    } cases[] = {
        {"ru", "Япония", "Я хочу поехать в Японию.", "день, солнце"},
        {"en", "Japan", "I want to go to Japan.", "day, sun"},
        {"de", "Japan", "I want to go to Japan.", "day, sun"},
    };
    for (const Case& c : cases) {
        const VeltoUI::Card::View v = cardViewOf(shipped(), "nihon", c.language, "");
        ASSERT_EQ(v.entries.size(), 1u);
        EXPECT_EQ(v.entries[0].meanings, (Strings{c.meaning})) << c.language;
        EXPECT_EQ(v.model.meaning, c.meaning) << c.language;
        ASSERT_FALSE(v.entries[0].examples.empty());
        // Despite its name, the english field holds the translation in the interface language, so
        // a Russian card has Russian text here.
        EXPECT_EQ(v.entries[0].examples[0].english, c.example) << c.language;
        ASSERT_FALSE(v.kanji.empty());
        EXPECT_EQ(v.kanji[0].meanings, c.kanjiMeaning) << c.language;
    }
}

TEST(TourCardView, MeaningsFallBackToEnglishOnly) {
    MockSet set = shipped();
    MockWord& w = set.words.at("kasa");
    // Russian is present but has an empty list, which must count the same as a missing language
    // and lead to the English meaning.
    w.meanings = {{"ru", {}}, {"en", {"umbrella"}}};
    EXPECT_EQ(cardViewOf(set, "kasa", "ru", "").entries[0].meanings, (Strings{"umbrella"}));
    // Without English there is no fall-back to another language.
    w.meanings = {{"de", {"Schirm"}}};
    // The entry itself stays when no meaning is found. Only its list of meanings is empty, and the
    // headline meaning becomes an empty string.
    const VeltoUI::Card::View v = cardViewOf(set, "kasa", "ru", "");
    EXPECT_TRUE(v.entries[0].meanings.empty());
    EXPECT_EQ(v.model.meaning, "");
}

// An id the set does not hold gives a card with no word, entries, kanji or actions, where a known
// word gets four actions. The label passed in makes no difference.
TEST(TourCardView, UnknownWordGivesAnEmptyCard) {
    const VeltoUI::Card::View v = cardViewOf(shipped(), "nobody", "en", "label");
    EXPECT_FALSE(v.found);
    EXPECT_TRUE(v.word.empty());
    EXPECT_TRUE(v.entries.empty());
    EXPECT_TRUE(v.kanji.empty());
    EXPECT_TRUE(v.actions.empty());
}

// The expected texts follow from putting the two spaces in front of an item whenever some text has
// been collected already. An empty first item therefore adds nothing, while an empty last one
// leaves the spaces behind: {"ひ", ""} gives "ひ  ".
TEST(TourCardView, ReadingListsJoinedWithTwoSpaces) {
    struct Case {
        Strings kun;
        const char* joined;
    } cases[] = {
        {{"ひ", "か"}, "ひ  か"},
        {{"", "か"}, "か"},
        {{"ひ", ""}, "ひ  "},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so the lists of one case cannot leak into the next.
        MockSet set = shipped();
        set.kanji.at("日").kun = c.kun;
        // Both kinds of reading get the same list, which shows that they are joined by the same
        // rule.
        set.kanji.at("日").on = c.kun;
        const VeltoUI::Card::View v = cardViewOf(set, "nihon", "en", "");
        ASSERT_FALSE(v.kanji.empty());
        EXPECT_EQ(v.kanji[0].kun, c.joined);
        EXPECT_EQ(v.kanji[0].on, c.joined);
    }
}

} // namespace
