#pragma once
// Word splitting engines for the console tool and tests: MeCab over an installed dictionary
// ("mecab"), or dictionary maximum matching over the word dictionary ("maxmatch").
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <mutex>
#include <vector>

#include "velto_core/search/dict_search.h"
#include "velto_core/text/token.h"

namespace Grammar { class IUniDicSource; }

namespace Segmenter { class WordIndex; }

namespace Tokenizer {

struct Options {
    std::uint32_t maxWordLength = 20;   // code points a dictionary match may span
    bool bidirectional = false;         // match from both ends and keep the better split
    bool groupUnknown = true;           // unknown text stands as one word per script run
    bool frequencyWeighted = true;      // equal splits are decided by word frequency
    bool morphRecheck = false;          // unknown runs are split again with the UniDic source
};

// The word dictionary as the engines see it: which texts are words, their entries and how
// common they are. Loads its word list on first use (shared by every copy of one database).
class JMDictTokenizerDict {
public:
    explicit JMDictTokenizerDict(const Search::DictSearch::JmdictTable* jmdict);

    bool contains(std::u32string_view word) const;
    // Higher for commoner words; 0 for a text that is no word.
    unsigned frequency(std::u32string_view word) const;
    // The best entry of a word, 0 when it is none.
    std::uint32_t entryOf(std::u32string_view word) const;
    bool available() const { return m_jmdict != nullptr; }

private:
    const Segmenter::WordIndex* index() const;

    const Search::DictSearch::JmdictTable* m_jmdict;
    mutable std::shared_ptr<const Segmenter::WordIndex> m_index;
    mutable std::mutex m_mutex;
    mutable std::unordered_map<std::u32string, unsigned> m_frequencies;
};

class ITokenizer {
public:
    virtual ~ITokenizer() = default;
    virtual std::vector<Token> tokenize(std::string_view text) = 0;
    virtual const char* name() const = 0;
};

// MeCab when its dictionary is installed and loads, else maximum matching. `source` (may be
// null) is kept, not owned, and must outlive the tokenizer.
std::unique_ptr<ITokenizer> makeTokenizer(const JMDictTokenizerDict& dict, Options options,
                                          const Grammar::IUniDicSource* source);
// The maximum-matching engine alone.
std::unique_ptr<ITokenizer> makeMaxMatchTokenizer(const JMDictTokenizerDict& dict, Options options,
                                                  const Grammar::IUniDicSource* source);

// The folder of the MeCab dictionary in use (one the program fetched, else the system's
// IPADIC in UTF-8); empty when none is installed.
std::string mecabDictionaryDir();

} // namespace Tokenizer
