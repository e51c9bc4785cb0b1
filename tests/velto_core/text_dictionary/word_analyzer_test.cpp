/*
 * Tests the analysis of a single word: its dictionary form, word type, the details of its
 * inflection and its conjugation table. The dictionary tests share one analyzer, built before the
 * first and deleted after the last, and read the results of analyze together with the tables
 * stored under an entry's id. The last test builds its own analyzer on a path without a
 * dictionary.
 */
#include <gtest/gtest.h>

#include <memory>

#include "fixture_dictionary_helpers.h"
#include "velto_core/grammar/word_analyzer.h"
#include "velto_core/search/dict_search.h"

namespace {

using namespace Grammar;

class Analyzer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_analyzer = new WordAnalyzer(std::make_shared<Search::DictSearch>(FixtureDictionary::path()));
    }
    static void TearDownTestSuite() { delete s_analyzer; }
    static inline WordAnalyzer* s_analyzer = nullptr;
};

// The highlight key names only what departs from the plain, non-past, affirmative form: 高くない gives
// "negative", 食べませんでした "polite past negative". A special form replaces this key, so 食べさせられなかった
// gives "causative-passive" though it is also past and negative. The blank and line break around
// 勉強した must not disturb the result.
TEST_F(Analyzer, InflectedWordsGiveTheirFormDetailsAndTable) {
    struct Case {
        const char* word;
        const char* dictionary;
        const char* pos;
        const char* tense;
        const char* polarity;
        const char* formality;
        const char* formType;
        const char* highlightKey;
    };
    const Case cases[] = {
        {"食べませんでした", "食べる", "ichidan verb", "past", "negative", "polite", "", "polite past negative"},
        {"読んで", "読む", "godan verb", "non-past", "affirmative", "plain", "te-form", "te-form"},
        {"食べさせられなかった", "食べる", "ichidan verb", "past", "negative", "plain", "causative-passive",
         "causative-passive"},
        {"高くない", "高い", "i-adjective", "non-past", "negative", "plain", "", "negative"},
        {" 勉強した\n", "勉強する", "suru verb", "past", "affirmative", "plain", "", "past"},
    };
    for (const Case& c : cases) {
        const WordAnalysisResult r = s_analyzer->analyze(c.word);
        EXPECT_EQ(r.dictionaryForm, c.dictionary) << c.word;
        EXPECT_EQ(r.partOfSpeech, c.pos) << c.word;
        // Details, group and confidence are optional, so each is asserted before it is read.
        ASSERT_TRUE(r.details) << c.word;
        EXPECT_EQ(r.details->tense, c.tense) << c.word;
        EXPECT_EQ(r.details->polarity, c.polarity) << c.word;
        EXPECT_EQ(r.details->formality, c.formality) << c.word;
        EXPECT_EQ(r.details->formType, c.formType) << c.word;
        ASSERT_TRUE(r.group) << c.word;
        EXPECT_EQ(r.group->highlightKey, c.highlightKey) << c.word;
        EXPECT_TRUE(r.group->inflected);
        ASSERT_TRUE(r.confidence);
        EXPECT_FLOAT_EQ(*r.confidence, 1.0f) << c.word;
        EXPECT_NE(r.tableId, 0u) << c.word;
        EXPECT_FALSE(r.forms.empty()) << c.word;
        // The key must also lead to a place in the word's own table; a key that no form answers to
        // gives kNoHighlight.
        EXPECT_NE(conjugationHighlight(r.forms, r.input, r.group->highlightKey), kNoHighlight) << c.word;
    }
}

TEST_F(Analyzer, DictionaryFormsUnknownWordsAndStoredTables) {
    WordAnalysisResult r = s_analyzer->analyze("食べる");
    EXPECT_EQ(r.dictionaryForm, "食べる");
    EXPECT_EQ(r.partOfSpeech, "ichidan verb");
    // A word already in its dictionary form has no inflection to describe, yet its table is still
    // filled.
    EXPECT_FALSE(r.group);
    EXPECT_FALSE(r.forms.empty());
    const auto table = s_analyzer->storedTable(r.tableId);
    ASSERT_FALSE(table.empty());
    // Row 0 of a table is the dictionary form and row 1 the plain negative.
    EXPECT_EQ(table[1].text, "食べない");

    r = s_analyzer->analyze("猫");
    EXPECT_EQ(r.partOfSpeech, "noun");
    EXPECT_TRUE(r.forms.empty());
    // A tableId of 0 means that there is no table, and storedTable(0) answers with an empty one.
    EXPECT_EQ(r.tableId, 0u);

    r = s_analyzer->analyze("ジョン");
    EXPECT_EQ(r.partOfSpeech, "unknown");
    EXPECT_FALSE(r.confidence);

    const auto& search = FixtureDictionary::search();
    const auto study = search.JMDICT->id_by_kanji("勉強").front();
    // The entry is the noun 勉強, but its table is that of the verb made with する.
    const auto suru = s_analyzer->storedTable(study);
    ASSERT_FALSE(suru.empty());
    EXPECT_EQ(suru[0].text, "勉強する");
    EXPECT_TRUE(s_analyzer->storedTable(search.JMDICT->id_by_kanji("猫").front()).empty());
    EXPECT_TRUE(s_analyzer->storedTable(0).empty());
}

// Building on a missing database must not throw. The inflection is still recognised without a
// dictionary, while a stored table, which needs one, comes back empty.
TEST(AnalyzerWithoutDictionary, ReadingsAreUnconfirmed) {
    WordAnalyzer analyzer(std::make_shared<Search::DictSearch>("/nonexistent/corpus.db3"));
    const WordAnalysisResult r = analyzer.analyze("書かなかった");
    EXPECT_EQ(r.input, "書かなかった");
    EXPECT_TRUE(r.group);
    EXPECT_TRUE(analyzer.storedTable(1).empty());
}

} // namespace
