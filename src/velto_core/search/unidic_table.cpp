/*
 * Answers questions about the UniDic table of the corpus database: which rows share a surface,
 * which rows match the beginnings of a text, and which accent a word has. Surface lookups order
 * rows by cost, so the first result is the cheapest. The prefix searches cut the text at
 * code-point borders, stop at the longest stored surface (cached in m_maxSurface) and run one
 * query per prefix. Accent lookups try the Accent table first and fall back to the accent column
 * of UniDic.
 */
#include "velto_core/importers/text_util.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_connection.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/search/search_util.h"

namespace Search {

using detail::bindId;

namespace {

// morphemeFrom reads these seven columns by position, so the two must change together. The id
// breaks ties between equal costs, which keeps the result order stable.
constexpr const char* kMorphemeSql =
    "SELECT surface, lemma, reading, pos, conjType, conjForm, cost FROM UniDic WHERE surface = ? ORDER BY cost, id";

UniDicMorpheme morphemeFrom(SQLite::Statement& st) {
    return {st.getColumn(0).getString(), st.getColumn(1).getString(), st.getColumn(2).getString(),
            st.getColumn(3).getString(), st.getColumn(4).getString(), st.getColumn(5).getString(),
            st.getColumn(6).getInt()};
}

} // namespace

IdList DictSearch::UnidicTable::id_by_surface(const std::string& surface) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT id FROM UniDic WHERE surface = ? ORDER BY cost, id");
    st.bind(1, surface);
    return detail::ids(st);
}

IdList DictSearch::UnidicTable::lookup(const std::string& surface) const { return id_by_surface(surface); }

std::optional<UniDicEntry> DictSearch::UnidicTable::get_entry(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    // The getColumn indexes below follow this column order; a column inserted in the middle shifts
    // those after it.
    auto& st = m_db.statement("SELECT id, surface, lemma, reading, pos, pos2, pos3, pos4, conjType, conjForm,"
                              " leftId, rightId, cost, accent FROM UniDic WHERE id = ?");
    bindId(st, 1, id);
    if (!st.executeStep()) return std::nullopt;
    UniDicEntry e;
    e.id = static_cast<std::uint32_t>(st.getColumn(0).getInt64());
    e.surface = st.getColumn(1).getString();
    e.lemma = st.getColumn(2).getString();
    e.reading = st.getColumn(3).getString();
    e.pos = st.getColumn(4).getString();
    e.pos2 = st.getColumn(5).getString();
    e.pos3 = st.getColumn(6).getString();
    e.pos4 = st.getColumn(7).getString();
    e.conjType = st.getColumn(8).getString();
    e.conjForm = st.getColumn(9).getString();
    e.leftId = st.getColumn(10).getInt();
    e.rightId = st.getColumn(11).getInt();
    e.cost = st.getColumn(12).getInt();
    e.accent = st.getColumn(13).getString();
    return e;
}

// The ids come cheapest first, so the front one is the lowest-cost entry. An unknown surface gives
// a default-constructed entry, not an error.
UniDicEntry DictSearch::UnidicTable::lookup_first(const std::string& surface) const {
    IdList ids = id_by_surface(surface);
    if (ids.empty()) return {};
    return get_entry(ids.front()).value_or(UniDicEntry{});
}

std::size_t DictSearch::UnidicTable::max_surface_bytes() const {
    if (m_maxSurface == 0) {
        // SQLite's length() counts characters for text but bytes for a blob; the cast gives bytes,
        // the unit prefixEnds works in. For 日本 that is 6, not 2.
        auto& st = m_db.statement("SELECT max(length(CAST(surface AS BLOB))) FROM UniDic");
        m_maxSurface = st.executeStep() ? static_cast<std::size_t>(st.getColumn(0).getInt64()) : 0;
        // On an empty table max() is NULL, which reads as 0. Since 0 also marks the value as not
        // yet computed, 1 is stored instead, and the next call does not repeat the query.
        if (m_maxSurface == 0) m_maxSurface = 1;
    }
    return m_maxSurface;
}

