/*
 * Imports the edict and Tatoeba fixtures into a corpus database in a temporary folder on the first
 * call, inside one transaction, then points the path settings at it. Later calls return the stored
 * path without running any of this.
 */
#include "velto_app/lookup/snippet_helpers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "support/temp_dirs.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/settings/paths.h"

namespace SnippetTest {

std::string useFixtureDictionary() {
    static const std::string path = [] {
        auto dir = TestSupport::tempDir("snippet");
        std::string db = (dir / "corpus.db3").string();
        std::string fixtures = std::string(VELTO_FIXTURES_DIR) + "/dict/";
        SQLite::Database corpus(db, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Transaction tx(corpus);
        Search::Schema::ensureMeta(corpus);
        Import::importEdict(corpus, fixtures + "edict_small.utf8", fixtures + "jmdict_antonyms_small.json");
        Import::importTatoeba(corpus, fixtures + "tatoeba_small.tsv", "/var/lib/mecab/dic/ipadic-utf8");
        tx.commit();
        // A test that overrides these paths must put them back itself, because this line runs
        // once.
        Settings::setDatabasePathOverrides(db, (dir / "userdict.db3").string());
        return db;
    }();
    return path;
}

} // namespace SnippetTest
