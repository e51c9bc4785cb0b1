#include "velto_core/search/corpus_connection.h"

#include <string>

namespace Search {

CorpusConnection::CorpusConnection(const std::string& path) : m_db(path, SQLite::OPEN_READONLY) {
    // The database is replaced whole by an update, never changed under a reader.
    m_db.exec("PRAGMA query_only = 1");
    // Read through a small page cache rather than mapped: every page a mapping ever touched
    // stayed in the program's memory (34 MB after ten captures, up to the whole file over a long
    // session), while the cache is bounded, and the pages still come from the system's cache.
    // SQLite's usual 2 MB: the words a capture looks up again come from the lookups' own pools,
    // and a cache four times as large held 7.5 MB more after ten captures, no lookup faster.
    m_db.exec("PRAGMA cache_size = -2000");
    m_db.exec("PRAGMA mmap_size = 0");
}

// Statements are keyed by the address of their SQL literal: each call site passes the same
// literal every time, so the key is stable and the lookup cheap.
SQLite::Statement& CorpusConnection::statement(const char* sql) {
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) it = m_statements.emplace(sql, std::make_unique<SQLite::Statement>(m_db, sql)).first;
    SQLite::Statement& st = *it->second;
    st.reset();
    st.clearBindings();
    return st;
}

bool CorpusConnection::hasTable(const char* table) {
    auto it = m_tables.find(table);
    if (it != m_tables.end()) return it->second;
    SQLite::Statement exists(m_db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
    exists.bind(1, table);
    bool found = exists.executeStep();
    m_tables.emplace(table, found);
    return found;
}

bool CorpusConnection::hasRows(const char* table) {
    if (!hasTable(table)) return false;
    SQLite::Statement any(m_db, std::string("SELECT 1 FROM \"") + table + "\" LIMIT 1");
    return any.executeStep();
}

} // namespace Search
