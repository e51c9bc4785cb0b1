// Whether the capture status may say that dictionaries are missing: the state follows the
// main database and the switched-on dictionaries, and is kept until invalidated.
#include "velto_app/setup/dictionary_state.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "support/temp_dirs.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/paths.h"

namespace {

std::string fixture(const std::string& name) { return std::string(VELTO_FIXTURES_DIR) + "/dict/" + name; }

// Fills the word dictionary only; kanji, stroke and splitting data stay empty, which the tests
// rely on for state 1. The file is created if absent, and without the commit the transaction would
// roll back when it goes out of scope.
void importWords(const std::string& path) {
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction tx(db);
    Search::Schema::ensureMeta(db);
    Import::importEdict(db, fixture("edict_small.utf8"), fixture("jmdict_antonyms_small.json"));
    tx.commit();
}

// JMDICT is not among these: with only words imported, switching these three off is what brings
// the state to 0.
void enableOptional(bool on) {
    for (const char* name : {"KANJIDICT", "KANJI_VG", "UNIDIC"}) Settings::setDictionaryEnabled(name, on);
}

TEST(DictionaryStateTest, FollowsTheDatabaseOnlyAfterInvalidation) {
    const auto dir = TestSupport::tempDir("dictstate");
    const std::string db = (dir / "corpus.db3").string();
    Settings::setDatabasePathOverrides(db, (dir / "user.db3").string());
    enableOptional(true);

    // Clears what an earlier test in the process may have cached.
    invalidateCorpusStateCache();
    EXPECT_EQ(dictionaryState(), 2) << "no database at all";

    importWords(db);
    EXPECT_EQ(dictionaryState(), 2) << "the cached answer holds until invalidated";
    invalidateCorpusStateCache();
    EXPECT_EQ(dictionaryState(), 1) << "words but no kanji, stroke or splitting data";

    enableOptional(false);
    EXPECT_EQ(dictionaryState(), 1) << "still cached";
    invalidateCorpusStateCache();
    EXPECT_EQ(dictionaryState(), 0) << "the empty ones are switched off";

    // Of the three, only this one is on again, and one empty dictionary is enough to move the
    // state from 0 back to 1.
    Settings::setDictionaryEnabled("UNIDIC", true);
    invalidateCorpusStateCache();
    EXPECT_EQ(dictionaryState(), 1) << "one switched-on dictionary is empty";
    enableOptional(true);
}

TEST(DictionaryStateTest, MissingDictionariesNameTheRequiredEmptyOnesInOrder) {
    const auto dir = TestSupport::tempDir("dictmissing");
    const std::string db = (dir / "corpus.db3").string();
    Settings::setDatabasePathOverrides(db, (dir / "user.db3").string());
    enableOptional(true);
    // The database file does not exist yet, so the full list comes back, and the vector comparison
    // fixes its order as well.
    EXPECT_EQ(missingDictionaries(),
              (std::vector<std::string>{"setup.dict.jmdict", "setup.dict.kanjidic", "setup.dict.kanjivg", "setup.dict.unidic"}));

    // Puts 2 in the cache before the import, so that the later change to 1 can be traced to
    // missingDictionaries().
    EXPECT_EQ(dictionaryState(), 2);
    importWords(db);
    Settings::setDictionaryEnabled("UNIDIC", false);
    Settings::setDictionaryEnabled("KANJI_VG", false);
    // Asking afresh also resets the cached state the tray and word boxes read.
    EXPECT_EQ(dictionaryState(), 2) << "cached from before";
    EXPECT_EQ(missingDictionaries(), std::vector<std::string>{"setup.dict.kanjidic"});
    EXPECT_EQ(dictionaryState(), 1);
    EXPECT_TRUE(someRequiredDictionaryMissing());

    // The last empty dictionary is now off and the words are present, so nothing required is left
    // to name.
    Settings::setDictionaryEnabled("KANJIDICT", false);
    EXPECT_TRUE(missingDictionaries().empty());
    EXPECT_FALSE(someRequiredDictionaryMissing());
    enableOptional(true);
    invalidateCorpusStateCache();
}

} // namespace

namespace {

// A word dictionary whose tables the programs cannot read whole (a foreign or broken corpus)
// is missing: the setup screen offers the dictionaries instead of the program failing.
TEST(DictionaryStateTest, AWordDictionaryWithoutItsTablesIsMissing) {
    const auto dir = TestSupport::tempDir("dictunreadable");
    const std::string db = (dir / "corpus.db3").string();
    Settings::setDatabasePathOverrides(db, (dir / "user.db3").string());
    // With the optional ones off, the word dictionary alone can appear in the list.
    enableOptional(false);
    importWords(db);
    EXPECT_TRUE(missingDictionaries().empty());
    {
        // The block closes this connection before the state is read again.
        SQLite::Database spoiled(db, SQLite::OPEN_READWRITE);
        spoiled.exec("DROP TABLE JmKanji");
    }
    EXPECT_EQ(missingDictionaries(), std::vector<std::string>{"setup.dict.jmdict"});
    // Unreadable words count like no database at all: 2, not the 1 given for empty optional
    // dictionaries.
    EXPECT_EQ(dictionaryState(), 2);
    enableOptional(true);
    invalidateCorpusStateCache();
}

} // namespace
