/*
 * Answers dictionary lookups from a set of SQLite tables: JmEntry holds one row for each entry,
 * and writings, readings, glosses and gloss words hang off it by id. The searches turn a text into
 * entry ids in ranked order, and callers pass those ids to the by-id methods for the details.
 * priority_score_by_id combines several of these lookups into one number, which entry search sorts
 * by. Lookups take their statements from the connection the methods share, while the walks over
 * whole tables make their own. JmSense and JLPT are optional and are tested for before they are
 * queried.
 */
#include <algorithm>
#include <set>
#include <unordered_set>

#include "velto_core/importers/text_util.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_connection.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/search/search_util.h"

namespace Search {

using detail::bindId;

// Best entries first: common words, then entries with more senses, then by id for a stable order.
IdList DictSearch::JmdictTable::id_by_kanji(const std::string& text) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT k.id FROM JmKanji k JOIN JmEntry e ON e.id = k.id WHERE k.text = ?"
                              " ORDER BY e.common DESC, e.glossCount DESC, k.id");
    st.bind(1, text);
    return detail::ids(st);
}

// Same ranking as id_by_kanji. Entry search sorts these ids stably by priority score, so the order
// given here decides ties. Hiragana and katakana are not folded into each other, which is why
// findEntries asks for romaji once in each script.
IdList DictSearch::JmdictTable::id_by_reading(const std::string& text) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT r.id FROM JmReading r JOIN JmEntry e ON e.id = r.id WHERE r.text = ?"
                              " ORDER BY e.common DESC, e.glossCount DESC, r.id");
    st.bind(1, text);
    return detail::ids(st);
}

// The entry the reading was taken from is in the result as well, along with its homophones.
IdList DictSearch::JmdictTable::homophones_by_reading(const std::string& reading) const {
    return id_by_reading(reading);
}