namespace {

// Byte lengths of the text's code-point prefixes, up to a byte limit.
std::vector<std::size_t> prefixEnds(const std::string& text, std::size_t maxBytes) {
    std::vector<std::size_t> ends;
    // A length i is a prefix end when the text stops there or the byte at i is not a UTF-8
    // continuation byte (10xxxxxx). For "aあ" (1 + 3 bytes) the ends are 1 and 4; with maxBytes 3
    // just 1 remains. Empty text gives no ends.
    for (std::size_t i = 1; i <= text.size() && i <= maxBytes; ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    return ends;
}

} // namespace

// Results are grouped by prefix, shortest first, and ordered by cost within a prefix. A prefix
// without rows adds nothing.
std::vector<UniDicMorpheme> DictSearch::UnidicTable::common_prefix_morphemes(const std::string& text) const {
    VELTO_TIMED_SCOPE();
    std::vector<UniDicMorpheme> out;
    for (std::size_t end : prefixEnds(text, max_surface_bytes())) {
        auto& st = m_db.statement(kMorphemeSql);
        st.bind(1, text.substr(0, end));
        while (st.executeStep()) out.push_back(morphemeFrom(st));
    }
    return out;
}

std::vector<UniDicPrefixCost> DictSearch::UnidicTable::common_prefix_costs(const std::string& text) const {
    VELTO_TIMED_SCOPE();
    std::vector<UniDicPrefixCost> out;
    for (std::size_t end : prefixEnds(text, max_surface_bytes())) {
        auto& st = m_db.statement("SELECT min(cost) FROM UniDic WHERE surface = ?");
        std::string prefix = text.substr(0, end);
        st.bind(1, prefix);
        // An aggregate without GROUP BY returns one row even when no surface matches, with NULL in
        // it, so it is the NULL test that drops unknown prefixes.
        if (st.executeStep() && !st.getColumn(0).isNull()) out.push_back({prefix, st.getColumn(0).getInt()});
    }
    return out;
}

std::optional<UniDicMorpheme> DictSearch::UnidicTable::min_cost_morpheme(const std::string& surface) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement(kMorphemeSql);
    st.bind(1, surface);
    // kMorphemeSql sorts by cost, so the first row is the minimum and no further step is needed.
    if (!st.executeStep()) return std::nullopt;
    return morphemeFrom(st);
}

// Goes from the most exact source to the loosest and returns at the first row found; an empty
// string means that no accent was found. An empty reading is taken as "any reading".
std::string DictSearch::UnidicTable::accent_type_by_surface(const std::string& surface, const std::string& reading) const {
    VELTO_TIMED_SCOPE();
    if (m_db.hasTable("Accent")) {
        auto& st = m_db.statement("SELECT accent FROM Accent WHERE word = ? AND reading = ?");
        st.bind(1, surface);
        // Readings are compared in hiragana, so テレビ and てれび find the same row. The surface is
        // bound as written.
        st.bind(2, Import::Text::katakanaToHiragana(reading));
        if (st.executeStep()) return st.getColumn(0).getString();
        // A word written in kana alone is listed without a reading (これ, テレビ).
        if (!reading.empty() && Import::Text::katakanaToHiragana(surface) == Import::Text::katakanaToHiragana(reading)) {
            auto& kana = m_db.statement("SELECT accent FROM Accent WHERE word = ? AND reading = ''");
            kana.bind(1, surface);
            if (kana.executeStep()) return kana.getColumn(0).getString();
        }
        if (reading.empty()) {
            // Several readings may exist for the word; sorting by reading makes the choice
            // repeatable.
            auto& any = m_db.statement("SELECT accent FROM Accent WHERE word = ? ORDER BY reading LIMIT 1");
            any.bind(1, surface);
            if (any.executeStep()) return any.getColumn(0).getString();
        }
    }
    // The numbered parameter ?2 is used twice but bound once. Rows without an accent are filtered
    // out before sorting, so a cheaper row with an empty accent does not hide a dearer one that
    // has it.
    auto& st = m_db.statement("SELECT accent FROM UniDic WHERE surface = ?1 AND accent <> ''"
                              " AND (reading = ?2 OR ?2 = '') ORDER BY cost LIMIT 1");
    st.bind(1, surface);
    st.bind(2, Import::Text::katakanaToHiragana(reading));
    return st.executeStep() ? st.getColumn(0).getString() : std::string();
}

std::string DictSearch::UnidicTable::accent_type_of_word(const StringList& writings, const std::string& reading) const {
    for (const std::string& writing : writings)
        if (std::string accent = accent_type_by_surface(writing, reading); !accent.empty()) return accent;
    // The reading is tried last as a word of its own. Passing it as both arguments makes the kana
    // comparison succeed, which opens the lookup of rows listed without a reading.
    return reading.empty() ? std::string() : accent_type_by_surface(reading, reading);
}

} // namespace Search
