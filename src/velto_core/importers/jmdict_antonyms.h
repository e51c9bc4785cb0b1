#pragma once
// Antonyms of words from a jmdict-simplified JSON file (plain or in a gzip'd tar), matched
// to the imported entries by writing and reading.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace SQLite { class Database; }

namespace Import {

struct EdictEntry;

// The document of such a file; throws std::runtime_error for a damaged one.
nlohmann::json readJmdictJson(const std::string& path);

// Fills JmAntonym from the document read from `path`; returns the number of antonym records
// attached.
long long attachAntonyms(SQLite::Database& db, const std::vector<EdictEntry>& entries, const nlohmann::json& doc,
                         const std::string& path);

} // namespace Import
