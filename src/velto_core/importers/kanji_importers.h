#pragma once
// Kanji data: KANJIDIC2 (readings, meanings, stroke counts) with kanjium's look-alike,
// synonym and antonym lists, and KanjiVG's stroke paths and component decompositions.
// Each import replaces its own tables and returns the number of kanji; a cut-off or
// damaged file throws std::runtime_error naming the file.
#include <string>
#include <vector>

namespace SQLite { class Database; }

namespace Import {

// relationFiles: kanjium "lookalikes.txt", "synonyms.txt" and "antonyms.txt" (any of them),
// recognised by their file names.
long long importKanjidic(SQLite::Database& db, const std::string& kanjidicXml, const std::vector<std::string>& relationFiles);
// A tar archive (optionally xz or gzip) of KanjiVG's per-character SVG files.
long long importKanjiVg(SQLite::Database& db, const std::string& archivePath);

} // namespace Import
