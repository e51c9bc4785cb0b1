/*
 * Opens connections to the user's database and makes sure its tables exist. The first time a path
 * is opened in a run, damageOf() examines an existing file and setAside() moves a damaged one
 * away. openWithTables() then opens what is there or creates a new file. The set of checked paths
 * is shared by all callers under its own mutex, while each caller owns the connection it gets.
 */
#include "velto_core/notes/user_database.h"

#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "brisktrace/brisktrace.h"
#include "velto_core/learner_notices.h"
#include "velto_core/settings/paths.h"

namespace Notes {

namespace fs = std::filesystem;

namespace {

std::mutex g_checkedMtx;
// Guarded by g_checkedMtx. The keys are path strings as given, so two spellings of one file are
// checked separately.
std::set<std::string> g_checked; // files found sound (or rebuilt) in this run

std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
    return text;
}

std::unique_ptr<SQLite::Database> openWithTables(const std::string& file) {
    auto db = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Several connections may use the file at once; a statement that meets a lock waits up to two
    // seconds before it fails.
    db->exec("PRAGMA busy_timeout = 2000");
    db->exec("CREATE TABLE IF NOT EXISTS lookup_log (word TEXT NOT NULL, day INTEGER NOT NULL, "
             "count INTEGER NOT NULL, first_time INTEGER NOT NULL, last_time INTEGER NOT NULL, "
             "context TEXT NOT NULL DEFAULT '', PRIMARY KEY (word, day))");
    // The key allows an entry once per list, which notesAddWord() relies on to notice a repeat. In
    // the same way the upsert of the lookup log needs the key (word, day).
    db->exec("CREATE TABLE IF NOT EXISTS word_notes (list INTEGER NOT NULL, entry_id INTEGER NOT NULL, "
             "added INTEGER NOT NULL, PRIMARY KEY (list, entry_id))");
    return db;
}

// Empty when the file reads as a sound database; otherwise what is wrong with it.
std::string damageOf(const std::string& file) {
    try {
        // Opening is part of the test, as damage can already show while the tables are made. The
        // connection closes on return, before the file is renamed.
        auto db = openWithTables(file);
        SQLite::Statement check(*db, "PRAGMA quick_check");
        if (check.executeStep()) {
            const std::string verdict = check.getColumn(0).getString();
            if (verdict != "ok") return verdict;
        }
        return {};
    } catch (const SQLite::Exception& e) {
        // An extended result code carries the primary one in its low byte: 267 & 0xff is 11, which
        // is SQLITE_CORRUPT.
        const int code = e.getErrorCode() & 0xff;
        // Only damage counts: a locked or unreachable file is left alone.
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) return e.what();
        return {};
    }
}

// The damaged file (and its journals) goes aside; the next open starts an empty one. The
// learner hears of it: their counts and lists start over.
void setAside(const std::string& file, const std::string& damage) {
    const std::string aside = file + ".damaged-" + timeStamp();
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) {
        BT_ERROR("Notes: {} is damaged ({}) and could not be moved aside: {}\n", file, damage, ec.message());
        return;
    }
    // A journal left under the old name could be taken for one of the new database. Often there is
    // none, so errors are ignored.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        fs::rename(file + suffix, aside + suffix, ignored);
    }
    const std::string detail = file + " was damaged (" + damage + "); it was moved to " + aside;
    BT_ERROR("Notes: {}; starting an empty one\n", detail);
    LearnerNotices::post({"word_list_set_aside", detail,
                          "Your word lists and lookup counts could not be read: " + detail +
                              ". A new, empty word list database was started."});
}

} // namespace

std::unique_ptr<SQLite::Database> openUserDatabase(const std::string& path) {
    const std::string file = path.empty() ? Settings::getUserDatabasePath() : path;
    const fs::path parent = fs::path(file).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        // The error is dropped here; without its directory the file cannot be opened, and that
        // throws below.
        fs::create_directories(parent, ec);
    }
    {
        // The lock is held through the check and the move, so a second thread waits instead of
        // opening a file that is about to be renamed.
        std::lock_guard lock(g_checkedMtx);
        if (g_checked.insert(file).second) {
            std::error_code ec;
            if (fs::exists(file, ec)) {
                if (const std::string damage = damageOf(file); !damage.empty()) setAside(file, damage);
            }
        }
    }
    return openWithTables(file);
}

long long dayOf(long long unixSeconds) {
    // Division rounds towards zero, which would put the second before the epoch into day 0. The
    // negative branch rounds down instead: -1 and -86400 give day -1, -86401 gives day -2.
    return unixSeconds >= 0 ? unixSeconds / 86400 : -((-unixSeconds + 86399) / 86400);
}

} // namespace Notes
