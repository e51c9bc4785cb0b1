/*
 * Builds a dictionary database in a temporary directory on first use and shares it, with one open
 * search, among the tests of the process. The directory is named by process id, so test programs
 * running side by side do not collide.
 */
#include "fixture_dictionary_helpers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "velto_core/importers/edict_importer.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"

namespace FixtureDictionary {
namespace {

struct Built {
    std::filesystem::path dir;
    std::string file;
    std::unique_ptr<Search::DictSearch> search;
    Built() {
        dir = std::filesystem::temp_directory_path() / ("velto-text-dictionary-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        file = (dir / "corpus.db3").string();
        {
            // The inner block closes this writing connection before the search opens the file.
            SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            SQLite::Transaction tx(db);
            Search::Schema::ensureMeta(db);
            Import::importEdict(db, std::string(VELTO_FIXTURES_DIR) + "/segmenter/edict_sentences.utf8", "");
            tx.commit();
        }
        search = std::make_unique<Search::DictSearch>(file);
    }
    ~Built() {
        // The search lets go of the database before its directory is removed; the error code keeps
        // the removal from throwing out of a destructor.
        search.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Built& built() {
    static Built b;
    return b;
}

} // namespace

const std::string& path() { return built().file; }
Search::DictSearch& search() { return *built().search; }

} // namespace FixtureDictionary
