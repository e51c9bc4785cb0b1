#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "search_helpers.h"
#include "support/shared_build.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/search/entry_search.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRealWords = "/usr/share/edict/edict.utf8";

// The real word dictionary with its JLPT lists, built once for the suite run.
std::string realWords() {
    static const std::string path = TestSupport::sharedBuild("entry-search", "corpus.db3", [](const std::string& db) {
        const std::string jlpt = std::string(VELTO_SHARED_DATA_DIR) + "/jlpt/";
        SQLite::Database corpus(db, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Transaction tx(corpus);
        Search::Schema::ensureMeta(corpus);
        Import::importEdict(corpus, kRealWords, "");
        Import::importJlpt(corpus, {jlpt + "n5.csv", jlpt + "n4.csv", jlpt + "n3.csv", jlpt + "n2.csv", jlpt + "n1.csv"});
        tx.commit();
    });
    return path;
}

std::string firstWriting(const Search::DictSearch& search, const std::string& query) {
    const auto ids = Search::findEntries(search, query, 64);
    if (ids.empty()) return "(none)";
    const auto writings = search.JMDICT->kanji_by_id(ids.front());
    return writings.empty() ? search.JMDICT->reading_by_id(ids.front()).front() : writings.front();
}

TEST(EntrySearch, EnglishRomajiKanaAndKanjiQueriesFindTheEverydayWordFirst) {
    if (!fs::exists(kRealWords)) GTEST_SKIP() << "the real word dictionary (edict) is not installed";
    Search::DictSearch search(realWords());
    ASSERT_TRUE(search.JMDICT);
    const std::pair<const char*, const char*> cases[] = {
        {"to eat", "食べる"}, {"eat", "食べる"},   {"To Eat", "食べる"}, {"to read", "読む"},
        {"yomu", "読む"},     {"taberu", "食べる"}, {"よむ", "読む"},    {"ねこ", "猫"},
        {"読む", "読む"},     {"cat", "猫"},        {"nomu", "飲む"},
        // The word whose first gloss the query is ("water (esp. cool or cold)") before those
        // that share the gloss (水分); a particle before the nouns read the same (歯, 葉; 空).
        {"water", "水"},      {"tooth", "歯"},      {"は", "は"},        {"から", "から"},
    };
    for (const auto& [query, expected] : cases) EXPECT_EQ(firstWriting(search, query), expected) << query;
    // Romaji also finds the other writings read the same way, after the common one.
    const auto yomu = Search::findEntries(search, "yomu", 64);
    const auto poem = search.JMDICT->id_by_kanji("詠む");
    ASSERT_FALSE(poem.empty());
    EXPECT_NE(std::find(yomu.begin(), yomu.end(), poem.front()), yomu.end());
    // Each entry once, no more than asked for.
    const auto eat = Search::findEntries(search, "eat", 5);
    EXPECT_EQ(eat.size(), 5u);
    EXPECT_TRUE(Search::findEntries(search, "", 5).empty());
}

} // namespace
