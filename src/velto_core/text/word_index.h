#pragma once
// An index of the word dictionary for splitting text: every writing and reading with its
// entries, each entry's class and marks, and the stems inflected forms start with.
// The dictionary update stores it beside the database as one flat file that later runs map
// into memory as it stands, so a program answers without reading 500,000 forms first; when
// that file is missing or belongs to another database, the index is built from the tables
// once (and stored for the next run). Lookups are read-only and thread-safe.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto_core/search/dict_search.h"

namespace Segmenter {

struct EntryMarks {
    std::uint32_t wordClass = 0;   // Grammar::WordClass bits of a dictionary form
    bool common = false;
    bool particle = false;         // a particle, copula or auxiliary: the glue between words
    bool phrase = false;           // an expression or interjection (雨が降る, 今日は)
    bool suruNoun = false;         // a noun that takes する (勉強)
    bool hasKanji = false;         // written with kanji in the dictionary
    bool usuallyKana = false;      // yet usually written in kana
    std::uint32_t kinds = 0;       // EntryKind bits: noun, pronoun, particle...
};

class WordIndex {
public:
    // The index of the search's word dictionary (mapped or built on first use); null without one.
    static std::shared_ptr<const WordIndex> of(const Search::DictSearch& search);
    // The index of a word dictionary table, shared with every search over the same file.
    static std::shared_ptr<const WordIndex> of(const Search::DictSearch::JmdictTable& jmdict);

    // From lists, for building without a database: forms with their entry ids, and marks;
    // `key` names the database version the index belongs to, for storing it.
    WordIndex(std::vector<std::pair<std::string, std::uint32_t>> forms,
              std::vector<std::pair<std::uint32_t, EntryMarks>> marks, const std::string& key = {});
    ~WordIndex();
    WordIndex(const WordIndex&) = delete;
    WordIndex& operator=(const WordIndex&) = delete;

    // The index stored in `file` for the database version `key`; null when the file is
    // missing, unreadable, damaged or made for another key.
    static std::shared_ptr<const WordIndex> load(const std::string& file, const std::string& key);
    // Writes the index to `file` for the database version `key` (a new file renamed over the
    // old, so a reader never maps a half-written one). False when it cannot be written.
    bool save(const std::string& file, const std::string& key) const;
    // Whether the index is mapped from a stored file rather than built in memory.
    bool mapped() const;

    // Entry ids of a writing or reading (empty when none).
    std::vector<std::uint32_t> ids(std::string_view form) const;
    bool contains(std::string_view form) const;
    // Whether some writing or reading starts with `prefix` (the text itself counts).
    bool hasPrefix(std::string_view prefix) const;
    EntryMarks marks(std::uint32_t id) const;
    bool hasStem(std::string_view stem) const;
    // Every writing and reading of an entry.
    std::vector<std::string> formsOf(std::uint32_t id) const;
    std::size_t formCount() const;
    std::size_t maxFormChars() const;
    std::size_t maxStemChars() const;
    // The entry of `form` as a dictionary word of `wordClass` (a suru verb through its noun);
    // 0 when there is none.
    std::uint32_t entryOfClass(std::string_view form, std::uint32_t wordClass) const;
    // Whether `form` is a dictionary form of the class (the check the deinflector asks).
    bool isWordOfClass(std::string_view form, std::uint32_t wordClass) const {
        return entryOfClass(form, wordClass) != 0;
    }

    struct Layout;    // the flat form shared by the file and the built index
    struct Storage;   // the bytes behind it

private:
    explicit WordIndex(std::unique_ptr<Storage> storage);
    static bool writeFile(const std::string& file, const Storage& storage);

    std::unique_ptr<Storage> m_storage;
    const Layout* m_layout = nullptr;
};

// Marks of an entry from its JMdict part-of-speech codes and notes.
EntryMarks marksOfCodes(const std::vector<std::string>& codes, bool common, const std::vector<std::string>& notes = {});

// The file the word index of a database is stored in, beside it (corpus.db3 -> corpus.words).
std::string wordIndexPath(const std::string& databasePath);
// What a stored index must match to serve the database: the word dictionary's import record;
// empty when the database has none (then nothing is stored).
std::string wordIndexKey(const std::string& databasePath);
// Builds the word index of the database and stores it beside it; run by the dictionary
// update once the word dictionary changed. False when there is nothing to index or the file
// cannot be written.
bool storeWordIndex(const std::string& databasePath);
// The same into `file`; errno tells why a write failed (0 when there was nothing to index).
bool storeWordIndex(const std::string& databasePath, const std::string& file);

} // namespace Segmenter