// The first word picks and ranks the candidates in SQL, and each further word only strikes some
// out. findEntries counts the leading ids that pass its own glossIsQuery and stops at the first
// that fails, so exact matches must stay in front and the two tests must be changed together.
IdList DictSearch::JmdictTable::id_by_glossary(const std::string& text) const {
    VELTO_TIMED_SCOPE();
    auto words = Import::Text::glossWords(text);
    // words.front() below needs at least one word.
    if (words.empty()) return {};
    std::string lower;
    // Going through unsigned char matters: tolower is undefined for the negative values that UTF-8
    // bytes can have as plain char.
    for (unsigned char c : text) lower += static_cast<char>(std::tolower(c));
    // Candidates come from the first word. Entries with the query as a gloss of their own come
    // first (a note in brackets after it aside: "water (esp. cool or cold)" is water), common
    // before rare, those whose first gloss it is before those where it comes later, the earlier
    // the better, then the easier JLPT level, the shorter writing (the plain word before the
    // compounds and honorifics that share its gloss: "water": 水 before 水分, "to eat": 食べる
    // before 召し上がる) and the fewer senses ("to eat": 食べる before 取る).
#define VELTO_GLOSS_IS_QUERY                                                                                         \
    "(lower(g.text) = ?2 OR lower(g.text) = 'to ' || ?2 OR"                                                         \
    " (instr(g.text, ' (') > 1 AND (lower(substr(g.text, 1, instr(g.text, ' (') - 1)) IN (?2, 'to ' || ?2))))"
// Grouping by entry folds its glosses into one row: exact is 1 if one of them matches, and
// exactSeq is the position of the earliest match, or NULL without one. The numbered parameters let
// one binding of ?1 and ?2 serve each place the condition is pasted. The length key applies to
// exact matches alone and falls back to readings when an entry has no kanji writing. The last CASE
// turns round for the others: there, entries with more glosses go first.
#define VELTO_GLOSS_QUERY(LEVEL)                                                                                     \
    "SELECT w.id, max(" VELTO_GLOSS_IS_QUERY ") AS exact,"                                                            \
    " min(CASE WHEN " VELTO_GLOSS_IS_QUERY " THEN g.seq END) AS exactSeq,"                                          \
    " e.common, " LEVEL " AS level"                                                                                  \
    " FROM JmGlossWord w JOIN JmEntry e ON e.id = w.id JOIN JmGloss g ON g.id = w.id"                                \
    " WHERE w.word = ?1 GROUP BY w.id ORDER BY exact DESC, e.common DESC, exactSeq = 0 DESC, exactSeq ASC,"          \
    " level DESC, CASE WHEN exact THEN coalesce((SELECT min(length(text)) FROM JmKanji WHERE id = w.id),"            \
    " (SELECT min(length(text)) FROM JmReading WHERE id = w.id)) END,"                                               \
    " CASE WHEN exact THEN e.glossCount ELSE -e.glossCount END, w.id"
    // An entry takes the highest level found for its writings and readings, so 3 and 5 give 5, and
    // 0 when none is listed.
    static constexpr const char* kWithLevels = VELTO_GLOSS_QUERY(
        "coalesce((SELECT max(level) FROM JLPT WHERE word IN (SELECT text FROM JmKanji WHERE id = w.id"
        " UNION SELECT text FROM JmReading WHERE id = w.id)), 0)");
    // A constant level ties for each entry, which leaves the order to the remaining keys.
    static constexpr const char* kWithoutLevels = VELTO_GLOSS_QUERY("0");
#undef VELTO_GLOSS_QUERY
#undef VELTO_GLOSS_IS_QUERY
    // A statement that names a missing table cannot be prepared, so the choice is made before the
    // SQL reaches the connection.
    auto& st = m_db.statement(m_db.hasTable("JLPT") ? kWithLevels : kWithoutLevels);
    st.bind(1, words.front());
    st.bind(2, lower);
    IdList candidates = detail::ids(st);
    // An entry must have all the words, but they may come from different glosses of it. The loop
    // ends early once nothing is left to strike out.
    for (size_t i = 1; i < words.size() && !candidates.empty(); ++i) {
        auto& other = m_db.statement("SELECT id FROM JmGlossWord WHERE word = ?");
        other.bind(1, words[i]);
        IdList with = detail::ids(other);
        std::unordered_set<std::uint32_t> set(with.begin(), with.end());
        // remove_if keeps the survivors in their order, so the ranking from the first query still
        // holds.
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(), [&](std::uint32_t id) { return !set.count(id); }),
                         candidates.end());
    }
    // The cut comes after the filtering, since cutting earlier could lose entries that hold all
    // the words. As the list is ranked, it drops the lowest ones.
    if (candidates.size() > 200) candidates.resize(200);
    return candidates;
}

// The order by seq carries meaning: priority_score_by_id treats the first writing as the main one.
StringList DictSearch::JmdictTable::kanji_by_id(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    return detail::textsById(m_db, "SELECT text FROM JmKanji WHERE id = ? ORDER BY seq", id);
}

StringList DictSearch::JmdictTable::reading_by_id(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    return detail::textsById(m_db, "SELECT text FROM JmReading WHERE id = ? ORDER BY seq", id);
}

StringList DictSearch::JmdictTable::gloss_by_id(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    return detail::textsById(m_db, "SELECT text FROM JmGloss WHERE id = ? ORDER BY seq", id);
}

