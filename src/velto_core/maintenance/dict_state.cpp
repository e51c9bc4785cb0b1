// The emptiness tests: each opens the main database read-only, checks the dictionary's tables
// and looks for one row.
#include <filesystem>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "velto_core/maintenance/corpus_check.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/paths.h"

namespace DictManagement {

namespace {

bool tableEmpty(const char* table) {
    std::error_code ec;
    const std::string path = Settings::getMainDatabasePath();
    if (!std::filesystem::is_regular_file(path, ec)) return true;
    try {
        SQLite::Database db(path, SQLite::OPEN_READONLY);
        SQLite::Statement exists(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
        exists.bind(1, table);
        if (!exists.executeStep()) return true;
        SQLite::Statement any(db, std::string("SELECT 1 FROM \"") + table + "\" LIMIT 1");
        return !any.executeStep();
    } catch (const std::exception&) {
        return true;
    }
}

} // namespace

std::vector<std::string> getAvailableDictionaryNames() { return Settings::getDictionaryNames(); }

// A dictionary whose tables the programs cannot read whole counts as empty: the set-up offers
// the update, and nothing reads it.
bool isJmDictEmpty() {
    VELTO_TIMED_SCOPE();
    return !dictionaryUsable(Settings::getMainDatabasePath(), Search::Schema::kJmdict);
}

bool isKanjiEmpty() {
    VELTO_TIMED_SCOPE();
    return !dictionaryUsable(Settings::getMainDatabasePath(), Search::Schema::kKanjidic);
}

bool isKanjiVGEmpty() {
    VELTO_TIMED_SCOPE();
    return !dictionaryUsable(Settings::getMainDatabasePath(), Search::Schema::kKanjiVg);
}

bool isUniDicEmpty() {
    VELTO_TIMED_SCOPE();
    return !dictionaryUsable(Settings::getMainDatabasePath(), Search::Schema::kUnidic);
}

bool accentDataMissing() {
    VELTO_TIMED_SCOPE();
    return tableEmpty("Accent");
}

bool updateUniDic(bool force) { return updateOneDictionary(Search::Schema::kUnidic, force); }

} // namespace DictManagement
