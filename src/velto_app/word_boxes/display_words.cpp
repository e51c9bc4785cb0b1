#include "velto_app/word_boxes/popup_models.h"

#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/segmenter.h"

DisplayWords splitForDisplay(const std::string& text) {
    DisplayWords out;
    // Counted among the search lock's waiters, so the service's prefetch gives way.
    const SnippetProcessor::SearchLease lease = SnippetProcessor::get()->lockSearch();
    if (lease.search == nullptr || !lease.search->JMDICT) {
        out.text = text;
        return out;
    }
    out.text.reserve(text.size() + text.size() / 2);
    for (const auto& word : Segmenter::words(text, *lease.search)) {
        if (!out.text.empty()) out.text += ' ';
        out.text += word.text;
        out.choices.push_back(word.hasId ? WordChoice{word.id, word.reading, word.sense} : WordChoice{});
    }
    if (out.text.empty()) {
        out.text = text;
        out.choices.clear();
    }
    return out;
}

std::string tokenizeForDisplay(const std::string& text) { return splitForDisplay(text).text; }
