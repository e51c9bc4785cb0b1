/*
 * Tests the search for example sentences that hold given characters and enough words at a JLPT
 * level. The first tests call the helpers directly: hand-made tokens go into the counting of known
 * words, and text goes into the building of the LIKE query. The later ones run the whole search
 * over a small in-memory database, where the query narrows the sentences, the fixture dictionary
 * splits them and the share of known words decides which are reported. Expected results therefore
 * rest on both the rows inserted here and the words the fixture dictionary holds.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "fixture_dictionary_helpers.h"
#include "velto_core/nihongo/sentence_finder.h"
#include "velto_core/search/dict_search.h"

namespace {

namespace Finder = Nihongo::SentenceFinder;

// An empty dictionaryForm falls back to the text itself, as for a word that is not inflected; only
// 食べた below needs the two to differ.
Tokenizer::Token word(const std::string& text, bool known, const std::string& dictionaryForm = {}) {
    Tokenizer::Token t;
    t.text = text;
    t.known = known;
    t.dictionaryForm = dictionaryForm.empty() ? text : dictionaryForm;
    return t;
}

struct ShareCase {
    const char* why;
    std::vector<Tokenizer::Token> words;
    Finder::JlptLevels levels;
    std::uint32_t floor;
    std::size_t known, total;
};

TEST(SentenceFinder, KnownShareCountsDictionaryWordsListedAtTheFloorOrEasier) {
    // A higher number is an easier level, so a floor of 4 accepts 5 and 4 and refuses 3 and 1. が
    // is left out of the list on purpose of the count: it is a dictionary word without a level,
    // which makes the first case 2 of 3.
    const Finder::JlptLevels levels = {{"猫", 5}, {"好き", 5}, {"食べる", 5}, {"学生", 4}, {"勉強", 3}, {"映画", 1}};
    const std::vector<ShareCase> cases = {
        {"two of three known", {word("猫", true), word("が", true), word("好き", true)}, levels, 4, 2, 3},
        {"words the dictionary does not know are no words", {word("猫", true), word("。", false), word("ミケ", false)}, levels, 5, 1, 1},
        {"a harder level than the floor is unknown", {word("学生", true), word("勉強", true), word("映画", true)}, levels, 4, 1, 3},
        {"floor 1 knows everything listed", {word("学生", true), word("勉強", true), word("映画", true)}, levels, 1, 3, 3},
        {"an inflected word counts by its dictionary form", {word("食べた", true, "食べる")}, levels, 5, 1, 1},
        {"no JLPT lists: nothing is known", {word("猫", true), word("好き", true)}, {}, 5, 0, 2},
        {"no dictionary words at all", {word("。", false)}, levels, 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const Finder::Share share = Finder::knownShare(c.words, c.levels, c.floor);
        EXPECT_EQ(share.known, c.known);
        EXPECT_EQ(share.words, c.total);
    }
    // Without glue this sentence would give 1 known of 4. With it は and です drop out of both
    // counts, 猫 (5) passes the floor of 4 and 勉強 (3) does not, which leaves 1 of 2.
    const Finder::GlueFn glue = [](const Tokenizer::Token& w) { return w.text == "は" || w.text == "です"; };
    const Finder::Share withGlue = Finder::knownShare({word("猫", true), word("は", true), word("勉強", true), word("です", true)}, levels, 4, glue);
    EXPECT_EQ(withGlue.known, 1u) << "glue counts neither as known nor as unknown";
    EXPECT_EQ(withGlue.words, 2u);
    EXPECT_FLOAT_EQ((Finder::Share{2, 3}).ratio(), 2.f / 3.f);
    // A sentence without words must give 0, not the NaN of dividing zero by zero, which would
    // compare false with every threshold.
    EXPECT_FLOAT_EQ((Finder::Share{0, 0}).ratio(), 0.f);
}

TEST(SentenceFinder, NeedlesPatternsAndQuery) {
    // Needles are whole characters, not bytes, in text order and with repeats kept.
    EXPECT_EQ(Finder::needles("猫が猫"), (std::vector<std::string>{"猫", "が", "猫"}));
    EXPECT_TRUE(Finder::needles("").empty());
    // The backslash is the ESCAPE character of the query, so it must be doubled as well as % and
    // _. Unescaped, the C++ literals read 100%_a\b and 100\%\_a\\b.
    EXPECT_EQ(Finder::likeLiteral("100%_a\\b"), "100\\%\\_a\\\\b");
    // Without characters there is no WHERE clause, so every sentence is read; otherwise there is
    // one condition and one placeholder per character.
    EXPECT_EQ(Finder::query(0), "SELECT ID, example FROM TatoebaJPNExamples");
    EXPECT_EQ(Finder::query(2), "SELECT ID, example FROM TatoebaJPNExamples WHERE example LIKE '%' || ? || '%' ESCAPE '\\'"
                                " AND example LIKE '%' || ? || '%' ESCAPE '\\'");
}

// Sentences and JLPT lists in a database of their own; the fixture dictionary splits them.
class SentenceTables : public ::testing::Test {
protected:
    // The in-memory database lives and dies with this connection, so each test starts from the
    // same rows and the search has to run on m_db itself.
    SentenceTables() : m_db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
        m_db.exec("CREATE TABLE TatoebaJPNExamples(ID INTEGER PRIMARY KEY, example TEXT NOT NULL);"
                  "CREATE TABLE JLPT(word TEXT NOT NULL, reading TEXT NOT NULL, level INTEGER NOT NULL);");
        // IDs follow this order, and the expected lists below rely on it. Two sentences hold % and
        // _, which LIKE would treat as wildcards if they were not escaped.
        const char* sentences[] = {"私は猫が好きです。", "猫の本がある。", "映画を見る。", "100%の猫", "猫_です", "学生と猫の勉強。"};
        SQLite::Statement s(m_db, "INSERT INTO TatoebaJPNExamples(example) VALUES(?)");
        for (const char* text : sentences) {
            s.bind(1, text);
            s.exec();
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            s.reset();
        }
        // 猫 is listed twice: its last row (level 5) holds.
        m_db.exec("INSERT INTO JLPT VALUES('猫','ねこ',2),('私','わたし',5),('は','は',5),('猫','ねこ',5),('が','が',5),"
                  "('好き','すき',5),('です','です',5),('本','ほん',5),('の','の',5),('ある','ある',5),('学生','がくせい',4),"
                  "('勉強','べんきょう',3),('する','する',5);");
    }

    // A negative ratio means that no share was worked out, and the sentence is kept bare.
    // Otherwise the rounded percentage goes in front, so one string compares both: 2 of 3 gives
    // 66.7, plus 0.5 and cut to 67.
    std::vector<std::string> found(const Finder::Criteria& criteria, Finder::Tally* tally = nullptr) {
        const Finder::JlptLevels levels = Finder::readJlptLevels(m_db);
        std::vector<std::string> out;
        const Finder::Tally t = Finder::find(m_db, levels, FixtureDictionary::search(), criteria, [&](const std::string& s, float ratio) {
            out.push_back(ratio < 0 ? s : std::to_string(static_cast<int>(ratio * 100.f + 0.5f)) + " " + s);
        });
        if (tally) *tally = t;
        return out;
    }

    SQLite::Database m_db;
};

// Were the first row (level 2) to hold instead, 猫 would be unknown at N5 and the share cases below
// would change.
TEST_F(SentenceTables, TheLastRowOfAWordGivesItsLevel) {
    EXPECT_EQ(Finder::readJlptLevels(m_db).at("猫"), 5u);
}

// The criteria are given in the order characters, JLPT floor, smallest share, limit. `scanned`
// counts the sentences examined after the character filter, including those then refused for their
// share.
struct FindCase {
    const char* why;
    Finder::Criteria criteria;
    std::vector<std::string> expected;
    std::uint64_t scanned;
};

// For 学生と猫の勉強。 at N4, 学生 (4) and 猫 (5) are known and 勉強 (3) is not: 2 of 3 passes 0.6 and fails
// 0.7. 映画を見る。 has no listed word, so its share of 0 fails even 0.1.
TEST_F(SentenceTables, SentencesHoldEveryCharacterAndEnoughKnownWords) {
    const std::vector<FindCase> cases = {
        {"every character", {"猫好", 0, 0, 20}, {"私は猫が好きです。"}, 1},
        {"a character given twice", {"猫猫好", 0, 0, 20}, {"私は猫が好きです。"}, 1},
        {"percent matches itself only", {"%", 0, 0, 20}, {"100%の猫"}, 1},
        {"underscore matches itself only", {"_", 0, 0, 20}, {"猫_です"}, 1},
        {"the floor alone changes nothing", {"猫", 4, 0, 20}, {"私は猫が好きです。", "猫の本がある。", "100%の猫", "猫_です", "学生と猫の勉強。"}, 5},
        // Particles and です are glue: 私は猫が好きです。 has three words, all at N5.
        {"all words known at N5", {"猫", 5, 1.0f, 20}, {"100 私は猫が好きです。", "100 猫の本がある。", "100 100%の猫", "100 猫_です"}, 5},
        {"two of three known at N4", {"学", 4, 0.6f, 20}, {"67 学生と猫の勉強。"}, 1},
        {"too few known at N4", {"学", 4, 0.7f, 20}, {}, 1},
        {"an unknown sentence is skipped", {"映", 5, 0.1f, 20}, {}, 1},
        {"a ratio above one matches nothing", {"猫", 5, 1.5f, 20}, {}, 5},
        {"the limit stops the scan", {"猫", 0, 0, 2}, {"私は猫が好きです。", "猫の本がある。"}, 2},
        {"no limit left: nothing is examined", {"", 0, 0, 0}, {}, 0},
        {"no characters: every sentence", {"", 0, 0, 20}, {"私は猫が好きです。", "猫の本がある。", "映画を見る。", "100%の猫", "猫_です", "学生と猫の勉強。"}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Finder::Tally tally;
        EXPECT_EQ(found(c.criteria, &tally), c.expected);
        EXPECT_EQ(tally.scanned, c.scanned);
        EXPECT_EQ(tally.matched, c.expected.size());
    }
}

} // namespace
