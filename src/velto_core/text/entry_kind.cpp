/*
 * Turns the part-of-speech labels of two sources, the dictionary's codes and the analyser's
 * Japanese names, into one set of bits. An entry and a word of a text can then be compared with a
 * bitwise and, where one shared bit is enough, so a label that maps to several bits matches more
 * entries. A mask can also be turned back into a single English word.
 */
#include "velto_core/text/entry_kind.h"

#include <utility>

namespace EntryKind {

std::uint32_t ofCodes(const std::vector<std::string>& codes) {
    static const std::pair<std::string_view, std::uint32_t> kCodes[] = {
        {"n", kNoun},           {"n-adv", kNoun | kAdverb}, {"n-t", kNoun},         {"n-pr", kNoun},
        {"n-pref", kNoun},      {"n-suf", kNoun | kSuffix}, {"adj-no", kNoun},      {"pn", kPronoun},
        {"prt", kParticle},     {"conj", kConjunction},     {"adv", kAdverb},       {"adv-to", kAdverb},
        {"int", kInterjection}, {"adj-pn", kPrenominal},    {"aux", kAuxiliary},    {"aux-v", kAuxiliary},
        {"aux-adj", kAuxiliary}, {"cop", kAuxiliary},       {"cop-da", kAuxiliary}, {"suf", kSuffix},
        {"ctr", kSuffix},       {"pref", kPrefix},          {"adj-na", kNaAdjective}, {"adj-t", kNaAdjective},
        {"exp", kExpression},   {"num", kNumber},           {"adj-i", kAdjectiveI}, {"adj-ix", kAdjectiveI},
    };
    std::uint32_t kinds = 0;
    for (const std::string& c : codes) {
        // Verb codes are a large family (v1, v5k, vs-i), so the first letter decides instead of
        // the table. Plain vi, vt and vs are left out because they mark transitivity or a noun
        // that takes する: n with vs sets only the noun bit.
        if (c.size() >= 2 && c[0] == 'v' && c != "vi" && c != "vt" && c != "vs") kinds |= kVerb;
        for (const auto& [code, kind] : kCodes)
            if (c == code) kinds |= kind;
    }
    return kinds;
}

// The second field only refines nouns and particles; a value not named here falls to the plain
// kind of its group.
std::uint32_t ofAnalyserPos(std::string_view pos, std::string_view subPos) {
    if (pos == "名詞") {
        if (subPos == "代名詞") return kPronoun;
        if (subPos == "形容動詞語幹") return kNaAdjective | kNoun;
        if (subPos == "副詞可能") return kNoun | kAdverb;
        if (subPos == "数") return kNumber | kNoun;
        if (subPos == "接尾") return kSuffix | kNoun;
        // IPADIC puts the そう of 降るそうだ here, a noun in form only, so the noun bit stays unset.
        if (subPos == "特殊") return kAuxiliary;
        return kNoun;
    }
    if (pos == "助詞") {
        if (subPos == "連語") return kParticle | kExpression;
        if (subPos == "接続助詞") return kParticle | kConjunction;
        return kParticle;
    }
    if (pos == "助動詞") return kAuxiliary;
    if (pos == "動詞") return kVerb;
    if (pos == "形容詞") return kAdjectiveI;
    if (pos == "連体詞") return kPrenominal;
    if (pos == "副詞") return kAdverb;
    if (pos == "接続詞") return kConjunction;
    if (pos == "感動詞" || pos == "フィラー") return kInterjection | kExpression;
    if (pos == "接頭詞") return kPrefix;
    return 0;
}

std::string name(std::uint32_t kinds) {
    static const std::pair<std::uint32_t, const char*> kNames[] = {
        {kPronoun, "pronoun"},         {kParticle, "particle"},       {kConjunction, "conjunction"},
        {kPrenominal, "prenominal"},   {kAuxiliary, "auxiliary"},     {kVerb, "verb"},
        {kAdjectiveI, "i-adjective"},  {kNaAdjective, "na-adjective"}, {kInterjection, "interjection"},
        {kAdverb, "adverb"},           {kExpression, "expression"},   {kNumber, "number"},
        {kNoun, "noun"},               {kSuffix, "suffix"},           {kPrefix, "prefix"},
    };
    // The order of the table decides, not that of the bits: noun with adverb gives "adverb", but
    // noun with suffix gives "noun".
    for (const auto& [kind, text] : kNames)
        if (kinds & kind) return text;
    return {};
}

} // namespace EntryKind
