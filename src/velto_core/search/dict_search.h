#pragma once
// The dictionary search over the main database ("corpus.db3"). Each dictionary is a table
// object that is null when the database holds no data for it, so callers test the pointer
// before a lookup. Searches give lists of uint32 entry ids; by-id queries give strings or
// lists of strings; nothing found gives an empty list. One DictSearch is used by one thread
// at a time (the word-lookup service lends it under its lock); the connection is read-only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Search {

class CorpusConnection;

using IdList = std::vector<std::uint32_t>;
using StringList = std::vector<std::string>;

// One morpheme row of the word-splitting dictionary. The nine texts come in this order:
// surface, lemma, reading (hiragana), pos, pos2, pos3, pos4, conjugation type, conjugation form.
struct UniDicEntry {
    std::uint32_t id = 0;
    std::string surface;
    std::string lemma;
    std::string reading;
    std::string pos;
    std::string pos2;
    std::string pos3;
    std::string pos4;
    std::string conjType;
    std::string conjForm;
    int leftId = 0;
    int rightId = 0;
    int cost = 0;
    std::string accent; // accent positions such as "0" or "0,2"; empty when unknown
};

// What the lemmatizer and the tokenizer need of a morpheme: six texts and its cost.
struct UniDicMorpheme {
    std::string surface;
    std::string lemma;
    std::string reading;
    std::string pos;
    std::string conjType;
    std::string conjForm;
    int cost = 0;
};

// The cheapest cost among the morphemes of one surface that is a prefix of a text.
struct UniDicPrefixCost {
    std::string surface;
    int cost = 0;
};

// An opposite of a dictionary entry; the first member is the antonym's text.
struct Antonym {
    std::string text;
    std::string reading;
};

// One sense of a word entry: its glosses in order and its own part-of-speech codes.
struct Sense {
    StringList glosses;
    StringList pos;
};

class DictSearch {
public:
    // Words (JMdict). Ids stay the same across rebuilds for entries whose headword is unchanged.
    class JmdictTable {
    public:
        explicit JmdictTable(CorpusConnection& db) : m_db(db) {}
        IdList id_by_kanji(const std::string& text) const;
        IdList id_by_reading(const std::string& text) const;
        // Entries whose English gloss holds every word of the text (case-insensitive).
        IdList id_by_glossary(const std::string& text) const;
        StringList kanji_by_id(std::uint32_t id) const;
        StringList reading_by_id(std::uint32_t id) const;
        StringList gloss_by_id(std::uint32_t id) const;
        // The glosses in their senses, as the dictionary groups them. A database imported before
        // senses were kept gives one sense of every gloss, with the entry's codes.
        std::vector<Sense> senses_by_id(std::uint32_t id) const;
        // Whether the word dictionary was imported with its senses and the note on its first
        // sense; false for one imported by an older version (import it again to have them).
        bool senses_stored() const;
        // JMdict part-of-speech codes in order of first use: "v1", "vt", "n", "adj-no", ...
        StringList pos_by_id(std::uint32_t id) const;
        // Notes on the entry as JMdict words them ("word usually written using kana alone").
        StringList relevantInfo_by_id(std::uint32_t id) const;
        // Higher is better: common-word mark, JLPT level, how well the surface fits the entry.
        std::uint32_t priority_score_by_id(std::uint32_t id, const std::string& surface) const;
        // Entries with that reading, best first.
        IdList homophones_by_reading(const std::string& reading) const;
        std::vector<Antonym> antonyms_by_id(std::uint32_t id) const;
        // JLPT level of the entry's words (5 easiest .. 1), 0 when not listed.
        int jlpt_level_by_id(std::uint32_t id) const;
        bool common_by_id(std::uint32_t id) const;
        // Every writing and reading with its entry id, for building in-memory word indexes.
        void each_form(const std::function<void(const std::string& text, std::uint32_t id, bool isKanji)>& fn) const;
        // Every entry with its common mark, part-of-speech codes and notes, for the same indexes.
        void each_entry(const std::function<void(std::uint32_t id, bool common, const StringList& pos,
                                                 const StringList& info)>& fn) const;
        std::size_t entry_count() const;
        // The file the table is read from (keys caches built from it).
        std::string database_path() const;

    private:
        CorpusConnection& m_db;
    };

    // Kanji (KANJIDIC2). The id of a kanji is its code point.
    class KanjidicTable {
    public:
        explicit KanjidicTable(CorpusConnection& db) : m_db(db) {}
        std::uint32_t id_by_code_point(std::uint32_t codePoint) const;
        int stroke_number_by_id(std::uint32_t id) const;
        StringList kun_by_id(std::uint32_t id) const;
        StringList on_by_id(std::uint32_t id) const;
        StringList meaning_by_id(std::uint32_t id) const;
        int jlpt_by_id(std::uint32_t id) const;  // old four-level JLPT of KANJIDIC2, 0 none
        int grade_by_id(std::uint32_t id) const; // school grade, 0 none
        // Look-alike kanji (kanjium), kanji-level synonyms and antonyms.
        StringList lookalikes_by_id(std::uint32_t id) const;
        StringList synonyms_by_id(std::uint32_t id) const;
        StringList antonyms_by_id(std::uint32_t id) const;

