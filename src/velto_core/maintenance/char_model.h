#pragma once
// The character model text recognition decodes with (TextModel::CharNgram), built from the
// main database's example sentences and dictionary words when the dictionaries are updated or a
// published corpus is fetched.
#include <string>
#include <vector>

namespace SQLite { class Database; }

namespace DictManagement {

// Beside the main database.
std::string characterModelPath();
// Beside the database at `databasePath`.
std::string characterModelPathFor(const std::string& databasePath);

// The texts the model is counted from: the example sentences, then the dictionary's written forms
// and readings (a table a switched-off dictionary never made gives none).
std::vector<std::u32string> characterModelTexts(SQLite::Database& db);

// Counts the example sentences and the dictionary's written forms and readings of `db` and
// saves the model at `path`. False, with nothing written, when the database holds no text or
// the model cannot be written; then `problem`, when given, says why it was not written (a full
// disk named as such), and stays empty for a database without text.
bool buildCharacterModel(SQLite::Database& db, const std::string& path, std::string* problem = nullptr);

} // namespace DictManagement
