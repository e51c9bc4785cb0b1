#pragma once
// The sense of a word that its place in the sentence asks for, where the dictionary lists it
// under several: a particle ending a question (どこへ行くの？: "indicates question", not the
// possessive), a quoting と (開花したと発表した: "used for quoting", not "if"), 下さい after a
// verb's て form ("to kindly do for one", not "to give"). The analyser's part of speech of the word and its
// neighbours decide; the rows of sense_context.cpp are the data, each with its reason. The
// chosen sense leads the word's meanings; the others follow in the dictionary's order.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "velto_core/search/dict_search.h"
#include "velto_core/text/reading_context.h"

namespace SenseContext {

// The glosses that name the sense the word over morphemes [first, last) asks for, split by
// '|' (either names it); empty when its place asks for none.
std::string_view wanted(const ReadingContext::Sentence& s, std::size_t first, std::size_t last,
                        std::string_view writing);

// The first gloss of the entry's sense that one of `glosses` (split by '|') names, a gloss
// of that sense being one of them as it stands or before a note in brackets; empty when the
// entry has no such sense (the dictionary's order stands).
std::string senseNamed(const std::vector<Search::Sense>& senses, std::string_view glosses);

// The entry's glosses with the sense whose first gloss is `sense` first, the rest in the
// dictionary's order; the dictionary's order when `sense` is empty or starts no sense.
// The place among `senses` of the one whose first gloss is `sense`; senses.size() when none is.
std::size_t senseIndexOf(const std::vector<Search::Sense>& senses, std::string_view sense);
std::vector<std::string> glossesLeadingWith(const std::vector<Search::Sense>& senses, std::string_view sense);

} // namespace SenseContext
