#pragma once
// Words from an EDICT file (JMdict in its one-line-per-writing form, UTF-8). Lines that
// differ only in their writing or reading but carry the same glosses become one entry.
// An entry's id comes from its headword (first writing and reading), so it stays the same
// across imports, also when an update changes the entry's meanings.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace SQLite { class Database; }

namespace Import {

// One sense of an entry: its glosses run from `firstGloss` to the next sense's first gloss.
struct EdictSense {
    std::size_t firstGloss = 0;
    std::vector<std::string> pos;   // the sense's own part-of-speech codes ("prt", "int")
};

struct EdictEntry {
    std::uint32_t id = 0;
    std::vector<std::string> kanji;
    std::vector<std::string> readings;
    std::vector<std::string> glosses;
    std::vector<EdictSense> senses; // in the file's order; one for an entry of one sense
    std::vector<std::string> pos;   // part-of-speech codes in order of first use
    std::vector<std::string> info;  // notes in JMdict's wording
    bool common = false;            // the "(P)" mark
};

// The note of an entry whose first sense is usually written in kana (これ, 事); the JMdict note
// "word usually written using kana alone" stands when any sense is (見る as an auxiliary).
inline constexpr const char* kFirstSenseUsuallyKana = "first sense usually written using kana alone";

// Parses the whole text; throws std::runtime_error when the file is not EDICT, is cut off
// or holds too many broken lines.
std::vector<EdictEntry> parseEdict(const std::string& text, const std::string& sourceName);

// The JMdict description of a tag code ("uk" -> "word usually written using kana alone"),
// the code itself for tags without one.
std::string edictTagDescription(const std::string& code);

// Replaces the word tables with the entries of the file; antonymsJson, when not empty, is a
// jmdict-simplified JSON archive whose antonyms are attached to the matching entries.
// Returns the number of entries.
long long importEdict(SQLite::Database& db, const std::string& edictPath, const std::string& antonymsJson);

} // namespace Import
