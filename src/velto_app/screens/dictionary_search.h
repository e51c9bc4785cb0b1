#pragma once
// The dictionary screen's search: the entries whose kanji form, reading or English gloss
// matches a query, built with their readings, meanings and writings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velto_app/lookup/snippet_info.h"

namespace Search { class DictSearch; }

struct DictionarySearchState {
    char query[256] = {};
    std::vector<WordInfo> results;     // best matches first, at most kMaxResults
    int selected = -1;                 // index into results of the shown entry, -1 none
    std::string status = "dictionary.status.ready";
    std::string lastQuery;             // the query of the last search that found nothing
    std::size_t resultCount = 0;       // results of the last search that found some

    static constexpr std::size_t kMaxResults = 64;
};

namespace DictionaryScreen {

// The query without spaces, tabs, line feeds and carriage returns at either end.
std::string trimQuery(const std::string& query);
// Matching entry ids: kanji forms first, then readings, then glosses, each in the dictionary's
// best-first order; every id once; at most kMaxResults.
std::vector<std::uint32_t> matchingIds(const Search::DictSearch& search, const std::string& trimmedQuery);
// One search into the state over a search the caller holds (null: no dictionary).
void searchWith(DictionarySearchState& state, Search::DictSearch* search, const std::string& query);
// One search under the word-lookup service's search lock.
void search(DictionarySearchState& state, const std::string& query);

} // namespace DictionaryScreen