    private:
        CorpusConnection& m_db;
    };

    // Stroke order (KanjiVG).
    class KanjiSvgTable {
    public:
        explicit KanjiSvgTable(CorpusConnection& db) : m_db(db) {}
        // The SVG path of each stroke in writing order, and each stroke's type (KanjiVG's
        // stroke classification, may be empty). Both lists are empty for a character
        // without stroke data.
        std::pair<StringList, StringList> stroke_paths_for_code_point(std::uint32_t codePoint) const;
        // Component elements of the character's decomposition, outermost first.
        StringList components_for_code_point(std::uint32_t codePoint) const;

    private:
        CorpusConnection& m_db;
    };

    // Example sentences (Tatoeba).
    class TatoebaTable {
    public:
        explicit TatoebaTable(CorpusConnection& db) : m_db(db) {}
        // Sentences in which the word occurs in that dictionary form, lowest id first.
        IdList examples_for_plain_form(const std::string& writing, std::size_t limit) const;
        // Sentences in which the word occurs written in that kana form, lowest id first.
        IdList examples_for_reading(const std::string& reading, std::size_t limit) const;
        // Sentences whose text holds the given text anywhere, lowest id first (a compound the
        // word index knows only as its parts: 五日 as 五 and 日).
        IdList examples_containing(const std::string& text, std::size_t limit) const;
        std::string tatoeba_example(std::uint32_t id) const;
        StringList tatoeba_translation_eng(std::uint32_t id) const;
        // Sentences whose Japanese text is exactly the given text.
        IdList translated_examples_exactly(const std::string& sentence) const;

    private:
        CorpusConnection& m_db;
    };

    // Word synonyms (Sudachi synonym dictionary).
    class SynonymsTable {
    public:
        explicit SynonymsTable(CorpusConnection& db) : m_db(db) {}
        // Words of the same meaning, closest first; the word itself is not included.
        StringList synonyms_by_word(const std::string& word) const;

    private:
        CorpusConnection& m_db;
    };

    // Morphemes with part of speech, conjugation, cost and pitch accent.
    class UnidicTable {
    public:
        explicit UnidicTable(CorpusConnection& db) : m_db(db) {}
        IdList lookup(const std::string& surface) const;
        IdList id_by_surface(const std::string& surface) const;
        std::optional<UniDicEntry> get_entry(std::uint32_t id) const;
        // The cheapest entry of the surface; the empty entry (id 0) when there is none.
        UniDicEntry lookup_first(const std::string& surface) const;
        // Every morpheme whose surface is a prefix of the text, shortest prefix first.
        std::vector<UniDicMorpheme> common_prefix_morphemes(const std::string& text) const;
        std::vector<UniDicPrefixCost> common_prefix_costs(const std::string& text) const;
        std::optional<UniDicMorpheme> min_cost_morpheme(const std::string& surface) const;
        // Accent positions of a word with that reading, such as "0" or "1,0"; empty when unknown.
        std::string accent_type_by_surface(const std::string& surface, const std::string& reading) const;
        // The same for a word of several writings, whichever of them the accent data lists: the
        // writings in the order given, then the reading as a word of its own (これ, テレビ).
        std::string accent_type_of_word(const StringList& writings, const std::string& reading) const;
        std::size_t max_surface_bytes() const;

    private:
        CorpusConnection& m_db;
        mutable std::size_t m_maxSurface = 0;
    };

    // Opens the main database that the settings name.
    DictSearch();
    // Opens the given database file; tables of a missing or empty database stay null.
    explicit DictSearch(const std::string& databasePath);
    ~DictSearch();
    DictSearch(const DictSearch&) = delete;
    DictSearch& operator=(const DictSearch&) = delete;

    // The process-wide search, made on first use from the main database.
    static std::shared_ptr<DictSearch> sharedInstance();
    // Drops the process-wide search so that the next sharedInstance() reopens the database
    // (after an update replaced it).
    static void resetSharedInstance();

    // Prepares every lookup so the first real one is fast; throws std::runtime_error when
    // there is no word dictionary to prepare.
    void preload();

    const std::string& databasePath() const { return m_path; }

    std::unique_ptr<JmdictTable> JMDICT;
    std::unique_ptr<KanjidicTable> KANJIDICT;
    std::unique_ptr<KanjiSvgTable> KANJI_SVG;
    std::unique_ptr<TatoebaTable> TATOEBA;
    std::unique_ptr<SynonymsTable> SYNONYMS;
    std::unique_ptr<UnidicTable> UNIDICT;

private:
    void open();

    std::string m_path;
    std::unique_ptr<CorpusConnection> m_db;
};

} // namespace Search
