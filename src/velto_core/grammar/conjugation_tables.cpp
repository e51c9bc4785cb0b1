/*
 * Spells out inflected forms by running the deinflection rules in reverse: a rule's dictionary
 * ending is replaced by its inflected one. build picks the verb or adjective rows by class, and
 * conjugate walks a row's reasons through step, which carries the word, its current class and the
 * position in the list from one rule to the next. A chain that no rule continues gives an empty
 * string, and build drops that row. cardLabel words its combinations like the row names, and
 * conjugationHighlight can fall back on such a name when no row has the word's text.
 */
#include "velto_core/grammar/conjugation_tables.h"

#include <algorithm>

#include "velto_core/grammar/deinflect_rules.h"
#include "velto_core/grammar/word_class.h"

namespace Grammar {
namespace {

// Sizes are in bytes. A suffix of whole UTF-8 characters can only match at a character boundary,
// so step can cut that many bytes without splitting a kana.
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The reasons must be spelled and ordered as in the rule table, innermost first; a misspelt one
// matches no rule and its row silently drops out of build.
struct Row {
    const char* name;
    std::vector<std::string> reasons;
    const char* formality;
};

const std::vector<Row>& verbRows() {
    static const std::vector<Row> rows = {
        {"non-past", {}, "plain"},
        {"negative", {"negative"}, "plain"},
        {"past", {"past"}, "plain"},
        {"past negative", {"negative", "past"}, "plain"},
        {"polite", {"polite"}, "polite"},
        {"polite negative", {"polite", "negative"}, "polite"},
        {"polite past", {"polite", "past"}, "polite"},
        {"polite past negative", {"polite", "negative", "past"}, "polite"},
        {"te-form", {"te-form"}, "plain"},
        {"negative te-form", {"negative", "negative te-form"}, "plain"},
        {"volitional", {"volitional"}, "plain"},
        {"polite volitional", {"polite", "volitional"}, "polite"},
        {"imperative", {"imperative"}, "plain"},
        {"conditional (ba)", {"conditional (ba)"}, "plain"},
        {"conditional (tara)", {"conditional (tara)"}, "plain"},
        {"potential", {"potential"}, "plain"},
        {"passive", {"passive"}, "plain"},
        {"causative", {"causative"}, "plain"},
        {"causative-passive", {"causative-passive"}, "plain"},
        {"desire", {"desire"}, "plain"},
    };
    return rows;
}

const std::vector<Row>& adjectiveRows() {
    static const std::vector<Row> rows = {
        {"non-past", {}, "plain"},
        {"negative", {"negative"}, "plain"},
        {"past", {"past"}, "plain"},
        {"past negative", {"negative", "past"}, "plain"},
        {"polite", {"polite"}, "polite"},
        {"polite negative", {"polite", "negative"}, "polite"},
        {"polite past", {"polite", "past"}, "polite"},
        {"te-form", {"te-form"}, "plain"},
        {"adverb", {"adverb"}, "plain"},
        {"conditional (ba)", {"conditional (ba)"}, "plain"},
        {"conditional (tara)", {"conditional (tara)"}, "plain"},
        {"volitional", {"volitional"}, "plain"},
        {"noun (sa)", {"noun (sa)"}, "plain"},
    };
    return rows;
}

// One forward step: the most specific rule (longest dictionary ending) that builds the
// leading reasons from a word of class `cls` and can be followed by the rest.
bool step(std::string& word, std::uint32_t& cls, const std::vector<std::string>& reasons, std::size_t& at) {
    const rules::Rule* best = nullptr;
    std::size_t bestTaken = 0;
    // Only a strictly better rule replaces best, so on a full tie the earlier one in the table
    // stays: the potential of 食べる is 食べられる, because that rule is added before the one for 食べれる.
    for (const rules::Rule& rule : rules::table().rules) {
        if ((rule.outClass & cls) == 0 || !endsWith(word, rule.to)) continue;
        const std::size_t n = rule.reasons.size();
        // The length test must come first, or equal would read past the end of reasons.
        if (at + n > reasons.size() || !std::equal(rule.reasons.begin(), rule.reasons.end(), reasons.begin() + at))
            continue;
        const bool more = at + n < reasons.size();
        // A rule without inClasses yields a form nothing can attach to, so it may only finish the
        // chain.
        if (more && rule.inClasses == 0) continue;
        // The shortest remaining word wins ties badly (する vs 勉強する); prefer longer endings,
        // then rules that consume more steps at once.
        if (!best || rule.to.size() > best->to.size() || (rule.to.size() == best->to.size() && n > bestTaken)) {
            // For the past of 行く, the ending 行く outranks plain く, which gives 行った and not 行いた.
            best = &rule;
            bestTaken = n;
        }
    }
    if (!best) return false;
    word = word.substr(0, word.size() - best->to.size()) + best->from;
    // The new class decides what may follow: polite turns 書く into 書きます, and the masu class then
    // lets past make 書きました.
    cls = best->inClasses;
    at += bestTaken;
    return true;
}

} // namespace

std::string conjugate(const std::string& dictionaryForm, std::uint32_t wordClass,
                      const std::vector<std::string>& reasons) {
    std::string word = dictionaryForm;
    std::uint32_t cls = wordClass;
    std::size_t at = 0;
    // An empty list returns the word unchanged, which fills the non-past row. Rules in the table
    // carry at least one reason, so at grows with each step and the loop ends.
    while (at < reasons.size())
        if (!step(word, cls, reasons, at)) return {};
    return word;
}

namespace ConjugationTables {

std::vector<ConjugationForm> build(const std::string& dictionaryForm, std::uint32_t wordClass) {
    const std::vector<Row>* rows = nullptr;
    // Verb bits are tested first, so they win if an adjective bit is set as well.
    if (wordClass & (kIchidan | kGodan | kSuru | kKuru | kZuru)) rows = &verbRows();
    else if (wordClass & kAdjectiveI) rows = &adjectiveRows();
    if (!rows || dictionaryForm.empty()) return {};
    const std::uint32_t cls = wordClass & kDictionaryClasses;
    std::vector<ConjugationForm> out;
    for (const Row& row : *rows) {
        std::string text = conjugate(dictionaryForm, cls, row.reasons);
        if (!text.empty()) out.push_back(ConjugationForm{row.name, std::move(text), row.formality});
    }
    return out;
}

std::string rowName(const std::vector<std::string>& reasons) {
    // A list found in both tables has the same name in each, so the search order does not affect
    // the result.
    for (const auto* rows : {&verbRows(), &adjectiveRows()})
        for (const Row& row : *rows)
            if (row.reasons == reasons) return row.name;
    return {};
}

CardLabel cardLabel(const std::string& tense, const std::string& polarity, const std::string& formality,
                    const std::string& formType) {
    if (!formType.empty()) return {"form", formType};
    std::string name;
    auto add = [&](const std::string& part) {
        if (!part.empty()) name += (name.empty() ? "" : " ") + part;
    };
    // The order polite, past, negative follows the row names, so all three together give "polite
    // past negative", as in verbRows. Other values add nothing.
    if (formality == "polite") add("polite");
    if (tense == "past") add("past");
    if (polarity == "negative") add("negative");
    if (name.empty()) return {};
    return {"combination", name};
}

} // namespace ConjugationTables

std::size_t conjugationHighlight(const std::vector<ConjugationForm>& forms, const std::string& word,
                                 const std::string& key) {
    // Texts get a full pass before names, so a later row with the right text beats an earlier one
    // with the right name. Potential and passive of 食べる are both 食べられる, so that word marks the
    // potential row, index 15.
    for (std::size_t i = 0; i < forms.size(); ++i)
        if (!word.empty() && forms[i].text == word) return i;
    for (std::size_t i = 0; i < forms.size(); ++i)
        if (!key.empty() && forms[i].name == key) return i;
    return kNoHighlight;
}

} // namespace Grammar
