/*
 * Turns a typed query into the results, selection and status key that the dictionary screen draws.
 * The locked entry point hands its search to searchWith, which trims the query, fetches matching
 * ids and builds one entry per id.
 */
#include "velto_app/screens/dictionary_search.h"

#include "brisktrace/brisktrace.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/search/entry_search.h"

namespace DictionaryScreen {

std::string trimQuery(const std::string& query) {
    constexpr const char* kBlank = " \t\n\r";
    const auto first = query.find_first_not_of(kBlank);
    if (first == std::string::npos) return {};
    // For " ab " first is 1 and the last kept index 2, so the length is 2 - 1 + 1 = 2.
    return query.substr(first, query.find_last_not_of(kBlank) - first + 1);
}

std::vector<std::uint32_t> matchingIds(const Search::DictSearch& search, const std::string& trimmedQuery) {
    return Search::findEntries(search, trimmedQuery, DictionarySearchState::kMaxResults);
}

void searchWith(DictionarySearchState& state, Search::DictSearch* search, const std::string& query) {
    // Cleared before any check, so every early return leaves no results and no selection.
    state.results.clear();
    state.selected = -1;
    state.status.clear();
    const std::string trimmed = trimQuery(query);
    if (trimmed.empty()) {
        state.status = "dictionary.status.empty";
        return;
    }
    if (!search || !search->JMDICT) {
        state.status = "dictionary.status.unavailable";
        return;
    }
    const auto ids = matchingIds(*search, trimmed);
    BT_DEBUG("Dictionary: {} results for \"{}\"\n", ids.size(), trimmed);
    if (ids.empty()) {
        state.status = "dictionary.status.no_results";
        state.lastQuery = trimmed;
        return;
    }
    state.results.reserve(ids.size());
    for (const auto id : ids) state.results.emplace_back(*search, id, false, std::string());
    // ids is not empty here, so index 0 exists.
    state.selected = 0;
    state.status = "dictionary.status.results";
    state.resultCount = state.results.size();
}

void search(DictionarySearchState& state, const std::string& query) {
    if (trimQuery(query).empty()) {   // no lock for a blank query
        // The null is never read, since a blank query returns before the pointer check.
        searchWith(state, nullptr, query);
        return;
    }
    // Held until searchWith returns, so entries are built under the lock too.
    auto lease = SnippetProcessor::get()->lockSearch();
    searchWith(state, lease.search, query);
}

} // namespace DictionaryScreen
