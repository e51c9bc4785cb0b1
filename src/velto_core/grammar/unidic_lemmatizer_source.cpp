/*
 * Passes surface lookups on to a table held by a plain pointer and turns its morphemes into the
 * candidates the callers read. Each method tests the pointer first, so a null one gives an empty
 * result. The three prefix methods also cut the text to the table's longest surface before they
 * ask, which bounds the work whatever the length of the text.
 */
#include "velto_core/grammar/unidic_lemmatizer_source.h"

#include "velto_core/text/unicode_convert.h"

namespace Grammar {
namespace {

// The text cut to at most maxBytes on a code-point boundary: no surface is longer, so a
// long text is never copied whole for a prefix lookup.
std::string_view boundedPrefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // Here text is longer than maxBytes, so text[end] is a valid byte. With maxBytes 4 and 食べる
    // (three bytes a character), byte 4 lies inside べ, so end steps back to 3 and 食 is left.
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

MorphCandidate candidateOf(const Search::UniDicMorpheme& m) {
    return MorphCandidate{m.surface, m.lemma, m.reading, m.pos, m.conjType, m.conjForm, m.cost};
}

} // namespace

UniDicLemmatizerSource::~UniDicLemmatizerSource() = default;

Search::UniDicEntry UniDicLemmatizerSource::lookup(std::string_view surface) const {
    if (!m_unidic) return {};
    return m_unidic->lookup_first(std::string(surface));
}

std::string UniDicLemmatizerSource::longestPrefix(std::string_view text) const {
    if (!m_unidic || text.empty()) return {};
    // Whole code points, longest first, so a character is never cut.
    const std::u32string cps = UnicodeConvert::detail::utf8ToUtf32(boundedPrefix(text, m_unidic->max_surface_bytes()));
    // n counts code points, so each try is encoded again from the front. Stopping at 1 keeps the
    // unsigned n from wrapping below zero.
    for (std::size_t n = cps.size(); n >= 1; --n) {
        const std::string prefix = UnicodeConvert::detail::utf32ToUtf8(std::u32string_view(cps).substr(0, n));
        if (!m_unidic->id_by_surface(prefix).empty()) return prefix;
    }
    return {};
}

std::vector<MorphCandidate> UniDicLemmatizerSource::commonPrefixes(std::string_view text) const {
    if (!m_unidic || text.empty()) return {};
    const auto morphemes = m_unidic->common_prefix_morphemes(std::string(boundedPrefix(text, m_unidic->max_surface_bytes())));
    std::vector<MorphCandidate> out;
    out.reserve(morphemes.size());
    for (const auto& m : morphemes) out.push_back(candidateOf(m));
    return out;
}

std::vector<Search::UniDicPrefixCost> UniDicLemmatizerSource::commonPrefixCosts(std::string_view text) const {
    if (!m_unidic || text.empty()) return {};
    return m_unidic->common_prefix_costs(std::string(boundedPrefix(text, m_unidic->max_surface_bytes())));
}

MorphCandidate UniDicLemmatizerSource::morpheme(std::string_view surface) const {
    MorphCandidate out;
    if (!m_unidic || surface.empty()) return out;
    if (const auto m = m_unidic->min_cost_morpheme(std::string(surface))) out = candidateOf(*m);
    return out;
}

} // namespace Grammar
