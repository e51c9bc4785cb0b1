#include "velto_core/search/search_helpers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <unistd.h>

#include <vector>

#include "velto_core/importers/edict_importer.h"
#include "velto_core/search/corpus_schema.h"

namespace TestCorpus {

std::string fixture(const std::string& name) { return std::string(VELTO_FIXTURES_DIR) + "/dict/" + name; }

namespace {

struct TempDirs {
    std::vector<std::filesystem::path> dirs;
    ~TempDirs() {
        std::error_code ec;
        for (const auto& d : dirs) std::filesystem::remove_all(d, ec);
    }
};
TempDirs g_tempDirs;

} // namespace

std::filesystem::path tempDir(const std::string& tag) {
    auto dir = std::filesystem::temp_directory_path() /
               ("velto-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(rand()));
    std::filesystem::create_directories(dir);
    g_tempDirs.dirs.push_back(dir);
    return dir;
}

void buildWords(const std::string& path) {
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction tx(db);
    Search::Schema::ensureMeta(db);
    Import::importEdict(db, fixture("edict_small.utf8"), fixture("jmdict_antonyms_small.json"));
    tx.commit();
}

std::string buildAll(const std::string& path) {
    buildWords(path);
    return path;
}

} // namespace TestCorpus
