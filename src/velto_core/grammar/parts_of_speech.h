#pragma once
// Word classes of the dictionary (JMdict tags) against those of the word-splitting data
// (UniDic morphemes), brought to one set of grammar terms so the two can be compared.
#include <string>
#include <string_view>
#include <vector>

namespace Search { struct Sense; }

namespace Grammar::PartsOfSpeech {

struct Morpheme {
    std::string partOfSpeech;        // e.g. 動詞
    std::string conjugationType;     // e.g. 下一段-バ行
    std::string conjugationForm;     // e.g. 終止形-一般
    std::string lemma;
};

struct Comparison {
    bool agree = true;
    std::string dictionary;   // grammar term, e.g. "verb"
    std::string splitting;
};

// The grammar term of a JMdict part-of-speech tag ("v5k" -> "verb", "adj-i" -> "i-adjective").
std::string termOfTag(const std::string& tag);
// The grammar term of a UniDic part of speech ("動詞" -> "verb").
std::string termOfMorpheme(const std::string& partOfSpeech);

// An entry's part-of-speech tags as its word reads where it stands: those of the sense whose
// first gloss is `sense` (the sense the word's place asks for: の ending a question is the
// particle, not the noun) first, then the others in the dictionary's order. The word card and
// the grammar screen both name a word's type from these.
std::vector<std::string> tagsOf(const std::vector<Search::Sense>& senses, std::string_view sense);
// The grammar term of the first of those tags that has one; empty when none has.
std::string termOfSense(const std::vector<Search::Sense>& senses, std::string_view sense);

// The first class each side names; they agree when either side names none or when some
// dictionary class is among the splitting data's.
Comparison compare(const std::vector<std::string>& tags, const std::vector<Morpheme>& morphemes);

} // namespace Grammar::PartsOfSpeech
