#include "velto_core/notes/user_database.h"

#include <filesystem>

#include "velto_core/settings/paths.h"

namespace Notes {

std::unique_ptr<SQLite::Database> openUserDatabase(const std::string& path) {
    const std::string file = path.empty() ? Settings::getUserDatabasePath() : path;
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
    }
    auto db = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db->exec("PRAGMA busy_timeout = 2000");
    db->exec("CREATE TABLE IF NOT EXISTS lookup_log (word TEXT NOT NULL, day INTEGER NOT NULL, "
             "count INTEGER NOT NULL, first_time INTEGER NOT NULL, last_time INTEGER NOT NULL, "
             "context TEXT NOT NULL DEFAULT '', PRIMARY KEY (word, day))");
    db->exec("CREATE TABLE IF NOT EXISTS word_notes (list INTEGER NOT NULL, entry_id INTEGER NOT NULL, "
             "added INTEGER NOT NULL, PRIMARY KEY (list, entry_id))");
    return db;
}

long long dayOf(long long unixSeconds) {
    return unixSeconds >= 0 ? unixSeconds / 86400 : -((-unixSeconds + 86399) / 86400);
}

} // namespace Notes
