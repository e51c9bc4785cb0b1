/*
 * Queries a fully imported fixture database through the table objects of DictSearch, then checks
 * how the importers refuse damaged sources. The first group of tests shares one database, built
 * once, and opens its own DictSearch on it in each test. The last test builds a separate database,
 * runs one failing import after another on it, and finally reads it to see that the earlier rows
 * survived. Expected values come from the small fixtures, so changing a fixture can mean changing
 * the numbers and texts here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <tuple>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "velto_core/importers/archive.h"
#include "velto_core/importers/kanji_importers.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/search/search_helpers.h"

namespace {

using Search::DictSearch;
using Strings = std::vector<std::string>;

class TablesTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because importing every fixture for each test
    // would repeat the same work. The tests share the resulting file, so they must only read from
    // it.
    static void SetUpTestSuite() { s_path = TestCorpus::buildAll((TestCorpus::tempDir("tables") / "corpus.db3").string()); }
    static std::string s_path;
};
std::string TablesTest::s_path;

TEST_F(TablesTest, EveryTableIsPresentOnceImported) {
    // The table members are pointers that may be null. The other tests of this fixture follow them
    // without checking, so a missing table is reported clearly here.
    DictSearch search(s_path);
    EXPECT_NE(search.JMDICT, nullptr);
    EXPECT_NE(search.KANJIDICT, nullptr);
    EXPECT_NE(search.KANJI_SVG, nullptr);
    EXPECT_NE(search.TATOEBA, nullptr);
    EXPECT_NE(search.SYNONYMS, nullptr);
    EXPECT_NE(search.UNIDICT, nullptr);
    EXPECT_NO_THROW(search.preload());
}

TEST_F(TablesTest, KanjiAnswerWithStrokesReadingsMeaningsAndRelations) {
    DictSearch search(s_path);
    struct Case {
        char32_t cp;
        int strokes;
        Strings on, kun, meanings, lookalikes;
    };
    const std::vector<Case> cases = {
        {U'日', 4, {"ニチ", "ジツ"}, {"ひ", "-び", "-か"}, {"day", "sun", "Japan", "counter for days"}, {}},
        {U'会', 6, {"カイ", "エ"}, {"あ.う"}, {"meeting", "meet", "party", "association", "interview", "join"}, {"今", "令", "合"}},
        {U'今', 4, {"コン"}, {"いま"}, {"now"}, {"令", "会", "合"}},
    };
    for (const auto& c : cases) {
        // The id of a kanji is its code point: U'日' is U+65E5, so its id is 26085. The lookups
        // below depend on that id, which is why a mismatch ends the test at once.
        auto id = search.KANJIDICT->id_by_code_point(c.cp);
        ASSERT_EQ(id, static_cast<std::uint32_t>(c.cp));
        EXPECT_EQ(search.KANJIDICT->stroke_number_by_id(id), c.strokes);
        EXPECT_EQ(search.KANJIDICT->on_by_id(id), c.on);
        EXPECT_EQ(search.KANJIDICT->kun_by_id(id), c.kun);
        EXPECT_EQ(search.KANJIDICT->meaning_by_id(id), c.meanings);
        // Vectors are compared with their order, so the lookalikes must come back in the listed
        // sequence, without the kanji itself.
        EXPECT_EQ(search.KANJIDICT->lookalikes_by_id(id), c.lookalikes);
    }
    // Id 0 stands for a kanji that is not in the table. The antonym check after it passes the code
    // point directly as the id, which works because the two are equal.
    EXPECT_EQ(search.KANJIDICT->id_by_code_point(U'猫'), 0u);
    EXPECT_EQ(search.KANJIDICT->antonyms_by_id(U'日'), Strings{"月"});
}

TEST_F(TablesTest, StrokePathsComeInWritingOrderWithTheirTypes) {
    DictSearch search(s_path);
    // The result is a pair of parallel lists: types[i] belongs to paths[i]. The count is asserted
    // first, since paths[0] is read next.
    auto [paths, types] = search.KANJI_SVG->stroke_paths_for_code_point(U'日');
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0], "M31.5,24.5c1.12,1.12,1.74,2.75,1.74,4.75");
    EXPECT_EQ(types, (Strings{"㇑", "㇕a", "㇐a", "㇐a"}));
    auto mei = search.KANJI_SVG->stroke_paths_for_code_point(U'明');
    EXPECT_EQ(mei.first.size(), 8u);
    // 日 takes the first four strokes, indexes 0 to 3, so index 4 is where 月 begins.
    EXPECT_EQ(mei.first[4], "M5,5");
    EXPECT_EQ(search.KANJI_SVG->components_for_code_point(U'明'), (Strings{"日", "月"}));
    // A character without stroke data gives an empty list, not an error.
    EXPECT_TRUE(search.KANJI_SVG->stroke_paths_for_code_point(U'あ').first.empty());
}

TEST_F(TablesTest, ExamplesAreFoundByDictionaryFormAndCarryTranslations) {
    DictSearch search(s_path);
    // The second argument caps the number of results: two sentences match here, and the same query
    // with a cap of 1 further down returns one.
    auto eat = search.TATOEBA->examples_for_plain_form("食べる", 30);
    ASSERT_EQ(eat.size(), 2u); // "食べる" and its past "食べた"
    EXPECT_EQ(search.TATOEBA->tatoeba_example(eat[0]), "私はご飯を食べる。");
    // One sentence can carry several translations, and they are returned together in a fixed
    // order.
    EXPECT_EQ(search.TATOEBA->tatoeba_translation_eng(eat[0]), (Strings{"I eat rice.", "I eat my rice."}));
    EXPECT_EQ(search.TATOEBA->examples_for_plain_form("食べる", 1).size(), 1u);
    EXPECT_EQ(search.TATOEBA->examples_for_reading("ありがとう", 30).size(), 1u);
    // This lookup takes the whole sentence, final mark included, instead of a word form.
    auto exact = search.TATOEBA->translated_examples_exactly("これは橋です。");
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(search.TATOEBA->tatoeba_translation_eng(exact[0]), Strings{"This is a bridge."});
    EXPECT_TRUE(search.TATOEBA->tatoeba_example(999).empty());
    EXPECT_TRUE(search.TATOEBA->examples_for_plain_form("猫", 30).empty());
}

TEST_F(TablesTest, SynonymsLeaveOutTheWordAndItsOwnSpellings) {
    DictSearch search(s_path);
    EXPECT_EQ(search.SYNONYMS->synonyms_by_word("曖昧"), (Strings{"不明確", "曖昧模糊"}));
    EXPECT_EQ(search.SYNONYMS->synonyms_by_word("橋"), Strings{"ブリッジ"});
    EXPECT_TRUE(search.SYNONYMS->synonyms_by_word("猫").empty());
}

TEST_F(TablesTest, MorphemesAnswerBySurfacePrefixAndCost) {
    DictSearch search(s_path);
    const auto& u = *search.UNIDICT;
    auto ids = u.lookup("食べ");
    // The surface 食べ has two entries. The checks below read the one listed first, so the order of
    // the ids matters too.
    ASSERT_EQ(ids.size(), 2u);
    auto first = u.get_entry(ids[0]);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->lemma, "食べる");
    EXPECT_EQ(first->conjForm, "連用形");
    EXPECT_EQ(first->cost, 5100);
    EXPECT_EQ(first->reading, "たべ");
    EXPECT_EQ(first->accent, "2"); // the accent of its only dictionary reading
    EXPECT_EQ(u.lookup_first("箸").accent, "1");
    // Id 0 marks "no entry": lookup_first returns a morpheme with that id for an unknown surface,
    // and get_entry gives no value for it.
    EXPECT_EQ(u.lookup_first("猫").id, 0u);
    EXPECT_FALSE(u.get_entry(0).has_value());

    // Prefixes come shortest first, and a surface appears once per entry: 日本 is listed twice
    // because it has two.
    auto prefixes = u.common_prefix_morphemes("日本人です");
    Strings surfaces;
    for (const auto& m : prefixes) surfaces.push_back(m.surface);
    EXPECT_EQ(surfaces, (Strings{"日", "日本", "日本", "日本人"}));
    // Here a surface is listed only once, so the four morphemes above shrink to three items, 日, 日本
    // and 日本人, and index 1 is 日本.
    auto costs = u.common_prefix_costs("日本人です");
    ASSERT_EQ(costs.size(), 3u);
    EXPECT_EQ(costs[1].surface, "日本");
    EXPECT_EQ(costs[1].cost, 3000);
    // Of the two entries for 日本, the one with the lowest cost wins, which decides the reading.
    auto cheapest = u.min_cost_morpheme("日本");
    ASSERT_TRUE(cheapest.has_value());
    EXPECT_EQ(cheapest->reading, "にっぽん");
    EXPECT_FALSE(u.min_cost_morpheme("").has_value());
    EXPECT_TRUE(u.common_prefix_morphemes("").empty());
}

TEST_F(TablesTest, AccentsAreFoundByWordAndReading) {
    DictSearch search(s_path);
    // 箸, 端 and 橋 are all read はし but have accents 1, 0 and 2, so the reading alone can't pick the
    // answer. 橋 is asked for in katakana to show that either kana script matches. An empty text
    // means no accent is known, which differs from "0", a real accent type.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"箸", "はし", "1"}, {"端", "はし", "0"}, {"橋", "ハシ", "2"}, {"日本", "にっぽん", "3"}, {"猫", "ねこ", ""}};
    for (const auto& [word, reading, accent] : cases) {
        SCOPED_TRACE(word);
        EXPECT_EQ(search.UNIDICT->accent_type_by_surface(word, reading), accent);
    }
}

// A word written in kana finds its accent whatever writing the data lists it under: its own
// kana (これ, テレビ: listed without a reading) or a kanji writing of its entry (ある as 有る).
TEST_F(TablesTest, AWordWrittenInKanaFindsItsAccent) {
    DictSearch search(s_path);
    // Each case gives the writings of one word, then its reading. For {端, 箸} both writings have an
    // accent for はし, and the answer is the "0" of 端, the first one, not the "1" of 箸.
    const std::vector<std::tuple<Strings, const char*, const char*>> cases = {
        {{"これ"}, "これ", "0"},
        {{"テレビ"}, "テレビ", "1"},
        {{"ある", "有る", "在る"}, "ある", "1"},
        {{"端", "箸"}, "はし", "0"},
        {{"ねこ"}, "ねこ", ""},
    };
    for (const auto& [writings, reading, accent] : cases) {
        SCOPED_TRACE(writings.front());
        EXPECT_EQ(search.UNIDICT->accent_type_of_word(writings, reading), accent);
    }
    EXPECT_EQ(search.UNIDICT->accent_type_by_surface("これ", "これ"), "0");
}

TEST_F(TablesTest, JlptLevelsReachTheWordEntries) {
    DictSearch search(s_path);
    // 食べる gets 5 and 箸 gets 4, while 0 means that the word has no level. Using at(0) makes an
    // empty id list throw and fail the test instead of reading past its end.
    EXPECT_EQ(search.JMDICT->jlpt_level_by_id(search.JMDICT->id_by_kanji("食べる").at(0)), 5);
    EXPECT_EQ(search.JMDICT->jlpt_level_by_id(search.JMDICT->id_by_kanji("箸").at(0)), 4);
    EXPECT_EQ(search.JMDICT->jlpt_level_by_id(search.JMDICT->id_by_kanji("橋").at(0)), 0);
    SQLite::Database db(s_path, SQLite::OPEN_READONLY);
    // One word can have more than one row in this table. The query sets no order, so only the
    // number of rows is checked.
    SQLite::Statement st(db, "SELECT level FROM JLPT WHERE word = '日本'");
    std::vector<int> levels;
    while (st.executeStep()) levels.push_back(st.getColumn(0).getInt());
    EXPECT_EQ(levels.size(), 2u);
}

// One damaged source: the label shown when the case fails, the import to run, and a piece of text
// that the error must contain.
struct BrokenSource {
    const char* name;
    std::function<void(SQLite::Database&)> import;
    const char* messagePart;
};

TEST(ImportErrors, DamagedSourcesFailTheirImportAndLeaveThePreviousRows) {
    // Uses a database of its own, because these imports would otherwise run against the file that
    // the other tests share.
    auto path = TestCorpus::buildAll((TestCorpus::tempDir("broken") / "corpus.db3").string());
    auto dir = TestCorpus::tempDir("broken-src");
    // Writes a source file and returns its path, so it can be used directly as an importer's
    // argument. The stream is a temporary that closes at the end of its statement, so the text is
    // on file before the importer opens it.
    auto write = [&](const std::string& name, const std::string& text) {
        auto p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    };
    // A plain tar cut where a member ends: every header is whole, only the closing zero blocks
    // are missing.
    auto tarWithoutEnd = [&] {
        // Tar files are made of 512-byte blocks and end with blocks of zeros. The loop drops the
        // last block as long as it holds nothing but zeros: with 10240 bytes whose last non-zero
        // block ends at 7168, six blocks go and 7168 bytes remain.
        std::string tar = Import::Archive::readDecompressed(TestCorpus::fixture("kvg_small.tar.xz"));
        while (tar.size() >= 512 && tar.find_first_not_of('\0', tar.size() - 512) == std::string::npos) tar.resize(tar.size() - 512);
        return write("kvg.tar", tar);
    };
    const std::vector<BrokenSource> cases = {
        {"kanjidic cut off", [&](SQLite::Database& db) { Import::importKanjidic(db, TestCorpus::fixture("kanjidic2_cut.xml.gz"), {}); }, "cut off"},
        {"kanjidic not xml", [&](SQLite::Database& db) { Import::importKanjidic(db, write("k.xml", "<kanjidic2><character>"), {}); }, "damaged"},
        {"kanjivg cut off", [&](SQLite::Database& db) { Import::importKanjiVg(db, TestCorpus::fixture("kvg_cut.tar.xz")); }, "cut off"},
        {"kanjivg plain tar cut at a member", [&](SQLite::Database& db) { Import::importKanjiVg(db, tarWithoutEnd()); }, "end-of-archive"},
        {"jlpt wrong name", [&](SQLite::Database& db) { Import::importJlpt(db, {write("levels.csv", "expression,reading\n")}); }, "n1.csv"},
        {"jlpt cut off", [&](SQLite::Database& db) { Import::importJlpt(db, {write("n3.csv", "expression,reading,meaning\n食")}); }, "cut off"},
        {"tatoeba not pairs", [&](SQLite::Database& db) { Import::importTatoeba(db, write("t.tsv", "hello\nworld\n"), ""); }, "no sentence"},
        {"synonyms cut off", [&](SQLite::Database& db) { Import::importSynonyms(db, write("s.json", "[{\"id\":\"1\",\"items\":[")); }, "cut off"},
        {"ipadic cut off", [&](SQLite::Database& db) { Import::importUniDic(db, {write("Noun.csv", "日本,0,0")}, ""); }, "cut off"},
        {"accents damaged", [&](SQLite::Database& db) { Import::importUniDic(db, {TestCorpus::fixture("ipadic/Noun.csv")}, write("accents.txt", "x\ny\n")); }, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed import is rolled back, so each case starts from the rows that buildAll left. If
        // an import wrongly succeeds, the error is empty, the expected text isn't found and the
        // case fails.
        std::string error = TestCorpus::importError(path, c.import);
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
    // Opened only after all the failures. Four strokes for 日 and two entries for 日本 are the values
    // of the first build, so a failed import that had emptied its table would show here.
    DictSearch search(path);
    ASSERT_NE(search.KANJIDICT, nullptr);
    EXPECT_EQ(search.KANJIDICT->stroke_number_by_id(U'日'), 4);
    ASSERT_NE(search.KANJI_SVG, nullptr);
    ASSERT_NE(search.UNIDICT, nullptr);
    EXPECT_EQ(search.UNIDICT->lookup("日本").size(), 2u);
    ASSERT_NE(search.SYNONYMS, nullptr);
    ASSERT_NE(search.TATOEBA, nullptr);
}

} // namespace
