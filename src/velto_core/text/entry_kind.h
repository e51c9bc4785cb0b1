#pragma once
// What kind of word a dictionary entry is (noun, pronoun, particle...), as bits: an entry
// listed under several parts of speech has several. The morphological analyser's parts of
// speech map onto the same bits, so the two can be compared.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace EntryKind {

enum Kind : std::uint32_t {
    kNoun = 1u << 0,
    kPronoun = 1u << 1,
    kParticle = 1u << 2,
    kConjunction = 1u << 3,
    kAdverb = 1u << 4,
    kInterjection = 1u << 5,
    kPrenominal = 1u << 6,     // その, あの, 大きな
    kAuxiliary = 1u << 7,      // auxiliaries and the copula
    kSuffix = 1u << 8,         // suffixes and counters
    kPrefix = 1u << 9,
    kNaAdjective = 1u << 10,
    kExpression = 1u << 11,
    kNumber = 1u << 12,
    kVerb = 1u << 13,
    kAdjectiveI = 1u << 14,
};

// The kinds of an entry from its JMdict part-of-speech codes ("n", "pn", "prt", "v5k"...).
std::uint32_t ofCodes(const std::vector<std::string>& codes);
// The kinds the analyser's part of speech (IPADIC's first two fields: "名詞", "代名詞") may
// stand for; 0 when it tells nothing (symbols, unknown text).
std::uint32_t ofAnalyserPos(std::string_view pos, std::string_view subPos);
// The English name of the first kind set, for tools and tests ("particle", "pronoun"...);
// empty for none.
std::string name(std::uint32_t kinds);

} // namespace EntryKind
