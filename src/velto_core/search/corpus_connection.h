#pragma once
// A read-only connection to the main database with its prepared statements, kept for the
// life of the connection: every lookup binds and steps a statement it has prepared once.
#include <map>
#include <memory>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace Search {

class CorpusConnection {
public:
    explicit CorpusConnection(const std::string& path);

    // The prepared statement for this SQL text, reset and with its bindings cleared.
    SQLite::Statement& statement(const char* sql);
    bool hasRows(const char* table);
    // Whether the table exists; asked once per table and connection.
    bool hasTable(const char* table);
    SQLite::Database& database() { return m_db; }

private:
    SQLite::Database m_db;
    std::map<const char*, std::unique_ptr<SQLite::Statement>> m_statements;
    std::map<std::string, bool> m_tables;
};

} // namespace Search
