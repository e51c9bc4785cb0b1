#pragma once
// What the dictionary screen and scripts search when a learner types a query: a writing, a
// reading, romaji (read as kana) or English, each list best first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velto_core/search/dict_search.h"

namespace Search {

// Entry ids for `query` (trimmed by the caller), best first, each once, at most `limit`:
// entries written or read as the query, common first; then entries with the query as an
// English gloss of their own ("to eat", "eat"); then the query typed in romaji, read as kana
// (yomu: 読む, 詠む); then every other entry whose glosses hold the query's words.
std::vector<std::uint32_t> findEntries(const DictSearch& search, const std::string& query, std::size_t limit);

} // namespace Search
