#pragma once
// Dictionary forms from the morpheme dictionary (UniDic): a word's lemma with its part of
// speech and conjugation, and a phrase split into morphemes. The dictionary is reached
// through IUniDicSource so that the caller decides where it comes from.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velto_core/search/dict_search.h"

namespace Grammar {

struct MorphCandidate {
    std::string surface;
    std::string lemma;
    std::string reading;
    std::string pos;
    std::string conjType;
    std::string conjForm;
    int cost = 0;
};

class IUniDicSource {
public:
    virtual ~IUniDicSource() = default;
    virtual Search::UniDicEntry lookup(std::string_view surface) const = 0;
    virtual std::string longestPrefix(std::string_view text) const = 0;
    virtual std::vector<MorphCandidate> commonPrefixes(std::string_view text) const = 0;
    virtual std::vector<Search::UniDicPrefixCost> commonPrefixCosts(std::string_view text) const = 0;
    virtual MorphCandidate morpheme(std::string_view surface) const = 0;
};

struct LemmaResult {
    std::string surface;
    std::string lemma;
    std::string reading;
    std::string pos;
    std::string conjType;
    std::string conjForm;
    bool found = false;      // the morpheme dictionary knows the word (or its stem)
    bool fallback = false;   // the lemma came from the deinflector, not from the word itself
};

class Lemmatizer {
public:
    using StemFunction = std::function<std::string(std::string_view)>;

    // The source must outlive the lemmatizer.
    Lemmatizer(const IUniDicSource& source, StemFunction stem);

    // The word as one morpheme; when the dictionary lacks it, its deinflected stem; when that
    // fails too, the word itself, not found.
    LemmaResult lemmatize(std::string_view word) const;
    // The phrase split into its cheapest sequence of morphemes, each lemmatised; a stretch no
    // morpheme covers becomes one not-found result per character run.
    std::vector<LemmaResult> analyze(std::string_view phrase) const;

private:
    const IUniDicSource& m_source;
    StemFunction m_stem;
};

} // namespace Grammar
