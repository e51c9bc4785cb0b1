#pragma once
// The record of the user's lookups, kept per word and per day, and the statistics that the
// word card and the reading strip show.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace SQLite { class Database; }

namespace Notes {

struct LookupStats {
    std::uint32_t count = 0;          // lookups in all
    std::uint32_t distinctDays = 0;   // days with at least one lookup
    std::int64_t firstLookup = 0;     // Unix seconds; 0 when never looked up
    std::int64_t lastLookup = 0;      // Unix seconds; 0 when never looked up
    std::string lastContext;          // the line the word was last looked up in
};

class LookupLog {
public:
    // The user database by default; another file for tools and tests. Opened on first use.
    explicit LookupLog(std::string databasePath = {});
    ~LookupLog();
    LookupLog(const LookupLog&) = delete;
    LookupLog& operator=(const LookupLog&) = delete;

    // Counts one lookup of `word` now (or at `unixSeconds` when given); an empty word is ignored.
    // Failures are logged, never thrown: a lookup must not fail because it could not be noted.
    void record(const std::string& word, const std::string& context, std::int64_t unixSeconds = 0);
    // Throws std::exception when the database cannot be read.
    LookupStats stats(const std::string& word);

private:
    SQLite::Database& db();

    std::string m_path;
    std::mutex m_mutex;
    std::unique_ptr<SQLite::Database> m_db;
};

} // namespace Notes
