/*
 * Translates dictionary tags and morpheme classes into one shared vocabulary of grammar terms and
 * checks whether the two sides overlap. termOfTag and termOfMorpheme do the translation and return
 * an empty string for what they don't map, which termOfSense and compare skip. tagsOf puts the
 * tags of the fitting sense first, and that order decides which term termOfSense returns. No state
 * is kept between calls.
 */
#include "velto_core/grammar/parts_of_speech.h"

#include <algorithm>

#include "velto_core/search/dict_search.h"
#include "velto_core/text/sense_context.h"

namespace Grammar::PartsOfSpeech {
namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

} // namespace

std::string termOfTag(const std::string& raw) {
    std::string tag = raw;
    // Spaces go first because most tests below compare the whole tag, so "adj-i " would otherwise
    // miss its term.
    tag.erase(std::remove(tag.begin(), tag.end(), ' '), tag.end());
    if (tag.empty()) return {};
    if (tag == "adj-i" || tag == "adj-ix") return "i-adjective";
    if (tag == "adj-na") return "na-adjective";
    if (tag == "adj-no" || tag == "adj-pn" || tag == "adj-f" || tag == "adj-t") return "pre-noun adjectival";
    // The verb families match by prefix, which takes in subtypes such as v5k or vs-i, while vi,
    // vt, vn and vr must match exactly.
    if (startsWith(tag, "v1") || startsWith(tag, "v5") || startsWith(tag, "vs") || startsWith(tag, "vk") ||
        startsWith(tag, "vz") || startsWith(tag, "v2") || startsWith(tag, "v4") || tag == "vi" || tag == "vt" ||
        tag == "vn" || tag == "vr")
        return "verb";
    // "num" also starts with n, so it is held back here to reach its own test further down. Other
    // tags with that start, such as n-suf, end as nouns.
    if (startsWith(tag, "n") && tag != "num") return "noun";
    if (tag == "pn") return "pronoun";
    if (startsWith(tag, "adv")) return "adverb";
    if (tag == "prt") return "particle";
    if (tag == "aux" || tag == "aux-v" || tag == "aux-adj" || tag == "cop" || tag == "cop-da") return "auxiliary";
    if (tag == "conj") return "conjunction";
    if (tag == "int") return "interjection";
    if (tag == "pref") return "prefix";
    if (tag == "suf") return "suffix";
    if (tag == "ctr") return "counter";
    if (tag == "num") return "numeric";
    if (tag == "exp") return "expression";
    return {};
}

// Matching by prefix lets a class with subdivisions after it, such as 動詞-一般, still give "verb". No
// entry is a prefix of another, so the order of the table does not affect the result: 助動詞 does not
// start with 動詞 or 助詞.
std::string termOfMorpheme(const std::string& pos) {
    static const std::pair<const char*, const char*> kTerms[] = {
        {"動詞", "verb"},           {"名詞", "noun"},         {"代名詞", "pronoun"},   {"形容詞", "i-adjective"},
        {"形状詞", "na-adjective"}, {"形容動詞", "na-adjective"}, {"副詞", "adverb"}, {"助詞", "particle"},
        {"助動詞", "auxiliary"},    {"連体詞", "pre-noun adjectival"}, {"接続詞", "conjunction"},
        {"感動詞", "interjection"}, {"接頭辞", "prefix"},     {"接頭詞", "prefix"},   {"接尾辞", "suffix"},
        {"数詞", "numeric"},
    };
    for (const auto& [jp, term] : kTerms)
        if (startsWith(pos, jp)) return term;
    return {};
}

std::vector<std::string> tagsOf(const std::vector<Search::Sense>& senses, std::string_view sense) {
    std::vector<std::string> out;
    // An index at or past the end means no sense leads, and the tags then simply follow the
    // dictionary's order.
    const std::size_t lead = SenseContext::senseIndexOf(senses, sense);
    // With the senses {n} and {prt, n} and the second one leading, the result is prt, n: the
    // lead's tags are copied whole, and later ones are added only if new.
    if (lead < senses.size()) out = senses[lead].pos;
    for (std::size_t i = 0; i < senses.size(); ++i)
        if (i != lead)
            for (const std::string& tag : senses[i].pos)
                if (std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(tag);
    return out;
}

std::string termOfSense(const std::vector<Search::Sense>& senses, std::string_view sense) {
    // Tags without a term are passed over, so an unmapped tag in front does not hide a usable one
    // behind it.
    for (const std::string& tag : tagsOf(senses, sense))
        if (std::string term = termOfTag(tag); !term.empty()) return term;
    return {};
}

Comparison compare(const std::vector<std::string>& tags, const std::vector<Morpheme>& morphemes) {
    std::vector<std::string> dictionary, splitting;
    for (const std::string& tag : tags)
        if (std::string t = termOfTag(tag); !t.empty()) dictionary.push_back(t);
    for (const Morpheme& m : morphemes)
        if (std::string t = termOfMorpheme(m.partOfSpeech); !t.empty()) splitting.push_back(t);
    Comparison out;
    if (!dictionary.empty()) out.dictionary = dictionary.front();
    if (!splitting.empty()) out.splitting = splitting.front();
    // With one side empty there is nothing to contradict, so agree keeps its default of true.
    if (dictionary.empty() || splitting.empty()) return out;
    // Any shared term is enough, not just the first ones: noun and verb against verb agree,
    // although the two terms reported are noun and verb.
    out.agree = std::any_of(dictionary.begin(), dictionary.end(), [&](const std::string& d) {
        return std::find(splitting.begin(), splitting.end(), d) != splitting.end();
    });
    return out;
}

} // namespace Grammar::PartsOfSpeech
