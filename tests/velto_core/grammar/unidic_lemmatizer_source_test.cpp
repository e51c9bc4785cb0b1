// The lemmatizer's morpheme source over the UniDic table of a dictionary search: the fixture's
// eight morphemes (食べる and two forms of 食べ; 日, two readings of 日本, 日本人 and 箸).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "support/temp_dirs.h"
#include "velto_core/grammar/unidic_lemmatizer_source.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"

namespace {

namespace fs = std::filesystem;

// Checks the morpheme source against one small corpus database that is built once and shared by
// the whole suite. Suite setup imports the noun and verb fixtures, commits them and opens the file
// through a dictionary search held in a static pointer. The tests then wrap that search's table in
// a lemmatizer source and query it, except the first, which wraps a null table instead. The
// queries only read, so the tests do not depend on each other's order, but they do need the search
// to stay open until suite teardown.
class UniDicSource : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path dir = TestSupport::tempDir("unidic-source");
        const std::string path = (dir / "corpus.db3").string();
        const std::string f = std::string(VELTO_FIXTURES_DIR) + "/dict/";
        {
            // The inner scope ends the transaction and closes this writing connection before
            // DictSearch opens the same file.
            SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            SQLite::Transaction tx(db);
            Search::Schema::ensureMeta(db);
            Import::importUniDic(db, {f + "ipadic/Noun.csv", f + "ipadic/Verb.csv"}, f + "accents_small.txt");
            // Without the commit, the transaction's destructor would roll the import back and the
            // search would open a corpus without its morphemes.
            tx.commit();
        }
        s_search = new Search::DictSearch(path);
    }
    static void TearDownTestSuite() {
        delete s_search;
        s_search = nullptr;
    }
    // The source gets a raw pointer that s_search still owns, so it must not be used after
    // TearDownTestSuite.
    static Grammar::UniDicLemmatizerSource source() { return Grammar::UniDicLemmatizerSource(s_search->UNIDICT.get()); }

    static Search::DictSearch* s_search;
};

Search::DictSearch* UniDicSource::s_search = nullptr;

TEST_F(UniDicSource, WithoutADictionaryEveryAnswerIsEmpty) {
    const Grammar::UniDicLemmatizerSource none(nullptr);
    for (const char* text : {"日本人", ""}) {
        SCOPED_TRACE(text);
        const Search::UniDicEntry entry = none.lookup(text);
        EXPECT_EQ(entry.id, 0u);
        EXPECT_TRUE(entry.surface.empty() && entry.lemma.empty() && entry.reading.empty());
        EXPECT_EQ(entry.cost, 0);
        EXPECT_EQ(none.longestPrefix(text), "");
        EXPECT_TRUE(none.commonPrefixes(text).empty());
        EXPECT_TRUE(none.commonPrefixCosts(text).empty());
        const Grammar::MorphCandidate m = none.morpheme(text);
        EXPECT_TRUE(m.surface.empty() && m.lemma.empty() && m.reading.empty() && m.pos.empty());
        EXPECT_EQ(m.cost, 0);
    }
}

TEST_F(UniDicSource, AnEmptyTextAsksNothingAndFindsNothing) {
    // A null table gives these same empty answers, so without this check a failed import could let
    // the test pass.
    ASSERT_NE(s_search->UNIDICT, nullptr);
    const auto src = source();
    EXPECT_EQ(src.lookup("").id, 0u);
    EXPECT_EQ(src.longestPrefix(""), "");
    EXPECT_TRUE(src.commonPrefixes("").empty());
    EXPECT_TRUE(src.commonPrefixCosts("").empty());
    EXPECT_EQ(src.morpheme("").cost, 0);
    EXPECT_TRUE(src.morpheme("").surface.empty());
}

TEST_F(UniDicSource, TheLongestKnownPrefixByWholeCharacters) {
    const auto src = source();
    struct Case {
        const char* text;
        const char* prefix;
    };
    // 日本語 stops at 日本 because the longer word is not in the fixture. 本日 finds nothing although it
    // contains 日, since a match must begin at the first character, and にほん finds nothing because
    // surfaces are matched, not readings.
    const Case cases[] = {
        {"日本人です", "日本人"}, {"日本語", "日本"}, {"日曜日", "日"},    {"食べた", "食べ"},
        {"食べる", "食べる"},     {"にほん", ""},     {"本日", ""},        {"箸", "箸"},
    };
    for (const Case& c : cases) EXPECT_EQ(src.longestPrefix(c.text), c.prefix) << c.text;
    // A character cut in the middle of its bytes is never a prefix.
    const std::string cut = std::string("日本") + std::string("人").substr(0, 2);
    // 人 takes three bytes in UTF-8 and two are kept, so the text is 6 + 2 bytes long and the
    // answer must end at byte 6.
    EXPECT_EQ(src.longestPrefix(cut), "日本");
}

TEST_F(UniDicSource, PrefixesAndTheirCostsAreEveryMorphemeStartingTheText) {
    const auto src = source();
    const auto prefixes = src.commonPrefixes("日本人の箸");
    // A multiset keeps both morphemes of 日本, so losing one of its readings would fail the
    // comparison.
    std::multiset<std::string> surfaces;
    for (const auto& m : prefixes) surfaces.insert(m.surface);
    EXPECT_EQ(surfaces, (std::multiset<std::string>{"日", "日本", "日本", "日本人"}));
    for (const auto& m : prefixes) {
        SCOPED_TRACE(m.surface);
        EXPECT_FALSE(m.lemma.empty());
        EXPECT_FALSE(m.reading.empty());
        EXPECT_EQ(m.pos, "名詞");
        EXPECT_GT(m.cost, 0);
    }
    const auto costs = src.commonPrefixCosts("日本人の箸");
    std::multiset<std::string> costed;
    for (const auto& c : costs) costed.insert(c.surface);
    // Comparing as sets drops repeats, so the test leaves open how many costs 日本 yields.
    EXPECT_EQ(std::set<std::string>(costed.begin(), costed.end()), (std::set<std::string>{"日", "日本", "日本人"}));
    // The size is tested first, so the index is reached only when there is an element.
    EXPECT_TRUE(src.commonPrefixes("箸日本").size() == 1 && src.commonPrefixes("箸日本")[0].surface == "箸");
    EXPECT_TRUE(src.commonPrefixes("にほん").empty());
}

TEST_F(UniDicSource, TheMorphemeOfASurfaceIsItsLeastCostlyOne) {
    const auto src = source();
    // Two morphemes share this surface, and the one read にっぽん at cost 3000 must win.
    const Grammar::MorphCandidate japan = src.morpheme("日本");
    EXPECT_EQ(japan.surface, "日本");
    EXPECT_EQ(japan.lemma, "日本");
    EXPECT_EQ(japan.reading, "にっぽん");
    EXPECT_EQ(japan.cost, 3000);
    const Grammar::MorphCandidate stem = src.morpheme("食べ");
    EXPECT_EQ(stem.lemma, "食べる");
    EXPECT_EQ(stem.conjForm, "連用形");
    EXPECT_EQ(stem.conjType, "一段");
    EXPECT_EQ(stem.cost, 5100);
    // Unlike longestPrefix, morpheme must match the whole text, so the known prefix 日本人 does not
    // count; an empty surface means not found.
    EXPECT_TRUE(src.morpheme("日本人の").surface.empty()) << "a phrase is not a surface";
    const Search::UniDicEntry entry = src.lookup("食べる");
    EXPECT_NE(entry.id, 0u);
    EXPECT_EQ(entry.lemma, "食べる");
    EXPECT_EQ(entry.conjForm, "基本形");
}

} // namespace
