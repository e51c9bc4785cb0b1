#include "velto_app/word_boxes/popup_models.h"

#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/morpheme_bounds.h"
#include "velto_core/text/segmenter.h"
#include "velto_core/text/unicode_convert.h"

namespace {

// Without the word dictionary the line is still shown as it reads, in words a learner can point
// at: the analyser's words where its dictionary is installed, else one character a word.
DisplayWords withoutDictionary(const std::string& text) {
    DisplayWords out;
    const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
    const auto add = [&](std::size_t begin, std::size_t end) {
        const std::u32string_view word = std::u32string_view(codes).substr(begin, end - begin);
        if (word.find_first_not_of(U" \t\u3000") == std::u32string_view::npos) return;
        if (!out.text.empty()) out.text += ' ';
        out.text += UnicodeConvert::detail::utf32ToUtf8(word);
    };
    const std::vector<MorphemeBounds::Morpheme> morphemes = MorphemeBounds::morphemes(text);
    if (!morphemes.empty()) {
        for (const MorphemeBounds::Morpheme& m : morphemes) add(m.begin, m.end);
    } else {
        for (std::size_t i = 0; i < codes.size(); ++i) add(i, i + 1);
    }
    if (out.text.empty()) out.text = text;
    return out;
}

} // namespace

DisplayWords splitForDisplay(const std::string& text) {
    DisplayWords out;
    // Counted among the search lock's waiters, so the service's prefetch gives way.
    const SnippetProcessor::SearchLease lease = SnippetProcessor::get()->lockSearch();
    if (lease.search == nullptr || !lease.search->JMDICT) return withoutDictionary(text);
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
