// The dictionary screen's search: Japanese (kanji or kana) and English queries, blanks trimmed,
// every entry once, the best matches kept when more than fit the list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "velto_app/screens/dictionary_search.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;
using DictionaryScreen::searchWith;

// The databases are built once, before the first test of the suite, and shared by all its tests,
// so a test must not change them.
class DictionarySearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the final name into the buffer it is given, so the template has to be a
        // writable string.
        std::string pattern = TestSupport::tempTemplate("velto_dictionary_XXXXXX");
        s_dir = ::mkdtemp(pattern.data());
        const std::string fixtures = std::string(VELTO_FIXTURES_DIR) + "/dict/";
        s_small = build("small.db3", fixtures + "edict_small.utf8");
        // Many entries that mention eating, all with smaller ids than the one whose gloss is
        // exactly it: a first dictionary tells which fillers those are.
        const auto writeEdict = [](const fs::path& file, const std::vector<int>& fillers) {
            // The stream closes when the lambda returns, so the file is complete before build
            // imports it.
            std::ofstream out(file);
            out << "\xE3\x80\x80\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F /EDICT/\n";
            // The number makes each filler a word of its own, which the probe below can look up
            // again by its writing. Its gloss contains "eat" among other words, while the verb's
            // is just "to eat".
            for (int i : fillers)
                out << "\xE9\xA3\x9F" << i << " [\xE3\x81\x97\xE3\x82\x87\xE3\x81\x8F" << i << "] /(n) something to eat, number " << i << "/\n";
            out << "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B [\xE3\x81\x9F\xE3\x81\xB9\xE3\x82\x8B] /(v1,vt) to eat/\n";
        };
        std::vector<int> candidates;
        for (int i = 0; i < 2000; ++i) candidates.push_back(i);
        const fs::path probe = s_dir / "probe.utf8";
        writeEdict(probe, candidates);
        std::vector<int> smaller;
        {
            auto search = build("probe.db3", probe.string());
            // Ids are read back from a real import because file order does not tell them: the verb
            // is written last, yet some candidates may get larger ids. Up to 100 fillers below the
            // verb's id are kept. The second database relies on that order holding there too,
            // which the max_element check in the list test confirms.
            const std::uint32_t taberu = search->JMDICT->id_by_kanji("\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B").front();
            for (int i : candidates)
                if (smaller.size() < 100 && search->JMDICT->id_by_kanji("\xE9\xA3\x9F" + std::to_string(i)).front() < taberu)
                    smaller.push_back(i);
        }
        const fs::path many = s_dir / "many.utf8";
        writeEdict(many, smaller);
        s_many = build("many.db3", many.string());
    }
    static void TearDownTestSuite() {
        // Both searches are released before their directory is deleted. The error_code overload
        // keeps a failed removal from throwing out of the teardown.
        s_small.reset();
        s_many.reset();
        std::error_code ec;
        fs::remove_all(s_dir, ec);
    }

    // Needs s_dir to be set, as the name is resolved against it. The caller owns the returned
    // search.
    static std::unique_ptr<Search::DictSearch> build(const char* name, const std::string& edict) {
        const std::string path = (s_dir / name).string();
        {
            // The inner block closes the writing connection before DictSearch opens the same path.
            // An import that throws skips the commit, and the transaction's destructor then rolls
            // everything back.
            SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            SQLite::Transaction tx(db);
            Search::Schema::ensureMeta(db);
            Import::importEdict(db, edict, std::string(VELTO_FIXTURES_DIR) + "/dict/jmdict_antonyms_small.json");
            tx.commit();
        }
        return std::make_unique<Search::DictSearch>(path);
    }

    // Compares whole writings, so a filler that merely starts with the same character does not
    // count as the verb.
    static bool holds(const WordInfo& entry, const std::string& writing) {
        return std::find(entry.writings.begin(), entry.writings.end(), writing) != entry.writings.end();
    }

    static inline fs::path s_dir;
    static inline std::unique_ptr<Search::DictSearch> s_small;
    static inline std::unique_ptr<Search::DictSearch> s_many;
};

