#pragma once
// Whether a database holds a dictionary's tables whole: every table and column its import
// makes, which is what the programs read of it.
#include <string>
#include <vector>

namespace SQLite { class Database; }

namespace Search::Schema {

// Why db lacks what the programs read of the dictionary ("" when it holds it whole). A
// dictionary none of whose tables are there is absent, not lacking; the word dictionary is
// never absent. The senses (older imports did not keep them) and the pitch accents are
// optional.
std::string tablesProblem(SQLite::Database& db, const std::string& dictionary);
// The table holding the dictionary's entries (the first its import makes).
std::string entriesTable(const std::string& dictionary);
// Every table the programs read, of every dictionary.
std::vector<std::string> readTables();

} // namespace Search::Schema
