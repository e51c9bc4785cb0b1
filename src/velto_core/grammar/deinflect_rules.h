#pragma once
// The table of inflection rules. Each rule undoes one inflection step: an ending `from` on a
// word of a class in `inClasses` becomes `to`, giving a word of class `outClass`.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Grammar::rules {

struct Rule {
    std::string from;
    std::string to;
    std::uint32_t inClasses = 0;   // 0: the form ends the chain (nothing inflects it further)
    std::uint32_t outClass = 0;
    std::vector<std::string> reasons;   // grammar terms, innermost first
};

struct RuleTable {
    std::vector<Rule> rules;
    // Rules by the last UTF-8 character of `from`, so a word only meets rules that can match.
    std::unordered_map<std::string, std::vector<std::uint32_t>> byLastCharacter;
};

const RuleTable& table();

// The last UTF-8 character of a text (empty for an empty text).
std::string lastCharacter(const std::string& text);

} // namespace Grammar::rules