TEST_F(DictionarySearch, KanjiKanaAndEnglishFindTheWordFirst) {
    // The padded and mixed-case rows must lead to the same first entry as the plain ones, so both
    // blanks and letter case are covered here.
    const char* queries[] = {"\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B", "  \xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B\r\n",
                             "\xE3\x81\x9F\xE3\x81\xB9\xE3\x82\x8B", "to eat", "\tTo Eat "};
    for (const char* query : queries) {
        DictionarySearchState state;
        searchWith(state, s_small.get(), query);
        ASSERT_FALSE(state.results.empty()) << query;
        EXPECT_EQ(state.status, "dictionary.status.results") << query;
        EXPECT_EQ(state.selected, 0) << query;
        EXPECT_EQ(state.resultCount, state.results.size()) << query;
        const WordInfo& first = state.results.front();
        EXPECT_TRUE(holds(first, "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B")) << query;
        EXPECT_NE(std::find(first.readings.begin(), first.readings.end(), "\xE3\x81\x9F\xE3\x81\xB9\xE3\x82\x8B"),
                  first.readings.end());
        EXPECT_NE(std::find(first.meanings.begin(), first.meanings.end(), "to eat"), first.meanings.end());
        EXPECT_TRUE(first.examples.empty());
        std::set<std::uint32_t> ids;
        // insert gives false for an id already in the set, so an entry listed a second time fails
        // with its id.
        for (const auto& entry : state.results) EXPECT_TRUE(ids.insert(entry.id).second) << query << " lists " << entry.id << " twice";
    }
}

TEST_F(DictionarySearch, MoreMatchesThanFitKeepTheBestAndCountTheListed) {
    DictionarySearchState state;
    searchWith(state, s_many.get(), "eat");
    ASSERT_EQ(state.results.size(), DictionarySearchState::kMaxResults);
    EXPECT_EQ(state.resultCount, DictionarySearchState::kMaxResults);
    // The exact gloss leads the list, although its id is the largest of all, so a list of the
    // smallest ids would leave it out.
    ASSERT_TRUE(holds(state.results.front(), "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B"));
    auto all = s_many->JMDICT->id_by_glossary("eat");
    // The 100 fillers plus the verb. Fewer would mean the probe found too few fillers with smaller
    // ids; the cut itself is only exercised while kMaxResults is below 101.
    ASSERT_EQ(all.size(), 101u);
    EXPECT_EQ(state.results.front().id, *std::max_element(all.begin(), all.end()));
}

TEST_F(DictionarySearch, BlankMissingAndUnknownQueries) {
    struct Case {
        const char* name;
        Search::DictSearch* search;
        const char* query;
        const char* status;
        const char* lastQuery;
    };
    // Constructing a search on a path that does not exist must not throw. The pointer is not null,
    // so this row reaches "unavailable" by another way than the nullptr row.
    Search::DictSearch noDictionary("/nonexistent/corpus.db3");
    const Case cases[] = {
        {"blank", s_small.get(), " \t\r\n", "dictionary.status.empty", ""},
        {"ideographic space stays", s_small.get(), "\xE3\x80\x80", "dictionary.status.no_results", "\xE3\x80\x80"},
        {"no search yet", nullptr, "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B", "dictionary.status.unavailable", ""},
        {"no dictionary", &noDictionary, "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B", "dictionary.status.unavailable", ""},
        {"unknown word", s_small.get(), "  zzyzx ", "dictionary.status.no_results", "zzyzx"},
    };
    for (const auto& c : cases) {
        DictionarySearchState state;
        searchWith(state, s_small.get(), "to eat");   // results of an earlier search go
        ASSERT_FALSE(state.results.empty());
        searchWith(state, c.search, c.query);
        EXPECT_EQ(state.status, c.status) << c.name;
        EXPECT_TRUE(state.results.empty()) << c.name;
        EXPECT_EQ(state.selected, -1) << c.name;
        // A search without hits keeps its trimmed word. The blank and unavailable rows must end
        // with an empty string, so neither the new query nor the earlier "to eat" may remain.
        EXPECT_EQ(state.lastQuery, c.lastQuery) << c.name;
    }
}

TEST(DictionaryQuery, TrimsOnlySpacesTabsAndLineEnds) {
    EXPECT_EQ(DictionaryScreen::trimQuery("  \xE9\xA3\x9F\r\n"), "\xE9\xA3\x9F");
    EXPECT_EQ(DictionaryScreen::trimQuery("\t to eat \t"), "to eat");
    // The ideographic space takes three bytes in UTF-8, none of them a space, tab or line end, so
    // it stays at both ends.
    EXPECT_EQ(DictionaryScreen::trimQuery("\xE3\x80\x80x\xE3\x80\x80"), "\xE3\x80\x80x\xE3\x80\x80");
    EXPECT_EQ(DictionaryScreen::trimQuery(" \n\r\t"), "");
}

} // namespace