// Cuts the flat gloss list into senses. Each JmSense row gives the index of its first gloss, and a
// sense runs up to the start of the next: with 5 glosses and starts 0 and 2, the senses hold
// glosses 0-1 and 2-4.
std::vector<Sense> DictSearch::JmdictTable::senses_by_id(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    // The stored starts are positions in this list, so they depend on its order by seq.
    StringList glosses = gloss_by_id(id);
    std::vector<std::pair<std::size_t, std::string>> starts;   // first gloss and codes of each sense
    if (senses_stored()) {
        auto& st = m_db.statement("SELECT gloss, pos FROM JmSense WHERE id = ? ORDER BY seq");
        bindId(st, 1, id);
        while (st.executeStep())
            starts.emplace_back(static_cast<std::size_t>(st.getColumn(0).getInt64()), st.getColumn(1).getString());
    }
    // Without stored senses, the whole entry becomes one sense with the entry's own part-of-speech
    // codes.
    if (starts.empty()) return {Sense{std::move(glosses), pos_by_id(id)}};
    std::vector<Sense> senses;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // Both ends are clamped to the list, and max(from, to) below turns a start that lies after
        // its successor into an empty range instead of an invalid one.
        const std::size_t from = std::min(starts[i].first, glosses.size());
        const std::size_t to = i + 1 < starts.size() ? std::min(starts[i + 1].first, glosses.size()) : glosses.size();
        Sense sense;
        sense.glosses.assign(glosses.begin() + static_cast<std::ptrdiff_t>(from),
                             glosses.begin() + static_cast<std::ptrdiff_t>(std::max(from, to)));
        if (!starts[i].second.empty()) sense.pos = Import::Text::split(starts[i].second, ' ');
        // Senses without glosses are left out, so the result can be shorter than the stored rows.
        if (!sense.glosses.empty()) senses.push_back(std::move(sense));
    }
    return senses;
}

bool DictSearch::JmdictTable::senses_stored() const { return m_db.hasTable("JmSense"); }

// The codes sit in one column, separated by spaces. An unknown id and an entry without codes both
// give an empty list.
StringList DictSearch::JmdictTable::pos_by_id(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT pos FROM JmEntry WHERE id = ?");
    bindId(st, 1, id);
    if (!st.executeStep()) return {};
    std::string pos = st.getColumn(0).getString();
    if (pos.empty()) return {};
    return Import::Text::split(pos, ' ');
}

// Notes contain spaces themselves, so they are separated by the control character 0x1F.
StringList DictSearch::JmdictTable::relevantInfo_by_id(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT info FROM JmEntry WHERE id = ?");
    bindId(st, 1, id);
    if (!st.executeStep()) return {};
    std::string info = st.getColumn(0).getString();
    if (info.empty()) return {};
    return Import::Text::split(info, '\x1f');
}

bool DictSearch::JmdictTable::common_by_id(std::uint32_t id) const {
    auto& st = m_db.statement("SELECT common FROM JmEntry WHERE id = ?");
    bindId(st, 1, id);
    return st.executeStep() && st.getColumn(0).getInt() != 0;
}

// Returns 0 when there is no JLPT table or no form of the entry is listed in it.
int DictSearch::JmdictTable::jlpt_level_by_id(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    if (!m_db.hasTable("JLPT")) return 0;
    auto& st = m_db.statement("SELECT max(level) FROM JLPT WHERE word IN"
                              " (SELECT text FROM JmKanji WHERE id = ?1 UNION SELECT text FROM JmReading WHERE id = ?1)");
    bindId(st, 1, id);
    // max() over no rows still yields one row, holding NULL, so the null test is what catches an
    // unlisted word.
    if (!st.executeStep() || st.getColumn(0).isNull()) return 0;
    return st.getColumn(0).getInt();
}

