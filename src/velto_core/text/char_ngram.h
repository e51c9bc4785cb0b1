#pragma once
// A character trigram model of Japanese text: counts of single characters, pairs and
// triples, with an interpolated probability of a character after the two before it. Built
// from the example sentences and dictionary words at dictionary-update time, saved beside
// the main database and loaded once by text recognition, which uses it to settle
// look-alike characters (い/し, か/カ, ー/一) by what Japanese text allows.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TextModel {

class CharNgram {
public:
    // Marks the start of a text in the contexts.
    static constexpr char32_t kStart = 0x02;

    // Counts every text (each starts a new context). Triples seen fewer than minTripleCount
    // times are left out to keep the file small.
    static CharNgram build(const std::vector<std::u32string>& texts, std::uint32_t minTripleCount = 2);

    bool save(const std::string& path) const; // written to a temporary file, then renamed; errno says why not
    bool load(const std::string& path);       // false (and empty) for a missing or damaged file
    bool empty() const { return m_total == 0; }

    // Natural log of P(c | a b); a and b may be kStart.
    float logProb(char32_t a, char32_t b, char32_t c) const;

private:
    using Entry = std::pair<std::uint64_t, std::uint32_t>; // key, count; sorted by key
    static std::uint32_t find(const std::vector<Entry>& table, std::uint64_t key);

    std::vector<Entry> m_unigrams;
    std::vector<Entry> m_bigrams;
    std::vector<Entry> m_trigrams;
    std::uint64_t m_total = 0;
};

} // namespace TextModel
