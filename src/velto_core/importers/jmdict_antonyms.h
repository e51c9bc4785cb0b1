#pragma once
// Antonyms of words from a jmdict-simplified JSON file (plain or in a gzip'd tar), matched
// to the imported entries by writing and reading; and the same file's writings of each word,
// which order an entry's writings. Both read the file as a stream, within its bounds.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace SQLite { class Database; }

namespace Import {

struct EdictEntry;

// The writings of each word of such a file, as a document of the file's own shape that holds
// only them: {"words": [{"kanji": [{"text", "common"}], "kana": [{"text"}]}]}. Throws
// std::runtime_error for a damaged file, Archive::TooLarge past the source bounds.
nlohmann::json readJmdictWritings(const std::string& path);

// Fills JmAntonym; returns the number of antonym records attached. Throws
// std::runtime_error for a damaged file.
long long attachAntonyms(SQLite::Database& db, const std::vector<EdictEntry>& entries, const std::string& path);

} // namespace Import
