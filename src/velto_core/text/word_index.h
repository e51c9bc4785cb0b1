#pragma once
// An in-memory index of the word dictionary for splitting text: every writing and reading
// with its entries, each entry's class and marks, and the stems inflected forms start with.
// Built once per database file and shared; lookups are read-only and thread-safe.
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
};

class WordIndex {
public:
    // The index of the search's word dictionary (built on first use); null without one.
    static std::shared_ptr<const WordIndex> of(const Search::DictSearch& search);
    // The index of a word dictionary table, shared with every search over the same file.
    static std::shared_ptr<const WordIndex> of(const Search::DictSearch::JmdictTable& jmdict);

    // From lists, for building without a database: forms with their entry ids, and marks.
    WordIndex(std::vector<std::pair<std::string, std::uint32_t>> forms,
              std::vector<std::pair<std::uint32_t, EntryMarks>> marks);

    // Entry ids of a writing or reading (empty when none).
    std::vector<std::uint32_t> ids(std::string_view form) const;
    bool contains(std::string_view form) const;
    EntryMarks marks(std::uint32_t id) const;
    bool hasStem(std::string_view stem) const;
    // Every writing and reading of an entry.
    std::vector<std::string> formsOf(std::uint32_t id) const;
    std::size_t maxFormChars() const { return m_maxFormChars; }
    std::size_t maxStemChars() const { return m_maxStemChars; }
    // The entry of `form` as a dictionary word of `wordClass` (a suru verb through its noun);
    // 0 when there is none.
    std::uint32_t entryOfClass(std::string_view form, std::uint32_t wordClass) const;
    // Whether `form` is a dictionary form of the class (the check the deinflector asks).
    bool isWordOfClass(std::string_view form, std::uint32_t wordClass) const {
        return entryOfClass(form, wordClass) != 0;
    }

private:
    std::vector<std::pair<std::string, std::uint32_t>> m_forms;   // sorted by form
    std::vector<std::pair<std::uint32_t, EntryMarks>> m_marks;    // sorted by id
    std::vector<std::string> m_stems;                             // sorted, unique
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_byId;  // (entry id, index into m_forms), sorted
    std::size_t m_maxFormChars = 0;
    std::size_t m_maxStemChars = 0;
};

// Marks of an entry from its JMdict part-of-speech codes and notes.
EntryMarks marksOfCodes(const std::vector<std::string>& codes, bool common, const std::vector<std::string>& notes = {});

} // namespace Segmenter
