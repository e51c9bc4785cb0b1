#include "velto_app/word_boxes/popup_models.h"

#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/segmenter.h"

std::string tokenizeForDisplay(const std::string& text) {
    // Counted among the search lock's waiters, so the service's prefetch gives way.
    const SnippetProcessor::SearchLease lease = SnippetProcessor::get()->lockSearch();
    if (lease.search == nullptr || !lease.search->JMDICT) return text;
    std::string joined;
    joined.reserve(text.size() + text.size() / 2);
    for (const auto& word : Segmenter::words(text, *lease.search)) {
        if (!joined.empty()) joined += ' ';
        joined += word.text;
    }
    return joined.empty() ? text : joined;
}
