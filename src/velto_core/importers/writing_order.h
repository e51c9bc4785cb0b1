#pragma once
// The order an entry's writings stand in wherever the program shows them: the common writing
// first (見る before 観る, 会う before 逢う). EDICT gives each writing a line of its own and
// marks every line of a common word (P), so neither its order nor its marks tell which
// writing is the everyday one. The order is decided once, when the dictionary is built, and
// stored as the writings' order; the id of an entry stays its file headword's.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Import {

struct EdictEntry;

// What decided the order, as stored with the dictionary.
inline constexpr const char* kOrderByJmdict = "JMdict's order of the writings, the analyser's costs";
inline constexpr const char* kOrderByCosts = "the analyser's costs";

// Reorders each entry's writings, the commonest first: the order of JMdict itself where
// `jmdict` (a jmdict-simplified document, may be null) lists the entry, its writings marked
// common first; the other writings after those, by the morpheme dictionary's cost of each as
// one word, lowered for a writing whose rarest kanji many of the dictionary's writings use.
// Writings nothing tells apart keep the file's order. Returns what decided.
const char* orderWritings(std::vector<EdictEntry>& entries, const nlohmann::json* jmdict);

} // namespace Import
