#pragma once
// Word-level data besides JMdict: JLPT word lists, Tatoeba example sentences, Sudachi
// synonym groups and the morpheme dictionary built from IPADIC's CSV sources with kanjium's
// pitch accents. Each import replaces its own tables and returns its number of entries; a
// cut-off or damaged file throws std::runtime_error naming the file.
#include <string>
#include <vector>

namespace SQLite { class Database; }

namespace Import {

// CSV files "expression,reading,meaning,tags,guid" named n1.csv .. n5.csv (the level).
long long importJlpt(SQLite::Database& db, const std::vector<std::string>& csvFiles);
// Lines "eng<TAB>jpn<TAB>English<TAB>Japanese". Sentences are split into words with MeCab
// over mecabDictDir (when it has a dictionary) to index them by dictionary form.
long long importTatoeba(SQLite::Database& db, const std::string& tsvPath, const std::string& mecabDictDir);
// The Sudachi synonym dictionary as JSON.
long long importSynonyms(SQLite::Database& db, const std::string& jsonPath);
// IPADIC CSV files (EUC-JP or UTF-8) and kanjium's "accents.txt" (word, reading, accents).
long long importUniDic(SQLite::Database& db, const std::vector<std::string>& csvFiles, const std::string& accentsPath);

// One CSV line split into fields; double-quoted fields may hold commas and doubled quotes.
std::vector<std::string> splitCsvLine(const std::string& line);

} // namespace Import
