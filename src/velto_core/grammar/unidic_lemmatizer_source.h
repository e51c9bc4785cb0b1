#pragma once
// The morpheme source the lemmatizer and the tokenizer read, over the UniDic table of a
// dictionary search. Without that table every answer is empty.
#include "velto_core/grammar/lemmatizer.h"
#include "velto_core/search/dict_search.h"

namespace Grammar {

class UniDicLemmatizerSource : public IUniDicSource {
public:
    // Not owned; may be null; must outlive this object.
    explicit UniDicLemmatizerSource(const Search::DictSearch::UnidicTable* unidic) : m_unidic(unidic) {}
    ~UniDicLemmatizerSource() override;

    Search::UniDicEntry lookup(std::string_view surface) const override;
    std::string longestPrefix(std::string_view text) const override;
    std::vector<MorphCandidate> commonPrefixes(std::string_view text) const override;
    std::vector<Search::UniDicPrefixCost> commonPrefixCosts(std::string_view text) const override;
    MorphCandidate morpheme(std::string_view surface) const override;

private:
    const Search::DictSearch::UnidicTable* m_unidic;
};

} // namespace Grammar
