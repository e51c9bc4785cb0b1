/*
 * Finds example sentences that hold given characters and, if asked, enough words at or above a
 * JLPT level. find() lets SQL narrow the rows with query() and its bound needles, then segments
 * each remaining sentence and weighs it with knownShare. Matches go to a callback one by one while
 * the query is still running.
 */
#include "velto_core/nihongo/sentence_finder.h"

#include <algorithm>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "velto_core/metrics/metrics.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/segmenter.h"
#include "velto_core/text/unicode_convert.h"
#include "velto_core/text/word_index.h"

namespace Nihongo::SentenceFinder {
namespace {

// Larger numbers are the easier levels: floor 3 accepts 3, 4 and 5 and refuses 2. A word without a
// level is not known.
bool knownAtFloor(const std::string& word, const JlptLevels& levels, std::uint32_t floor) {
    const auto it = levels.find(word);
    return it != levels.end() && it->second >= floor;
}

} // namespace

JlptLevels readJlptLevels(SQLite::Database& db) {
    VELTO_TIMED_SCOPE();
    JlptLevels levels;
    SQLite::Statement rows(db, "SELECT word, level FROM JLPT;");
    while (rows.executeStep()) {
        const int level = rows.getColumn(1).getInt();
        // A word listed twice keeps the level read last; levels below 1 are stored as 0.
        levels[rows.getColumn(0).getString()] = level > 0 ? static_cast<unsigned>(level) : 0u;
    }
    return levels;
}

// One needle per character, so a sentence must hold all of them, but in any order and not
// necessarily side by side.
std::vector<std::string> needles(std::string_view containing) {
    std::vector<std::string> out;
    for (char32_t c : UnicodeConvert::detail::utf8ToUtf32(containing)) out.push_back(UnicodeConvert::detail::utf32ToUtf8(c));
    return out;
}

// Makes LIKE wildcards literal, "50%" becoming "50\%". The backslash has to match the ESCAPE
// clause in query().
std::string likeLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Only the number of needles shapes the SQL; their text is bound later. With none there is no
// WHERE and every sentence is a row.
std::string query(std::size_t needleCount) {
    std::string sql = "SELECT ID, example FROM TatoebaJPNExamples";
    for (std::size_t i = 0; i < needleCount; ++i)
        sql += std::string(i == 0 ? " WHERE" : " AND") + " example LIKE '%' || ? || '%' ESCAPE '\\'";
    return sql;
}

Share knownShare(const std::vector<Tokenizer::Token>& words, const JlptLevels& levels, std::uint32_t floor,
                 const GlueFn& glue) {
    Share share;
    for (const Tokenizer::Token& w : words) {
        // Unrecognised tokens and glue count neither for nor against: five tokens with one of each
        // leave three words.
        if (!w.known || (glue && glue(w))) continue;
        ++share.words;
        if (levels.empty()) continue;
        // 食べた is known when 食べる is.
        if (knownAtFloor(w.text, levels, floor) ||
            (!w.dictionaryForm.empty() && w.dictionaryForm != w.text && knownAtFloor(w.dictionaryForm, levels, floor)))
            ++share.known;
    }
    return share;
}

Tally find(SQLite::Database& db, const JlptLevels& levels, Search::DictSearch& search, const Criteria& criteria,
           const MatchFn& matched) {
    VELTO_TIMED_SCOPE();
    const std::vector<std::string> parts = needles(criteria.containing);
    SQLite::Statement rows(db, query(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) rows.bind(static_cast<int>(i + 1), likeLiteral(parts[i]));

    std::shared_ptr<const Segmenter::WordIndex> index;
    // Segmentation data for particles is fetched only when a ratio is wanted; without the index no
    // token is glue, so particles count as words.
    if (criteria.knownRatio > 0 && search.JMDICT) index = Segmenter::WordIndex::of(search);
    // The entry a token carries is one of its text's entries, not always the glue one (は may
    // carry 歯), so every entry of the text is asked.
    const GlueFn glue = [&index](const Tokenizer::Token& w) {
        if (!index || !w.hasId) return false;
        const std::vector<std::uint32_t> ids = index->ids(w.text);
        return index->marks(w.id).particle ||
               std::any_of(ids.begin(), ids.end(), [&](std::uint32_t id) { return index->marks(id).particle; });
    };

    Tally tally;
    while (rows.executeStep() && tally.matched < criteria.maxResults) {
        const std::string sentence = rows.getColumn(1).getString();
        ++tally.scanned;
        // What the callback gets when no ratio was asked for.
        float ratio = -1.f;
        if (criteria.knownRatio > 0) {
            const Share share = knownShare(Segmenter::words(sentence, search), levels, criteria.jlptFloor, glue);
            // Nothing to judge by, so the sentence is not a match, though it stays counted as
            // scanned.
            if (share.words == 0) continue;
            ratio = share.ratio();
            if (ratio < criteria.knownRatio) continue;
        }
        matched(sentence, ratio);
        ++tally.matched;
    }
    return tally;
}

} // namespace Nihongo::SentenceFinder
