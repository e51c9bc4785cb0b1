#pragma once
// The tables of the main database, grouped by the dictionary that fills them. An import
// drops and recreates its own group inside the caller's transaction, so a failed import
// rolls back to the group's previous rows.
#include <string>
#include <vector>

namespace SQLite { class Database; }

namespace Search::Schema {

// The dictionary names used in the settings, the update and the console's list.
inline constexpr const char* kJmdict = "JMDICT";
inline constexpr const char* kJlpt = "JLPT";
inline constexpr const char* kKanjidic = "KANJIDICT";
inline constexpr const char* kKanjiVg = "KANJI_VG";
inline constexpr const char* kTatoeba = "TATOEBA";
inline constexpr const char* kSynonyms = "SYNONYMS";
inline constexpr const char* kUnidic = "UNIDIC";

// Every dictionary in update order.
const std::vector<std::string>& dictionaryNames();

// Creates the bookkeeping table when missing.
void ensureMeta(SQLite::Database& db);
// Drops and recreates the tables of one dictionary (throws for an unknown name).
void recreate(SQLite::Database& db, const std::string& dictionary);
// Creates the indexes of one dictionary; run after its rows are in (faster bulk import).
void createIndexes(SQLite::Database& db, const std::string& dictionary);
// Records the number of entries and the time of an import.
void recordImport(SQLite::Database& db, const std::string& dictionary, long long entries, const std::string& stamp);
// The source stamp of the last import, empty when never imported.
std::string importStamp(SQLite::Database& db, const std::string& dictionary);
// Whether the dictionary's rows were imported by an older version that kept less of its source
// (the word dictionary before its senses were kept, or its writings ordered): the update
// imports it again even from an unchanged source. False when never imported.
bool importOutdated(SQLite::Database& db, const std::string& dictionary);
// The number of entries the last import recorded, 0 when never imported.
long long importedEntries(SQLite::Database& db, const std::string& dictionary);

} // namespace Search::Schema
