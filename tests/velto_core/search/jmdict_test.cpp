/*
 * Covers the word dictionary from EDICT text to answers: parsing lines into entries, importing
 * them into a corpus database, and looking them up by writing, reading, gloss or id. Tests on the
 * fixture share one database built once for the suite, while those that alter or break something
 * use a copy or a build of their own. Parser tests need no database at all. DictSearch leaves its
 * table pointers null when a file cannot be used, so several tests check JMDICT before going on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "velto_core/importers/edict_importer.h"
#include "velto_core/learner_notices.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/search/search_helpers.h"

namespace {

using Search::DictSearch;

class JmdictTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, when no fixture object exists yet, which is
    // why the path is static. Tests must not change this database, since later ones rely on the
    // same contents.
    static void SetUpTestSuite() {
        s_path = (TestCorpus::tempDir("jmdict") / "corpus.db3").string();
        TestCorpus::buildWords(s_path);
    }
    static std::string s_path;
};
std::string JmdictTest::s_path;

// One lookup with the full answer expected for it. The lists are compared in order, so a change in
// the ranking of writings or readings fails here too.
struct WordCase {
    const char* form;
    // True looks the form up as a writing, false as a reading; 日本 and にほん reach the same entry by
    // the two routes.
    bool byKanji;
    std::vector<std::string> kanji;
    std::vector<std::string> readings;
    std::string firstGloss;
    std::vector<std::string> pos;
};

TEST_F(JmdictTest, WordsAnswerWithTheirWritingsReadingsGlossesAndPartsOfSpeech) {
    DictSearch search(s_path);
    ASSERT_NE(search.JMDICT, nullptr);
    const std::vector<WordCase> cases = {
        {"日本", true, {"日本"}, {"にっぽん", "にほん"}, "Japan", {"n"}},
        {"にほん", false, {"日本"}, {"にっぽん", "にほん"}, "Japan", {"n"}},
        {"食べる", true, {"食べる"}, {"たべる"}, "to eat", {"v1", "vt"}},
        // The writings stand commonest first (here by the analyser's costs), not in the file's order.
        {"ありがとう", false, {"有難う", "有り難う"}, {"ありがとう"}, "thank you", {"int"}},
        {"有難う", true, {"有難う", "有り難う"}, {"ありがとう"}, "thank you", {"int"}},
        {"アンダー", false, {}, {"アンダー"}, "under", {"n"}},
        {"ゆく", false, {"行く"}, {"いく", "ゆく"}, "to go", {"v5k-s", "vi"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        auto ids = c.byKanji ? search.JMDICT->id_by_kanji(c.form) : search.JMDICT->id_by_reading(c.form);
        // Each form must belong to exactly one entry, and stopping here keeps ids[0] valid.
        ASSERT_EQ(ids.size(), 1u);
        // A word with no kanji, such as アンダー, has an empty list of writings and its kana among the
        // readings.
        EXPECT_EQ(search.JMDICT->kanji_by_id(ids[0]), c.kanji);
        EXPECT_EQ(search.JMDICT->reading_by_id(ids[0]), c.readings);
        auto glosses = search.JMDICT->gloss_by_id(ids[0]);
        ASSERT_FALSE(glosses.empty());
        EXPECT_EQ(glosses.front(), c.firstGloss);
        EXPECT_EQ(search.JMDICT->pos_by_id(ids[0]), c.pos);
    }
}

TEST_F(JmdictTest, IdsStayTheSameAcrossImportsOfTheSameLines) {
    // The ids are part of what other stores keep (notes, card caches), so they are pinned here;
    // they come from each entry's headword.
    DictSearch search(s_path);
    // Comparing two builds is not enough: after a change in how ids are derived both would still
    // agree with each other, while ids already stored by the learner would point nowhere. Only
    // fixed numbers reveal that.
    const std::vector<std::pair<const char*, std::uint32_t>> pinned = {
        {"日本", 435622541u}, {"食べる", 400165346u}, {"箸", 402924137u}, {"大きい", 1716972010u}};
    auto second = (TestCorpus::tempDir("jmdict-again") / "corpus.db3").string();
    TestCorpus::buildWords(second);
    DictSearch again(second);
    for (const auto& [form, id] : pinned) {
        SCOPED_TRACE(form);
        auto a = search.JMDICT->id_by_kanji(form);
        auto b = again.JMDICT->id_by_kanji(form);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a, b);
        EXPECT_NE(a[0], 0u);
        EXPECT_EQ(a[0], id);
    }
}

TEST_F(JmdictTest, GlossesHaveTheirTagsRemovedAndKeepTheirOwnParentheses) {
    DictSearch search(s_path);
    auto id = search.JMDICT->id_by_kanji("食べる").at(0);
    // The brackets in "to live on (e.g. a salary)" belong to the meaning, so tags have to be told
    // from text and not every bracket may be cut.
    EXPECT_EQ(search.JMDICT->gloss_by_id(id),
              (std::vector<std::string>{"to eat", "to live on (e.g. a salary)", "to live off", "to subsist on"}));
}

TEST_F(JmdictTest, NotesCarryJmdictWordingAndUsuallyKanaMark) {
    DictSearch search(s_path);
    // Taking the id with at(0) throws if the lookup finds nothing, which fails the test cleanly
    // instead of reading past an empty list.
    auto id = search.JMDICT->id_by_reading("ありがとう").at(0);
    auto info = search.JMDICT->relevantInfo_by_id(id);
    EXPECT_NE(std::find(info.begin(), info.end(), "word usually written using kana alone"), info.end());
    auto plain = search.JMDICT->id_by_kanji("橋").at(0);
    EXPECT_TRUE(search.JMDICT->relevantInfo_by_id(plain).empty());
}

// The kana mark holds for the word when any sense carries it; the first sense's own mark is
// noted apart, for it decides how the word is headed.
TEST(EdictNotes, TheFirstSenseUsuallyWrittenInKanaIsNotedApart) {
    const auto entries = Import::parseEdict("此れ [これ] /(pn) (1) (uk) this/(pn) (2) (uk) this person/\n"
                                            "見る [みる] /(v1,vt) (1) to see/(aux-v,v1) (2) (uk) to try/\n"
                                            "橋 [はし] /(n) bridge/\n",
                                            "notes");
    ASSERT_EQ(entries.size(), 3u);
    const auto has = [](const Import::EdictEntry& e, const std::string& note) {
        return std::find(e.info.begin(), e.info.end(), note) != e.info.end();
    };
    const std::string kana = "word usually written using kana alone";
    EXPECT_TRUE(has(entries[0], kana));
    EXPECT_TRUE(has(entries[0], Import::kFirstSenseUsuallyKana));
    // 見る carries (uk) on its second sense only, so it gets the note for the word but not the one
    // for the first sense; 此れ has it on both senses and gets the two notes.
    EXPECT_TRUE(has(entries[1], kana));
    EXPECT_FALSE(has(entries[1], Import::kFirstSenseUsuallyKana));
    EXPECT_TRUE(entries[2].info.empty());
}

// The glosses keep the senses EDICT numbers, each with its own part of speech: と is "if" as a
// conjunction and a particle, "used for quoting" as a particle only. A sense that names none
// has the one before it; an entry without numbers is one sense.
TEST(EdictSenses, GlossesAreGroupedInTheirNumberedSensesWithTheirOwnPartsOfSpeech) {
    const auto entries = Import::parseEdict(
        "と /(prt,conj) (1) if/when/(prt,conj) (2) and/(prt) (3) with/(prt) (4) used for quoting (thoughts, speech, "
        "etc.)/(n) (5) (shogi) (abbr) promoted pawn/(6) (kyu:) indicates a question/(P)/\n"
        "橋 [はし] /(n) bridge/(P)/\n",
        "senses");
    ASSERT_EQ(entries.size(), 2u);
    const auto& to = entries[0];
    ASSERT_EQ(to.senses.size(), 6u);
    // Each number is an index into the flat gloss list. Sense 1 holds "if" and "when" (0 and 1),
    // so sense 2 starts at 2, and from there each sense has a single gloss up to index 6.
    const std::vector<std::size_t> firsts = {0, 2, 3, 4, 5, 6};
    // In sense 5, (shogi) and (abbr) are not parts of speech and leave only n. Sense 6 names none
    // and takes over that n.
    const std::vector<std::vector<std::string>> pos = {{"prt", "conj"}, {"prt", "conj"}, {"prt"}, {"prt"}, {"n"}, {"n"}};
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        EXPECT_EQ(to.senses[i].firstGloss, firsts[i]) << i;
        EXPECT_EQ(to.senses[i].pos, pos[i]) << i;
    }
    // A bracket with commas inside a gloss must not be read as a list of tags, nor split the
    // gloss.
    EXPECT_EQ(to.glosses.at(4), "used for quoting (thoughts, speech, etc.)");
    ASSERT_EQ(entries[1].senses.size(), 1u);
    EXPECT_EQ(entries[1].senses[0].firstGloss, 0u);
    EXPECT_EQ(entries[1].senses[0].pos, (std::vector<std::string>{"n"}));
}

TEST_F(JmdictTest, AnEntryAnswersWithItsGlossesInTheirSenses) {
    DictSearch search(s_path);
    // Without stored senses the answer would fall back to a single sense holding all the glosses,
    // and the size check below would fail for a less obvious reason.
    ASSERT_TRUE(search.JMDICT->senses_stored());
    const auto eat = search.JMDICT->senses_by_id(search.JMDICT->id_by_kanji("食べる").at(0));
    ASSERT_EQ(eat.size(), 2u);
    EXPECT_EQ(eat[0].glosses, (std::vector<std::string>{"to eat"}));
    // The four glosses of 食べる split into one and three: those without a number of their own stay
    // with the sense before them.
    EXPECT_EQ(eat[1].glosses, (std::vector<std::string>{"to live on (e.g. a salary)", "to live off", "to subsist on"}));
    EXPECT_EQ(eat[1].pos, (std::vector<std::string>{"v1", "vt"}));
    const auto bridge = search.JMDICT->senses_by_id(search.JMDICT->id_by_kanji("橋").at(0));
    ASSERT_EQ(bridge.size(), 1u);
    // With a single sense, the grouped glosses and the flat list have to be the same.
    EXPECT_EQ(bridge[0].glosses, search.JMDICT->gloss_by_id(search.JMDICT->id_by_kanji("橋").at(0)));
}

// A word dictionary imported before senses were kept still answers, its glosses as one sense;
// the learner hears once that importing it again brings its senses and first-sense notes back,
// and the update imports it again although its source is unchanged.
TEST_F(JmdictTest, AWordDictionaryImportedBeforeSensesWereKeptIsRecognised) {
    // The table is dropped from a copy, because the other tests still need the shared database
    // whole.
    const std::string old = (TestCorpus::tempDir("jmdict-old") / "corpus.db3").string();
    std::filesystem::copy_file(s_path, old, std::filesystem::copy_options::overwrite_existing);
    {
        // The enclosing block closes this writable handle before DictSearch opens the same file.
        SQLite::Database db(old, SQLite::OPEN_READWRITE);
        EXPECT_FALSE(Search::Schema::importOutdated(db, Search::Schema::kJmdict));
        // Removing this table is what makes the copy look like an older import. Only the word
        // dictionary then counts as outdated; the kanji dictionary does not.
        db.exec("DROP TABLE JmSense");
        EXPECT_TRUE(Search::Schema::importOutdated(db, Search::Schema::kJmdict));
        EXPECT_FALSE(Search::Schema::importOutdated(db, Search::Schema::kKanjidic));
    }
    LearnerNotices::take();
    // The database is opened twice so that a repeated notice would show: the fallback has to work
    // both times, but only one notice may be queued.
    for (int run = 0; run < 2; ++run) {
        DictSearch search(old);
        ASSERT_NE(search.JMDICT, nullptr);
        EXPECT_FALSE(search.JMDICT->senses_stored());
        const auto id = search.JMDICT->id_by_kanji("食べる").at(0);
        const auto senses = search.JMDICT->senses_by_id(id);
        ASSERT_EQ(senses.size(), 1u);
        EXPECT_EQ(senses[0].glosses, search.JMDICT->gloss_by_id(id));
        EXPECT_EQ(senses[0].pos, search.JMDICT->pos_by_id(id));
    }
    const auto notices = LearnerNotices::take();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, "words_imported_by_older_version");
    EXPECT_NE(notices[0].detail.find(old), std::string::npos);
    // The queue has just been emptied, so anything found now would come from opening the
    // up-to-date database, which must stay silent.
    DictSearch current(s_path);
    EXPECT_TRUE(LearnerNotices::take().empty());
}

TEST_F(JmdictTest, HomophonesListEveryEntryOfTheReading) {
    DictSearch search(s_path);
    auto ids = search.JMDICT->homophones_by_reading("はし");
    ASSERT_EQ(ids.size(), 3u);
    std::vector<std::string> writings;
    for (auto id : ids) writings.push_back(search.JMDICT->kanji_by_id(id).at(0));
    // The order of homophones is not checked here, so the writings are sorted first. Strings
    // compare by bytes, which for UTF-8 is code point order: 橋 (6A4B), 端 (7AEF), 箸 (7BB8).
    std::sort(writings.begin(), writings.end());
    EXPECT_EQ(writings, (std::vector<std::string>{"橋", "端", "箸"}));
}

TEST_F(JmdictTest, SearchOnlyWritingsRankBelowTheEverydayWord) {
    DictSearch search(s_path);
    auto ids = search.JMDICT->id_by_reading("にっぽんじん");
    ASSERT_EQ(ids.size(), 2u);
    std::uint32_t everyday = search.JMDICT->id_by_kanji("日本人").at(0);
    std::uint32_t searchOnly = search.JMDICT->id_by_kanji("ニッポン人").at(0);
    EXPECT_EQ(ids.front(), everyday);
    // Both entries are scored for the same reading, so the difference comes from the entries
    // themselves. The comparison is strict: a tie would leave their order undecided.
    EXPECT_GT(search.JMDICT->priority_score_by_id(everyday, "にっぽんじん"),
              search.JMDICT->priority_score_by_id(searchOnly, "にっぽんじん"));
    // The writing itself fits better than one of its readings.
    std::uint32_t nihon = search.JMDICT->id_by_kanji("日本").at(0);
    EXPECT_GT(search.JMDICT->priority_score_by_id(nihon, "日本"), search.JMDICT->priority_score_by_id(nihon, "にほん"));
}

TEST_F(JmdictTest, AntonymsComeFromTheJsonSourceMatchedByWriting) {
    DictSearch search(s_path);
    auto big = search.JMDICT->antonyms_by_id(search.JMDICT->id_by_kanji("大きい").at(0));
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0].text, "小さい");
    // アンダー has no kanji, so it is reached by its reading, and its antonym is a kana word as well.
    auto under = search.JMDICT->antonyms_by_id(search.JMDICT->id_by_reading("アンダー").at(0));
    ASSERT_EQ(under.size(), 1u);
    EXPECT_EQ(under[0].text, "オーバー");
    EXPECT_TRUE(search.JMDICT->antonyms_by_id(search.JMDICT->id_by_kanji("橋").at(0)).empty());
}

TEST_F(JmdictTest, GlossSearchFindsEntriesHoldingEveryWordExactFirst) {
    DictSearch search(s_path);
    auto eat = search.JMDICT->id_by_glossary("eat");
    ASSERT_EQ(eat.size(), 1u);
    EXPECT_EQ(search.JMDICT->kanji_by_id(eat[0]).at(0), "食べる");
    EXPECT_EQ(search.JMDICT->id_by_glossary("Japanese person").size(), 2u);
    EXPECT_TRUE(search.JMDICT->id_by_glossary("the").empty());
    EXPECT_TRUE(search.JMDICT->id_by_glossary("spaceship").empty());
}

// Unknown input is not an error: texts and ids without a match give empty lists and a score of 0,
// so callers need no exception handling but must check before taking a first element.
TEST_F(JmdictTest, UnknownTextsAndIdsGiveEmptyAnswers) {
    DictSearch search(s_path);
    EXPECT_TRUE(search.JMDICT->id_by_kanji("存在しない").empty());
    EXPECT_TRUE(search.JMDICT->id_by_reading("").empty());
    EXPECT_TRUE(search.JMDICT->gloss_by_id(1).empty());
    EXPECT_TRUE(search.JMDICT->pos_by_id(1).empty());
    EXPECT_EQ(search.JMDICT->priority_score_by_id(1, "x"), 0u);
}

// The constructor does not throw for an absent or foreign file; it leaves the pointers null, and
// callers must test them before use. Only preload turns the condition into an exception.
TEST(DictSearchOpen, MissingOrForeignDatabaseLeavesEveryTableNull) {
    auto dir = TestCorpus::tempDir("nodb");
    auto foreign = (dir / "foreign.db3").string();
    { std::ofstream(foreign) << "not a database at all"; }
    for (const auto& path : {(dir / "absent.db3").string(), foreign}) {
        DictSearch search(path);
        EXPECT_EQ(search.JMDICT, nullptr);
        EXPECT_EQ(search.KANJIDICT, nullptr);
        EXPECT_EQ(search.KANJI_SVG, nullptr);
        EXPECT_EQ(search.TATOEBA, nullptr);
        EXPECT_EQ(search.SYNONYMS, nullptr);
        EXPECT_EQ(search.UNIDICT, nullptr);
        EXPECT_THROW(search.preload(), std::runtime_error);
    }
}

struct BadEdict {
    const char* name;
    // Written to bad.utf8 before the import, except in the cut-off case, which reads a fixture
    // file and leaves this empty.
    std::string content;
    const char* messagePart;
};

TEST(EdictImport, BrokenSourcesFailWithAClearMessageAndKeepThePreviousWords) {
    auto dir = TestCorpus::tempDir("badedict");
    auto path = (dir / "corpus.db3").string();
    // Good words go in first, so that there is something for the failed imports to preserve.
    TestCorpus::buildWords(path);
    std::string garbage;
    // Fifty unreadable lines stand against one valid entry: a single good line must not be enough
    // for the source to be accepted.
    for (int i = 0; i < 50; ++i) garbage += "this is not a dictionary line\n";
    garbage += "橋 [はし] /(n) bridge/(P)/\n";
    const std::vector<BadEdict> cases = {
        {"cut off mid-line", "", "cut off"},
        {"empty", "", "empty"},
        {"not edict", garbage, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = c.name == std::string("cut off mid-line") ? TestCorpus::fixture("edict_truncated.utf8")
                                                                        : (dir / "bad.utf8").string();
        // The cases share one file name, and opening it for output empties it, so nothing is left
        // from the case before. The temporary stream closes at the end of the statement, which
        // puts the text on disk before the import reads it.
        if (source != TestCorpus::fixture("edict_truncated.utf8")) std::ofstream(source, std::ios::binary) << c.content;
        std::string error = TestCorpus::importError(path, [&](SQLite::Database& db) { Import::importEdict(db, source, ""); });
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
    // All three failures hit the same database in turn. Finding 日本 exactly once shows that its
    // entry was neither lost nor duplicated.
    DictSearch search(path);
    ASSERT_NE(search.JMDICT, nullptr);
    EXPECT_EQ(search.JMDICT->id_by_kanji("日本").size(), 1u);
}

} // namespace
