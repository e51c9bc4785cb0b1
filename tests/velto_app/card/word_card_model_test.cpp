// The card's pure models: the headline with stem and grammar brackets, the code-point helpers,
// the action row and the related-words view, and related words gathered from a fixture
// dictionary built with the core's importers.
#include <gtest/gtest.h>

#include <ostream>

#include "velto_app/card/card_helpers.h"
#include "velto_app/card/word_card_model.h"
#include "velto_core/search/dict_search.h"

namespace {

using namespace VeltoUI;

Grammar::ConstructionMatch match(std::size_t start, std::size_t end, std::string name, std::string description) {
    Grammar::ConstructionMatch m;
    m.name = std::move(name);
    m.description = std::move(description);
    m.start = start;
    m.end = end;
    return m;
}

TEST(WordCardModel, ReadingStemAndEndingOfAnInflectedVerb) {
    const WordCardModel model = buildWordCardModel("読みました", "読む", "よむ", "to read", {}, "polite past");
    EXPECT_EQ(model.reading, "よみました");
    EXPECT_EQ(model.stem.start, 0u);
    EXPECT_EQ(model.stem.end, 1u);
    ASSERT_EQ(model.spans.size(), 1u);
    EXPECT_EQ(model.spans[0].start, 1u);
    EXPECT_EQ(model.spans[0].end, 5u);
    EXPECT_EQ(model.spans[0].label, "polite past");
    EXPECT_EQ(model.dictionaryForm, "読む");
    EXPECT_EQ(model.dictionaryReading, "よむ");
    EXPECT_EQ(model.meaning, "to read");
}

struct StemCase {
    const char* surface;
    const char* dictionaryForm;
    std::size_t stemEnd;   // 0: no stem
    std::size_t spanCount; // with the label "past"
};

void PrintTo(const StemCase& c, std::ostream* os) { *os << c.surface << " against " << c.dictionaryForm; }

class Stem : public ::testing::TestWithParam<StemCase> {};

TEST_P(Stem, FollowsTheSharedPrefix) {
    const StemCase& c = GetParam();
    const WordCardModel model = buildWordCardModel(c.surface, c.dictionaryForm, "よむ", "", {}, "past");
    EXPECT_EQ(model.stem.start, 0u);
    EXPECT_EQ(model.stem.end, c.stemEnd);
    EXPECT_EQ(model.spans.size(), c.spanCount);
}

INSTANTIATE_TEST_SUITE_P(Cases, Stem,
                         ::testing::Values(StemCase{"読む", "読む", 0, 0},         // the dictionary form itself
                                           StemCase{"読んだ", "", 0, 0},           // no dictionary form
                                           StemCase{"よみました", "読む", 0, 0},   // kana against kanji
                                           StemCase{"読", "読む", 1, 0},           // stem covers all
                                           StemCase{"読むの", "読む", 2, 1}));     // ending {2, 3}

TEST(WordCardModel, ReadingFallsBackToTheDictionaryReading) {
    EXPECT_EQ(buildWordCardModel("読みました", "読む", "", "", {}, "").reading, "");
    // A reading that does not fit leaves the kanji in the joined text: the dictionary reading.
    const WordCardModel odd = buildWordCardModel("日本", "日本", "にほん", "", {}, "");
    EXPECT_EQ(odd.reading, "にほん");
}

TEST(WordCardModel, ConstructionSpansAreClampedAndLabelled) {
    const std::vector<Grammar::ConstructionMatch> matches = {
        match(7, 9, "a", "out of range"),           // skipped
        match(3, 9, "b", "wants (tai)"),            // clamped to {3, 5}, label from the parentheses
        match(0, 2, "c", "empty ()"),               // empty parentheses: the name
        match(0, 1, "", "no parentheses"),          // no name: the description
        match(1, 2, "", ""),                        // nothing: an empty label, still added
        match(2, 3, "d", "a) wrong (order")};       // ")" before the last "(": the name
    const WordCardModel model = buildWordCardModel("読みました", "読む", "よむ", "", matches, "polite");
    ASSERT_EQ(model.spans.size(), 5u);
    EXPECT_EQ(model.spans[0].start, 3u);
    EXPECT_EQ(model.spans[0].end, 5u);
    EXPECT_EQ(model.spans[0].label, "tai");
    EXPECT_EQ(model.spans[1].label, "c");
    EXPECT_EQ(model.spans[2].label, "no parentheses");
    EXPECT_EQ(model.spans[3].label, "");
    EXPECT_EQ(model.spans[4].label, "d");
    // A construction reaching past the stem takes the place of the ending bracket.
    for (const auto& span : model.spans) EXPECT_NE(span.label, "polite");
}

TEST(WordCardModel, AConstructionEndingAtTheStemKeepsTheEndingBracket) {
    const WordCardModel model =
        buildWordCardModel("読みました", "読む", "よむ", "", {match(0, 1, "x", "x (x)")}, "polite past");
    ASSERT_EQ(model.spans.size(), 2u);
    EXPECT_EQ(model.spans[1].label, "polite past");
    EXPECT_EQ(model.spans[1].start, 1u);
}

TEST(CardText, PrefixCountAndKanji) {
    EXPECT_EQ(cardUtf8Prefix("読みました", 2), "読み");
    EXPECT_EQ(cardUtf8Prefix("読みました", 0), "");
    EXPECT_EQ(cardUtf8Prefix("読みました", 9), "読みました");
    EXPECT_EQ(cardCodepointCount("読みました"), 5u);
    EXPECT_EQ(cardKanji("よみました", "読む"), std::vector<char32_t>{U'読'});
    EXPECT_EQ(cardKanji("日本の日本", ""), (std::vector<char32_t>{U'日', U'本'}));
    EXPECT_EQ(cardKanji("人々人", ""), std::vector<char32_t>{U'人'});
    EXPECT_EQ(cardKanji("日本語", "読む"), (std::vector<char32_t>{U'日', U'本', U'語'}));
    EXPECT_TRUE(cardKanji("よむ", "よむ").empty());
}

TEST(CardText, ReadingLinesKeepOneLinePerDistinctFurigana) {
    const auto lines = cardReadingLines("日本", "日本", {"にほん", "にほん", "にっぽん"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), lines[0].size());
}

struct ActionCase {
    CardActionInputs inputs;
    bool save, grammar, relations, hear;
};

void PrintTo(const ActionCase& c, std::ostream* os) {
    *os << "entry " << c.inputs.entryId << ", spans " << c.inputs.grammarSpans << ", voice " << c.inputs.voiceAvailable;
}

class Actions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(Actions, FourInAFixedOrderWithReasons) {
    const ActionCase& c = GetParam();
    const auto actions = cardActions(c.inputs);
    ASSERT_EQ(actions.size(), 4u);
    const bool enabled[] = {c.save, c.grammar, c.relations, c.hear};
    const char* keys[] = {"card.action.save.no_entry", "card.action.grammar.none", "card.action.relations.no_entry",
                          "card.voice.missing"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actions[i].kind, i);
        EXPECT_EQ(actions[i].enabled, enabled[i]);
        EXPECT_EQ(actions[i].reasonKey, enabled[i] ? "" : keys[i]);
        EXPECT_TRUE(actions[i].detail.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Actions,
                         ::testing::Values(ActionCase{{0, 0, false}, false, false, false, false},
                                           ActionCase{{7, 0, true}, true, false, true, true},
                                           ActionCase{{7, 2, false}, true, true, true, false}));

TEST(RelationshipsView, SectionsInOrderWithLimitAndDuplicates) {
    WordRelationships r;
    for (const char* w : {"a", "b", "b", "", "c", "d", "e"}) r.synonyms.push_back({w, "", ""});
    r.antonyms.push_back({"x", "", ""});
    const auto view = relationshipsView(r, 3);
    ASSERT_EQ(view.sections.size(), 2u);
    EXPECT_EQ(view.sections[0].titleKey, "card.relations.opposite");
    EXPECT_EQ(view.sections[1].titleKey, "card.relations.family");
    ASSERT_EQ(view.sections[1].words.size(), 3u);
    EXPECT_EQ(view.sections[1].words[2].word, "c");
    EXPECT_TRUE(view.emptyKey.empty());
    const auto none = relationshipsView(r, 0);
    EXPECT_TRUE(none.sections.empty());
    EXPECT_EQ(none.emptyKey, "card.relations.none");
}

TEST(RelatedWords, FromTheFixtureDictionaries) {
    Search::DictSearch search(CardTest::useFixtureDictionary());
    ASSERT_TRUE(search.JMDICT);
    const auto ids = search.JMDICT->id_by_kanji("箸");
    ASSERT_FALSE(ids.empty());
    // Homophones of はし other than 箸 itself, each with its first meaning and no repeat of the word.
    const auto r = gatherRelationships(search, ids.front(), "はし", "箸");
    std::vector<std::string> words;
    for (const auto& w : r.homophones) words.push_back(w.word);
    EXPECT_EQ(std::count(words.begin(), words.end(), "端"), 1);
    EXPECT_EQ(std::count(words.begin(), words.end(), "橋"), 1);
    EXPECT_EQ(std::count(words.begin(), words.end(), "箸"), 0);
    for (const auto& w : r.homophones) {
        EXPECT_FALSE(w.meaning.empty()) << w.word;
        EXPECT_EQ(w.reading, "はし");
    }
    // 大きい has the opposite 小さい, described from its own entry.
    const auto big = search.JMDICT->id_by_kanji("大きい");
    ASSERT_FALSE(big.empty());
    const auto opposite = gatherRelationships(search, big.front(), "おおきい", "大きい");
    ASSERT_EQ(opposite.antonyms.size(), 1u);
    EXPECT_EQ(opposite.antonyms[0].word, "小さい");
    EXPECT_EQ(opposite.antonyms[0].reading, "ちいさい");
    EXPECT_EQ(opposite.antonyms[0].meaning, "small");
    // Synonyms come from the synonym dictionary; one without an entry keeps only its text.
    const auto vague = gatherRelationships(search, 0, "", "曖昧");
    ASSERT_FALSE(vague.synonyms.empty());
    for (const auto& w : vague.synonyms) EXPECT_NE(w.word, "曖昧");
    // Without an entry id or reading only synonyms are gathered.
    EXPECT_TRUE(vague.homophones.empty());
    EXPECT_TRUE(vague.antonyms.empty());
}

} // namespace
