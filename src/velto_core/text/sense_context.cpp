#include "velto_core/text/sense_context.h"

namespace SenseContext {
namespace {

// A word whose place names its sense. `self` is the word's own morpheme and `after` the one
// just after it, in ReadingContext::matches' terms (an empty condition always holds); the
// first row that holds decides. `sense` lists the glosses that name the sense, split by '|'.
struct SenseRow {
    const char* writing;
    const char* self;
    const char* after;
    const char* sense;
    const char* reason;
};

// EDICT's よ has no sense of its own for the sentence-ending particle (帰ろうよ): all its senses
// are calls ("hey", "yo"), so no row names one.
const SenseRow kSenseRows[] = {
    {"の", "@助詞,終助詞", "？|?|か", "indicates question|indicates a question",
     "ending a question (どこへ行くの？): the asking の, not the possessive"},
    {"の", "@助詞,終助詞", "", "indicates a confident conclusion",
     "ending a statement (そうなの。): the explaining の, not the possessive"},
    {"の", "@名詞,非自立", "", "nominalizes verbs and adjectives",
     "after a verb or adjective (食べるのが好き, 行くのです): the の that makes it a noun, not 野 \"field\""},
    {"と", "@助詞,格助詞,引用", "", "used for quoting (thoughts, speech, etc.)",
     "after a clause, before a verb of saying or thinking (開花したと発表した): the quoting と, not \"if\""},
    {"と", "@助詞,並立助詞", "", "and", "between nouns it joins (猫と犬): \"and\""},
    {"と", "@助詞,格助詞,一般", "", "with", "after whom one does something with (友達と会う): \"with\""},
    // After a verb's て form the analyser reads 下さる helping the verb: its sense "to kindly do
    // for one" (the request 座って下さい makes), not "to give"; the expression 下さい, where it is
    // the entry, has "please (do for me)".
    {"ください", "@動詞,非自立", "", "please (do for me)|to kindly do for one",
     "after a verb's て form: asking someone to do it, not \"to give\""},
    {"下さい", "@動詞,非自立", "", "please (do for me)|to kindly do for one", "the same written in kanji (座って下さい)"},
};

bool isOneOf(std::string_view gloss, std::string_view alternatives) {
    while (true) {
        const std::size_t bar = alternatives.find('|');
        const std::string_view name = alternatives.substr(0, bar);
        if (gloss == name || (gloss.size() > name.size() + 1 && gloss.substr(0, name.size()) == name &&
                              gloss.substr(name.size(), 2) == " ("))
            return true;
        if (bar == std::string_view::npos) return false;
        alternatives.remove_prefix(bar + 1);
    }
}

} // namespace

std::string_view wanted(const ReadingContext::Sentence& s, std::size_t first, std::size_t last,
                        std::string_view writing) {
    // Each row speaks of a single morpheme.
    if (first + 1 != last || last > s.morphemes.size()) return {};
    for (const SenseRow& row : kSenseRows) {
        if (writing != row.writing) continue;
        if (*row.self && !ReadingContext::matches(s, s.morphemes[first], row.self)) continue;
        if (*row.after && (last >= s.morphemes.size() || !ReadingContext::matches(s, s.morphemes[last], row.after)))
            continue;
        return row.sense;
    }
    return {};
}

std::string senseNamed(const std::vector<Search::Sense>& senses, std::string_view glosses) {
    if (glosses.empty()) return {};
    for (const Search::Sense& sense : senses)
        for (const std::string& gloss : sense.glosses)
            if (isOneOf(gloss, glosses)) return sense.glosses.front();
    return {};
}

std::vector<std::string> glossesLeadingWith(const std::vector<Search::Sense>& senses, std::string_view sense) {
    std::vector<std::string> out;
    std::size_t lead = senses.size();
    for (std::size_t i = 0; i < senses.size() && !sense.empty(); ++i)
        if (!senses[i].glosses.empty() && senses[i].glosses.front() == sense) {
            lead = i;
            break;
        }
    if (lead < senses.size()) out = senses[lead].glosses;
    for (std::size_t i = 0; i < senses.size(); ++i)
        if (i != lead) out.insert(out.end(), senses[i].glosses.begin(), senses[i].glosses.end());
    return out;
}

} // namespace SenseContext
