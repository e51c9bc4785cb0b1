/*
 * Counts lookups in one table row per word and day, and sums those rows up for the statistics.
 * record() and stats() hold the mutex during their database work, since they share the one
 * connection that db() opens on first need. A failed write ends in a warning, while a failed read
 * reaches the caller as an exception.
 */
#include "velto_core/notes/lookup_log.h"

#include <chrono>

#include <SQLiteCpp/SQLiteCpp.h>

#include "brisktrace/brisktrace.h"
#include "velto_core/notes/user_database.h"

namespace Notes {

LookupLog::LookupLog(std::string databasePath) : m_path(std::move(databasePath)) {}

// Defined here because the unique_ptr needs the complete SQLite::Database, which the header only
// declares.
LookupLog::~LookupLog() = default;

// Call with m_mutex held. If opening throws, m_db stays empty and the next call tries again.
SQLite::Database& LookupLog::db() {
    if (!m_db) m_db = openUserDatabase(m_path);
    return *m_db;
}

void LookupLog::record(const std::string& word, const std::string& context, std::int64_t unixSeconds) {
    if (word.empty()) return;
    if (unixSeconds == 0)
        unixSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    std::lock_guard lock(m_mutex);
    try {
        // The first lookup of a day inserts a row; later ones meet the same key and update it. MIN
        // and MAX allow for times out of order: 500 and then 300 leave first_time 300, last_time
        // 500 and count 2.
        SQLite::Statement q(db(),
                            "INSERT INTO lookup_log (word, day, count, first_time, last_time, context) "
                            "VALUES (?1, ?2, 1, ?3, ?3, ?4) ON CONFLICT (word, day) DO UPDATE SET "
                            "count = count + 1, first_time = MIN(first_time, ?3), last_time = MAX(last_time, ?3), "
                            "context = ?4");
        q.bind(1, word);
        q.bind(2, static_cast<std::int64_t>(dayOf(unixSeconds)));
        q.bind(3, static_cast<std::int64_t>(unixSeconds));
        q.bind(4, context);
        q.exec();
    } catch (const std::exception& e) {
        BT_WARN("Notes: a lookup of {} bytes not recorded: {}\n", word.size(), e.what());
    }
}

LookupStats LookupLog::stats(const std::string& word) {
    std::lock_guard lock(m_mutex);
    LookupStats out;
    // The aggregate gives a row even for a word never looked up, and COALESCE turns its NULLs into
    // 0. COUNT(*) is the number of days, as a word has one row per day.
    SQLite::Statement q(db(), "SELECT COALESCE(SUM(count), 0), COUNT(*), COALESCE(MIN(first_time), 0), "
                              "COALESCE(MAX(last_time), 0) FROM lookup_log WHERE word = ?1");
    q.bind(1, word);
    if (q.executeStep()) {
        out.count = static_cast<std::uint32_t>(q.getColumn(0).getInt64());
        out.distinctDays = static_cast<std::uint32_t>(q.getColumn(1).getInt64());
        out.firstLookup = q.getColumn(2).getInt64();
        out.lastLookup = q.getColumn(3).getInt64();
    }
    SQLite::Statement last(db(), "SELECT context FROM lookup_log WHERE word = ?1 ORDER BY last_time DESC LIMIT 1");
    last.bind(1, word);
    if (last.executeStep()) out.lastContext = last.getColumn(0).getString();
    return out;
}

} // namespace Notes
