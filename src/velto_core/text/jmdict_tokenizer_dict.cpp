/*
 * Answers from the JMdict table whether a word exists, which entry it stands for and how common it
 * is. Lookups go through a word index built on first use, and scores are cached per word. One
 * mutex guards both; without a table, or for an empty word, the answers are false or 0.
 */
#include <algorithm>

#include "velto_core/text/tokenizer.h"
#include "velto_core/text/unicode_convert.h"
#include "velto_core/text/word_index.h"

namespace Tokenizer {

JMDictTokenizerDict::JMDictTokenizerDict(const Search::DictSearch::JmdictTable* jmdict) : m_jmdict(jmdict) {}

const Segmenter::WordIndex* JMDictTokenizerDict::index() const {
    if (!m_jmdict) return nullptr;
    std::lock_guard lock(m_mutex);
    if (!m_index) m_index = Segmenter::WordIndex::of(*m_jmdict);
    return m_index.get();
}

bool JMDictTokenizerDict::contains(std::u32string_view word) const {
    const auto* idx = index();
    return idx && !word.empty() && idx->contains(UnicodeConvert::detail::utf32ToUtf8(word));
}

std::uint32_t JMDictTokenizerDict::entryOf(std::u32string_view word) const {
    const auto* idx = index();
    if (!idx || word.empty()) return 0;
    const auto ids = idx->ids(UnicodeConvert::detail::utf32ToUtf8(word));
    if (ids.empty()) return 0;
    // Moves at most once, to the first common entry, since a common one is not replaced.
    std::uint32_t best = ids.front();
    for (std::uint32_t id : ids)
        if (idx->marks(id).common && !idx->marks(best).common) best = id;
    return best;
}

unsigned JMDictTokenizerDict::frequency(std::u32string_view word) const {
    const auto* idx = index();
    if (!idx || word.empty()) return 0;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_frequencies.find(std::u32string(word)); it != m_frequencies.end()) return it->second;
    }
    // Scoring runs without the lock, so two threads may score the same word; emplace keeps the
    // value stored first.
    const std::string text = UnicodeConvert::detail::utf32ToUtf8(word);
    unsigned best = 0;
    for (std::uint32_t id : idx->ids(text)) best = std::max<unsigned>(best, m_jmdict->priority_score_by_id(id, text));
    std::lock_guard lock(m_mutex);
    m_frequencies.emplace(std::u32string(word), best);
    return best;
}

} // namespace Tokenizer
