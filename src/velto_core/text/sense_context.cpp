#include "velto_core/text/sense_context.h"

#include "velto_core/text/unicode_convert.h"

namespace SenseContext {
namespace {

// A word whose place names its sense. `self` is the word's own morpheme and `after` the one
// just after it, in ReadingContext::matches' terms; `around` names a class of the words around
// it (kPlaces); an empty condition always holds. The first row that holds decides. `sense`
// lists the glosses that name the sense, split by '|'.
struct SenseRow {
    const char* writing;
    const char* self;
    const char* after;
    const char* around;
    const char* sense;
    const char* reason;
};

// EDICT's よ has no sense of its own for the sentence-ending particle (帰ろうよ): all its senses
// are calls ("hey", "yo"), so no row names one.
const SenseRow kSenseRows[] = {
    {"の", "@助詞,終助詞", "？|?|か", "", "indicates question|indicates a question",
     "ending a question (どこへ行くの？): the asking の, not the possessive"},
    {"の", "@助詞,終助詞", "", "", "indicates a confident conclusion",
     "ending a statement (そうなの。): the explaining の, not the possessive"},
    {"の", "@名詞,非自立", "", "", "nominalizes verbs and adjectives",
     "after a verb or adjective (食べるのが好き, 行くのです): the の that makes it a noun, not 野 \"field\""},
    {"と", "@助詞,格助詞,引用", "", "", "used for quoting (thoughts, speech, etc.)",
     "after a clause, before a verb of saying or thinking (開花したと発表した): the quoting と, not \"if\""},
    // The analyser reads と between two nouns as joining them (友達と映画を見に行った: 並立助詞)
    // even where the first is the one the deed is done with; a person or companion cannot be
    // the thing seen, eaten or bought, so with one before it and a deed after it, と is "with".
    {"と", "@助詞,並立助詞", "", "companion before, deed after", "with",
     "after a person or companion, before a deed whose object or goal is no person (友達と映画を見に行った): \"with\""},
    {"と", "@助詞,並立助詞", "", "", "and", "between nouns it joins (猫と犬): \"and\""},
    {"と", "@助詞,格助詞,一般", "", "", "with", "after whom one does something with (友達と会う): \"with\""},
    // After a verb's て form the analyser reads 下さる helping the verb: its sense "to kindly do
    // for one" (the request 座って下さい makes), not "to give"; the expression 下さい, where it is
    // the entry, has "please (do for me)".
    {"ください", "@動詞,非自立", "", "", "please (do for me)|to kindly do for one",
     "after a verb's て form: asking someone to do it, not \"to give\""},
    {"下さい", "@動詞,非自立", "", "", "please (do for me)|to kindly do for one",
     "the same written in kanji (座って下さい)"},
};

std::string surfaceOf(const ReadingContext::Sentence& s, const MorphemeBounds::Morpheme& m) {
    if (m.end > s.text.size() || m.begin >= m.end) return {};
    return UnicodeConvert::detail::utf32ToUtf8(s.text.substr(m.begin, m.end - m.begin));
}

bool endsWithAny(const std::string& text, std::string_view endings) {
    while (!endings.empty()) {
        const std::size_t bar = endings.find('|');
        const std::string_view e = endings.substr(0, bar);
        if (text.size() >= e.size() && text.compare(text.size() - e.size(), e.size(), e) == 0) return true;
        endings = bar == std::string_view::npos ? std::string_view() : endings.substr(bar + 1);
    }
    return false;
}

// The ends of a noun for a person, kinsman or fellow (学生, 医者, 恋人, 同僚, 両親, 母, 妹, 友達,
// 子供たち), titles after a name (田中さん) among them.
constexpr std::string_view kPersonEndings =
    "達|たち|人|者|員|生|師|士|氏|友|僚|族|親|母|父|兄|姉|弟|妹|夫|妻|娘|息子|さん|様|君|ちゃん";
// The analyser's suffixes that make a person of the noun before them.
constexpr std::string_view kPersonSuffixes = "達|たち|さん|様|君|ちゃん";
// The pronouns that name no person: demonstratives of a thing, place or direction, and questions.
constexpr std::string_view kNoPersonPronouns =
    "これ|それ|あれ|どれ|ここ|そこ|あそこ|どこ|こちら|そちら|あちら|どちら|こっち|そっち|あっち|どっち|何|なに|なん|いつ";

// A noun for a person or companion: a person's name, a personal pronoun, a noun with an ending
// of kPersonEndings, or the analyser's person suffix (田中|さん).
bool isPerson(const ReadingContext::Sentence& s, const MorphemeBounds::Morpheme& m) {
    if (m.pos != "名詞" || m.subPos == "数") return false;
    if (m.detail == "人名") return true;
    if (m.subPos == "代名詞") return !ReadingContext::matches(s, m, kNoPersonPronouns);
    return endsWithAny(surfaceOf(s, m), m.subPos == "接尾" ? kPersonSuffixes : kPersonEndings);
}

// A deed done with someone after と: up to its verb the clause names no other person just
// after と (友達と先生を呼んだ: "and") and no subject or topic (友達と映画が好きだ, 友達と先生が
// 来た), and its verb is one of doing, not of being or becoming (いる, ある, なる).
bool isDeed(const ReadingContext::Sentence& s, std::size_t from) {
    const auto& ms = s.morphemes;
    if (from < ms.size() && isPerson(s, ms[from])) return false;
    for (std::size_t k = from; k < ms.size(); ++k) {
        const MorphemeBounds::Morpheme& m = ms[k];
        if (m.subPos == "句点" || m.pos == "記号") return false;
        if (ReadingContext::matches(s, m, "が|は|も") && m.pos == "助詞") return false;
        if (m.pos == "動詞" && m.subPos == "自立") return !ReadingContext::matches(s, m, "いる|ある|なる|要る");
        if (m.pos == "形容詞" || m.subPos == "形容動詞語幹") return false;
    }
    return false;
}

// The classes of a word's surroundings the rows name, the word being morpheme `at`.
struct Place {
    const char* name;
    bool (*holds)(const ReadingContext::Sentence& s, std::size_t at);
};

const Place kPlaces[] = {
    {"companion before, deed after",
     [](const ReadingContext::Sentence& s, std::size_t at) {
         return at > 0 && isPerson(s, s.morphemes[at - 1]) && isDeed(s, at + 1);
     }},
};

bool holds(const ReadingContext::Sentence& s, std::size_t at, const SenseRow& row) {
    const auto& ms = s.morphemes;
    if (*row.self && !ReadingContext::matches(s, ms[at], row.self)) return false;
    if (*row.after && (at + 1 >= ms.size() || !ReadingContext::matches(s, ms[at + 1], row.after))) return false;
    if (!*row.around) return true;
    for (const Place& place : kPlaces)
        if (std::string_view(place.name) == row.around) return place.holds(s, at);
    return false;
}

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
    for (const SenseRow& row : kSenseRows)
        if (writing == row.writing && holds(s, first, row)) return row.sense;
    return {};
}

std::string senseNamed(const std::vector<Search::Sense>& senses, std::string_view glosses) {
    if (glosses.empty()) return {};
    for (const Search::Sense& sense : senses)
        for (const std::string& gloss : sense.glosses)
            if (isOneOf(gloss, glosses)) return sense.glosses.front();
    return {};
}

std::size_t senseIndexOf(const std::vector<Search::Sense>& senses, std::string_view sense) {
    for (std::size_t i = 0; i < senses.size() && !sense.empty(); ++i)
        if (!senses[i].glosses.empty() && senses[i].glosses.front() == sense) return i;
    return senses.size();
}

std::vector<std::string> glossesLeadingWith(const std::vector<Search::Sense>& senses, std::string_view sense) {
    std::vector<std::string> out;
    const std::size_t lead = senseIndexOf(senses, sense);
    if (lead < senses.size()) out = senses[lead].glosses;
    for (std::size_t i = 0; i < senses.size(); ++i)
        if (i != lead) out.insert(out.end(), senses[i].glosses.begin(), senses[i].glosses.end());
    return out;
}

} // namespace SenseContext
