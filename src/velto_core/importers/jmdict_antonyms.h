#pragma once
// Antonyms of words from a jmdict-simplified JSON file (plain or in a gzip'd tar), matched
// to the imported entries by writing and reading.
#include <string>
#include <vector>

namespace SQLite { class Database; }

namespace Import {

struct EdictEntry;

// Fills JmAntonym; returns the number of antonym records attached. Throws
// std::runtime_error for a damaged file.
long long attachAntonyms(SQLite::Database& db, const std::vector<EdictEntry>& entries, const std::string& path);

} // namespace Import