// Scores an entry for the form it was looked up by. A common word of level 5 with 3 glosses, asked
// for by its first writing, gets 2000 + 1000 + 500 + 30 + 300 = 3830. An unknown id gets 0.
std::uint32_t DictSearch::JmdictTable::priority_score_by_id(std::uint32_t id, const std::string& surface) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT common, glossCount, info FROM JmEntry WHERE id = ?");
    bindId(st, 1, id);
    if (!st.executeStep()) return 0;
    const bool common = st.getColumn(0).getInt() != 0;
    const int glossCount = st.getColumn(1).getInt();
    const std::string info = st.getColumn(2).getString();
    // The values are copied out above because columns cannot be read after the reset.
    st.reset();

    // The sum is signed and starts high: the six deductions below take at most 1200, so weak
    // entries still differ from one another instead of all ending at 0.
    std::int64_t score = 2000;
    if (common) score += 1000;
    score += 100 * jlpt_level_by_id(id);
    score += 10 * std::min(glossCount, 10);

    StringList kanji = kanji_by_id(id);
    StringList readings = reading_by_id(id);
    const bool usuallyKana = info.find("word usually written using kana alone") != std::string::npos;
    // Only the first matching case counts. A main reading earns the full 300 only if the entry has
    // no kanji or is usually written in kana; otherwise it earns 100 like other readings.
    if (!kanji.empty() && surface == kanji.front()) score += 300;
    else if (std::find(kanji.begin(), kanji.end(), surface) != kanji.end()) score += 150;
    else if (!readings.empty() && surface == readings.front() && (kanji.empty() || usuallyKana)) score += 300;
    else if (std::find(readings.begin(), readings.end(), surface) != readings.end()) score += 100;
    // Forms only kept for searching, or outdated ones, lose against the everyday word.
    for (const char* weak : {"search-only", "irregular", "out-dated", "rarely used", "archaic", "obsolete"})
        if (info.find(weak) != std::string::npos) score -= 200;
    return static_cast<std::uint32_t>(std::max<std::int64_t>(score, 0));
}

std::vector<Antonym> DictSearch::JmdictTable::antonyms_by_id(std::uint32_t id) const {
    VELTO_TIMED_SCOPE();
    auto& st = m_db.statement("SELECT text, reading FROM JmAntonym WHERE id = ? ORDER BY seq");
    bindId(st, 1, id);
    std::vector<Antonym> out;
    while (st.executeStep()) out.push_back({st.getColumn(0).getString(), st.getColumn(1).getString()});
    return out;
}

// Passes all kanji writings first, then all readings. An id comes up once for each of its forms,
// in no set order.
void DictSearch::JmdictTable::each_form(
    const std::function<void(const std::string& text, std::uint32_t id, bool isKanji)>& fn) const {
    VELTO_TIMED_SCOPE();
    // The statement is local, so lookups made by the callback do not disturb this cursor.
    SQLite::Statement kanji(m_db.database(), "SELECT text, id FROM JmKanji");
    while (kanji.executeStep())
        fn(kanji.getColumn(0).getString(), static_cast<std::uint32_t>(kanji.getColumn(1).getInt64()), true);
    SQLite::Statement readings(m_db.database(), "SELECT text, id FROM JmReading");
    while (readings.executeStep())
        fn(readings.getColumn(0).getString(), static_cast<std::uint32_t>(readings.getColumn(1).getInt64()), false);
}

void DictSearch::JmdictTable::each_entry(
    const std::function<void(std::uint32_t id, bool common, const StringList& pos, const StringList& info)>& fn) const {
    VELTO_TIMED_SCOPE();
    SQLite::Statement entries(m_db.database(), "SELECT id, common, pos, info FROM JmEntry");
    while (entries.executeStep()) {
        const std::string pos = entries.getColumn(2).getString();
        const std::string info = entries.getColumn(3).getString();
        // Both lists are temporaries that end with the call, so the callback must copy what it
        // keeps.
        fn(static_cast<std::uint32_t>(entries.getColumn(0).getInt64()), entries.getColumn(1).getInt() != 0,
           pos.empty() ? StringList{} : Import::Text::split(pos, ' '),
           info.empty() ? StringList{} : Import::Text::split(info, '\x1f'));
    }
}

std::string DictSearch::JmdictTable::database_path() const { return m_db.database().getFilename(); }

std::size_t DictSearch::JmdictTable::entry_count() const {
    auto& st = m_db.statement("SELECT count(*) FROM JmEntry");
    return st.executeStep() ? static_cast<std::size_t>(st.getColumn(0).getInt64()) : 0;
}

} // namespace Search
