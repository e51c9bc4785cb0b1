/*
 * Looks up single characters: numbers, readings, meanings and related characters by id, stroke
 * paths and components by code point. Two helpers bind the id and read the result, so most methods
 * supply only their SQL and, where a table mixes several sorts of text, the kind to select.
 * Unknown characters give 0 or empty lists.
 */
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_connection.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/search/search_util.h"

namespace Search {

using detail::bindId;

// The id of a character is its code point, so this returns its own argument if the character is
// listed and 0 if not: 水 (U+6C34) gives 27700 or 0.
std::uint32_t DictSearch::KanjidicTable::id_by_code_point(std::uint32_t codePoint) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT id FROM Kanji WHERE id = ?");
    bindId(st, 1, codePoint);
    return st.executeStep() ? static_cast<std::uint32_t>(st.getColumn(0).getInt64()) : 0;
}

namespace {

// Reads the first column of the first row. A missing row and a stored NULL both come out as 0.
int kanjiNumber(CorpusConnection& db, const char* sql, std::uint32_t id) {
    auto& st = db.statement(sql);
    bindId(st, 1, id);
    return st.executeStep() ? st.getColumn(0).getInt() : 0;
}

StringList kanjiTexts(CorpusConnection& db, const char* sql, std::uint32_t id, const char* kind) {
    auto& st = db.statement(sql);
    bindId(st, 1, id);
    // A null kind means the query has a single placeholder, and binding a second would fail.
    if (kind) st.bind(2, kind);
    return detail::texts(st);
}

// The placeholders must stay in this order, since kanjiTexts binds the id first and the kind
// second.
constexpr const char* kReadingSql = "SELECT text FROM KanjiReading WHERE id = ? AND kind = ? ORDER BY seq";
constexpr const char* kRelationSql = "SELECT text FROM KanjiRelation WHERE id = ? AND kind = ? ORDER BY seq";

} // namespace

int DictSearch::KanjidicTable::stroke_number_by_id(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    return kanjiNumber(m_db, "SELECT strokes FROM Kanji WHERE id = ?", id);
}

int DictSearch::KanjidicTable::jlpt_by_id(std::uint32_t id) const {
    return kanjiNumber(m_db, "SELECT jlpt FROM Kanji WHERE id = ?", id);
}

int DictSearch::KanjidicTable::grade_by_id(std::uint32_t id) const {
    return kanjiNumber(m_db, "SELECT grade FROM Kanji WHERE id = ?", id);
}

StringList DictSearch::KanjidicTable::kun_by_id(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    return kanjiTexts(m_db, kReadingSql, id, "kun");
}

StringList DictSearch::KanjidicTable::on_by_id(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    return kanjiTexts(m_db, kReadingSql, id, "on");
}

StringList DictSearch::KanjidicTable::meaning_by_id(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    return kanjiTexts(m_db, "SELECT text FROM KanjiMeaning WHERE id = ? ORDER BY seq", id, nullptr);
}

StringList DictSearch::KanjidicTable::lookalikes_by_id(std::uint32_t id) const {
    return kanjiTexts(m_db, kRelationSql, id, "lookalike");
}

StringList DictSearch::KanjidicTable::synonyms_by_id(std::uint32_t id) const {
    return kanjiTexts(m_db, kRelationSql, id, "synonym");
}

StringList DictSearch::KanjidicTable::antonyms_by_id(std::uint32_t id) const {
    return kanjiTexts(m_db, kRelationSql, id, "antonym");
}

// The two lists run in parallel: path i and type i belong to the same stroke. Both are filled from
// each row, so their lengths stay equal.
std::pair<StringList, StringList> DictSearch::KanjiSvgTable::stroke_paths_for_code_point(std::uint32_t codePoint) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT path, type FROM KanjiStroke WHERE cp = ? ORDER BY seq");
    bindId(st, 1, codePoint);
    std::pair<StringList, StringList> out;
    while (st.executeStep()) {
        out.first.push_back(st.getColumn(0).getString());
        out.second.push_back(st.getColumn(1).getString());
    }
    return out;
}

// Keyed by code point like the strokes; a component stored twice is listed twice.
StringList DictSearch::KanjiSvgTable::components_for_code_point(std::uint32_t codePoint) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT element FROM KanjiComponent WHERE cp = ? ORDER BY seq");
    bindId(st, 1, codePoint);
    return detail::texts(st);
}

} // namespace Search
