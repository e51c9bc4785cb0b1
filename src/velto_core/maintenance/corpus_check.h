#pragma once
// Whether a database can serve as the main database: every table the programs read, with its
// columns, for each dictionary it holds (the word dictionary always), and, before a new corpus
// replaces the installed one, no table that shrinks far below what the installed one holds.
#include <string>

namespace SQLite { class Database; }

namespace DictManagement {

// A source or corpus with fewer entries than this share of the data it replaces looks cut off.
inline constexpr long long kKeptShareNumerator = 4;
inline constexpr long long kKeptShareDenominator = 5;

// Why db lacks what the programs read of a dictionary ("" when it holds it whole): the tables
// and columns the import makes. A dictionary none of whose tables are there is absent, not
// lacking; the word dictionary is never absent.
std::string dictionaryTablesProblem(SQLite::Database& db, const std::string& dictionary);
// Why db cannot serve as the main database ("" when it can): a dictionary it holds in part,
// or no words. Reads the schema and one row.
std::string corpusSchemaProblem(SQLite::Database& db);
// Why the corpus at incoming must not replace the one at installed ("" when it may): it does
// not serve as the main database, fails SQLite's integrity check (wholeCheck: every page and
// every index against its table; else every page), or holds far fewer rows in some table than
// the installed one. An installed corpus that is missing or unreadable gives no counts.
std::string corpusReplacementProblem(const std::string& incoming, const std::string& installed, bool wholeCheck);
// Whether the database at path holds the dictionary whole with at least one row; false for a
// missing or unreadable file.
bool dictionaryUsable(const std::string& path, const std::string& dictionary);

} // namespace DictManagement
