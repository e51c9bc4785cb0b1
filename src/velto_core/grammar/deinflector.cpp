/*
 * Works breadth-first from an inflected word back to dictionary forms, undoing one rule of the
 * table per step, then keeps the forms that end like a word of their class and ranks them. The
 * node list in deinflect is both the work queue and the pool of results: the rule table supplies
 * steps by last character, looksLikeDictionaryForm filters what was reached, and the installed
 * validator marks the readings it confirms. That validator is process-wide state behind a mutex,
 * so it has to be installed before a call whose readings are to be validated.
 */
#include "velto_core/grammar/deinflector.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "velto_core/grammar/deinflect_rules.h"
#include "velto_core/grammar/word_class.h"
#include "velto_core/metrics/metrics.h"

namespace Grammar {
namespace {

std::mutex g_validatorMutex;
std::shared_ptr<const FormValidator> g_validator;

// Copies the pointer under the lock and lets the caller run the validator after the lock is
// released. A replacement made meanwhile cannot destroy the function in use, since the copy keeps
// it alive.
std::shared_ptr<const FormValidator> currentValidator() {
    std::lock_guard lock(g_validatorMutex);
    return g_validator;
}

struct Node {
    std::string form;
    std::uint32_t mask;
    // The class of the input word is unknown, so this node skips the class test on rules and is
    // never reported as a reading.
    bool original;
    std::vector<std::string> reasons;   // outermost first while searching
    std::vector<std::string> chain;
    std::vector<std::uint32_t> rules;   // outermost first while searching
};

// Rules can feed one another, so both limits bound the search. The depth is counted in reasons,
// not rules: a rule carrying two reasons uses up two of the eight.
constexpr std::size_t kMaxCandidates = 256;
constexpr std::size_t kMaxDepth = 8;

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The kana before the final る of an ichidan verb is of the i or e row (or a kanji).
bool ichidanStemOk(const std::string& form) {
    // る takes three bytes in UTF-8, so a form this short has no stem in front of it, and the first
    // byte read below would not exist.
    if (form.size() <= 3) return false;
    const std::string before = rules::lastCharacter(form.substr(0, form.size() - 3));
    static const std::unordered_set<std::string> kAllowed = {
        "い", "き", "ぎ", "し", "じ", "ち", "ぢ", "に", "ひ", "び", "ぴ", "み", "り", "え", "け", "げ", "せ", "ぜ",
        "て", "で", "ね", "へ", "べ", "ぺ", "め", "れ"};
    const auto c = static_cast<unsigned char>(before[0]);
    // Kana are three bytes led by 0xE3, while common kanji start with a higher byte. So 食べる passes
    // through べ in the list, 見る passes because 見 is no kana, and ある fails on あ.
    const bool kana = before.size() == 3 && c == 0xE3;
    return !kana || kAllowed.count(before) > 0;
}

} // namespace

void setFormValidator(FormValidator validator) {
    std::lock_guard lock(g_validatorMutex);
    // An empty function is stored as a null pointer, so one null test tells readers that no
    // validator is installed.
    g_validator = validator ? std::make_shared<const FormValidator>(std::move(validator)) : nullptr;
}

bool hasFormValidator() { return currentValidator() != nullptr; }

bool isDictionaryWord(const std::string& form) {
    const auto validator = currentValidator();
    return validator && (*validator)(form, kDictionaryClasses);
}

// The first class bit found, in the order tested here, decides alone; a mask with several bits is
// not tried against the later ones.
bool looksLikeDictionaryForm(const std::string& form, std::uint32_t wordClass) {
    if (form.empty()) return false;
    if (wordClass & kSuru) return endsWith(form, "する") || form == "為る";
    // ずる is six bytes, so at least one character must stand before it, whereas する counts as a word
    // by itself.
    if (wordClass & kZuru) return endsWith(form, "ずる") && form.size() > 6;
    if (wordClass & kCopula) return form == "だ" || form == "です";
    if (wordClass & kKuru) return form == "くる" || form == "来る" || endsWith(form, "来る");
    if (wordClass & kIchidan) return endsWith(form, "る") && ichidanStemOk(form);
    if (wordClass & kAdjectiveI) return endsWith(form, "い") && form.size() > 3;
    if (wordClass & kGodan) {
        static const char* kEnds[] = {"う", "く", "ぐ", "す", "つ", "ぬ", "ぶ", "む", "る"};
        return form.size() > 3 && std::any_of(std::begin(kEnds), std::end(kEnds),
                                              [&](const char* e) { return endsWith(form, e); });
    }
    return false;
}

std::vector<Deinflection> deinflect(const std::string& word) {
    static Velto::Metrics::Site site{"Grammar::deinflect"};
    Velto::Metrics::ScopedTimer timer(site);
    const rules::RuleTable& table = rules::table();
    std::vector<Node> nodes;
    // The chain starts with the word itself, so in each reading chain[0] is the input and chain[1]
    // the form one step in, which BaseStemmer::String relies on.
    nodes.push_back(Node{word, kAnyClass, true, {}, {word}, {}});
    std::vector<Deinflection> out;
    for (std::size_t n = 0; n < nodes.size() && nodes.size() < kMaxCandidates; ++n) {
        if (nodes[n].reasons.size() >= kMaxDepth) continue;
        const auto bucket = table.byLastCharacter.find(rules::lastCharacter(nodes[n].form));
        if (bucket == table.byLastCharacter.end()) continue;
        for (const std::uint32_t index : bucket->second) {
            const rules::Rule& rule = table.rules[index];
            // This reference is taken afresh for each rule because the push_back below may
            // reallocate the list; the child holds copies, so nothing of the old storage is used
            // afterwards.
            const Node& node = nodes[n];
            if (!node.original && (node.mask & rule.inClasses) == 0) continue;
            if (!endsWith(node.form, rule.from) || (node.form.size() == rule.from.size() && rule.to.empty())) continue;
            // With a rule from ない to る, for example, 食べない loses its six-byte ending and becomes
            // 食べる.
            std::string next = node.form.substr(0, node.form.size() - rule.from.size()) + rule.to;
            if (next.empty()) continue;
            Node child{std::move(next), rule.outClass, false, node.reasons, node.chain, node.rules};
            child.rules.push_back(index);
            // Reasons of a rule are innermost first; while walking inwards they go in front.
            child.reasons.insert(child.reasons.end(), rule.reasons.rbegin(), rule.reasons.rend());
            child.chain.push_back(child.form);
            // The first path to a form and class is kept, and rules that lead back to an earlier
            // form cannot circle. The same form under another mask stays, as different rules may
            // apply to it.
            const bool seen = std::any_of(nodes.begin(), nodes.end(), [&](const Node& other) {
                return other.form == child.form && other.mask == child.mask;
            });
            if (seen) continue;
            nodes.push_back(std::move(child));
            if (nodes.size() >= kMaxCandidates) break;
        }
    }
    // Fetched once, so all readings of this call are judged by the same validator even if another
    // is installed meanwhile.
    const auto validator = currentValidator();
    for (const Node& node : nodes) {
        if (node.original || (node.mask & kDictionaryClasses) == 0) continue;
        if (!looksLikeDictionaryForm(node.form, node.mask)) continue;
        Deinflection d;
        d.form = node.form;
        d.wordClass = node.mask & kDictionaryClasses;
        // The search collected the steps outermost first, so [past, negative] turns into
        // [negative, past]. The chain is copied unreversed, since it runs from the input inwards.
        d.reasons.assign(node.reasons.rbegin(), node.reasons.rend());
        d.chain = node.chain;
        d.rules.assign(node.rules.rbegin(), node.rules.rend());
        d.validated = validator && (*validator)(d.form, d.wordClass);
        out.push_back(std::move(d));
    }
    // Breadth-first order already puts shorter chains first; validated readings go before.
    std::stable_sort(out.begin(), out.end(), [](const Deinflection& a, const Deinflection& b) {
        if (a.validated != b.validated) return a.validated;
        return a.reasons.size() < b.reasons.size();
    });
    return out;
}

} // namespace Grammar
