/*
 * Fills SQLite files from the fixture folder so that the search tests can query real tables. The
 * word import comes first and creates the file; the other imports reopen that file and add to it.
 * Work on a database happens inside a transaction that is committed at the end, so an import that
 * throws leaves nothing half written.
 */
#include "velto_core/search/search_helpers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "support/temp_dirs.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/kanji_importers.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"

namespace TestCorpus {

std::string fixture(const std::string& name) { return std::string(VELTO_FIXTURES_DIR) + "/dict/" + name; }

std::filesystem::path tempDir(const std::string& tag) { return TestSupport::tempDir(tag); }

void buildWords(const std::string& path) {
    // Only this open may create the file. The other functions here open without OPEN_CREATE, so
    // they need a database that already exists.
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction tx(db);
    Search::Schema::ensureMeta(db);
    Import::importEdict(db, fixture("edict_small.utf8"), fixture("jmdict_antonyms_small.json"));
    tx.commit();
}

std::string importError(const std::string& path, const std::function<void(SQLite::Database&)>& import) {
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    try {
        // The transaction lives inside the try block: when the import throws, leaving the block
        // destroys it uncommitted, which rolls the changes back before the error text is returned.
        SQLite::Transaction tx(db);
        import(db);
        tx.commit();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

std::string buildAll(const std::string& path) {
    buildWords(path);
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db);
    Import::importJlpt(db, {fixture("jlpt/n5.csv"), fixture("jlpt/n4.csv")});
    Import::importKanjidic(db, fixture("kanjidic2_small.xml.gz"),
                           {fixture("kanjium_lookalikes.txt"), fixture("kanjium_synonyms.txt"), fixture("kanjium_antonyms.txt")});
    Import::importKanjiVg(db, fixture("kvg_small.tar.xz"));
    Import::importTatoeba(db, fixture("tatoeba_small.tsv"), kMecabDictDir);
    Import::importSynonyms(db, fixture("synonyms_small.json"));
    Import::importUniDic(db, {fixture("ipadic/Verb.csv"), fixture("ipadic/Noun.csv")}, fixture("accents_small.txt"));
    tx.commit();
    return path;
}

} // namespace TestCorpus
