#pragma once
// Word classes of the dictionary (JMdict tags) against those of the word-splitting data
// (UniDic morphemes), brought to one set of grammar terms so the two can be compared.
#include <string>
#include <vector>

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

// The first class each side names; they agree when either side names none or when some
// dictionary class is among the splitting data's.
Comparison compare(const std::vector<std::string>& tags, const std::vector<Morpheme>& morphemes);

} // namespace Grammar::PartsOfSpeech
