/*
 * Finds example sentences by a word, a stretch of text or the full sentence, then gives their text
 * and translations by id. The searches return ids in ascending order, and the same id leads to the
 * sentence and to its translations. The synonym lookup at the end stands apart and works on words
 * alone.
 */
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_connection.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/search/search_util.h"

namespace Search {

using detail::bindId;

// Ordering by id before the limit makes repeated calls pick the same sentences.
IdList DictSearch::TatoebaTable::examples_for_plain_form(const std::string& writing, std::size_t limit) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT ID FROM TatoebaWords WHERE word = ? ORDER BY ID LIMIT ?");
    st.bind(1, writing);
    // A limit too large for int64_t turns negative, which SQLite takes as no limit.
    st.bind(2, static_cast<int64_t>(limit));
    return detail::ids(st);
}

// Words are indexed as they are written in the sentence, so a reading finds the sentences
// that write the word in kana.
IdList DictSearch::TatoebaTable::examples_for_reading(const std::string& reading, std::size_t limit) const {
    return examples_for_plain_form(reading, limit);
}

// Unlike the word lookup, this also matches inside longer words, at the price of testing the
// sentences one by one.
IdList DictSearch::TatoebaTable::examples_containing(const std::string& text, std::size_t limit) const {
    VELTO_TIMED_SCOPE();
    // SQLite's instr finds an empty string in every text, so an empty query would match all
    // sentences.
    if (text.empty()) return {};
    auto& st = m_db.statement("SELECT ID FROM TatoebaJPNExamples WHERE instr(example, ?) > 0 ORDER BY ID LIMIT ?");
    st.bind(1, text);
    st.bind(2, static_cast<int64_t>(limit));
    return detail::ids(st);
}

std::string DictSearch::TatoebaTable::tatoeba_example(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT example FROM TatoebaJPNExamples WHERE ID = ?");
    bindId(st, 1, id);
    return st.executeStep() ? st.getColumn(0).getString() : std::string();
}

StringList DictSearch::TatoebaTable::tatoeba_translation_eng(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT translation FROM TatoebaENGTranslations WHERE ID = ? ORDER BY seq");
    bindId(st, 1, id);
    return detail::texts(st);
}

// Only the Japanese sentences are compared, so an id returned here may still have no translation.
IdList DictSearch::TatoebaTable::translated_examples_exactly(const std::string& sentence) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT ID FROM TatoebaJPNExamples WHERE example = ? ORDER BY ID");
    st.bind(1, sentence);
    return detail::ids(st);
}

StringList DictSearch::SynonymsTable::synonyms_by_word(const std::string& word) const {
    VELTO_TIMED_SCOPE();
    // Other words of the word's synonym groups; spellings of the same word (same vocabulary
    // number) are not synonyms, and a group's headwords come before its variants.
    auto& st = m_db.statement(
        "SELECT s2.word FROM Synonym s1 JOIN Synonym s2 ON s2.groupId = s1.groupId"
        " WHERE s1.word = ?1 AND s2.vocab <> s1.vocab AND s2.word <> ?1"
        " ORDER BY s2.variant, s1.groupId, s2.seq");
    st.bind(1, word);
    StringList out;
    while (st.executeStep()) {
        std::string w = st.getColumn(0).getString();
        bool seen = false;
        // A word can share several groups with the query. Keeping its first occurrence preserves
        // its best rank: rows A, B, A give A, B.
        for (const auto& o : out) seen = seen || o == w;
        if (!seen) out.push_back(std::move(w));
    }
    return out;
}

} // namespace Search
