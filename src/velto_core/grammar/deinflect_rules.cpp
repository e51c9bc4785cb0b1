#include "velto_core/grammar/deinflect_rules.h"

#include "velto_core/grammar/word_class.h"

namespace Grammar {

std::string wordClassName(std::uint32_t wordClass) {
    if (wordClass & kIchidan) return "ichidan verb";
    if (wordClass & kGodan) return "godan verb";
    if (wordClass & kSuru) return "suru verb";
    if (wordClass & kKuru) return "kuru verb";
    if (wordClass & kAdjectiveI) return "i-adjective";
    return {};
}

namespace rules {
namespace {

// One godan row: dictionary ending and its a/i/e/o stems, te and ta endings.
struct GodanRow {
    const char* u;
    const char* a;
    const char* i;
    const char* e;
    const char* o;
    const char* te;
    const char* ta;
};

constexpr GodanRow kGodanRows[] = {
    {"う", "わ", "い", "え", "お", "って", "った"}, {"く", "か", "き", "け", "こ", "いて", "いた"},
    {"ぐ", "が", "ぎ", "げ", "ご", "いで", "いだ"}, {"す", "さ", "し", "せ", "そ", "して", "した"},
    {"つ", "た", "ち", "て", "と", "って", "った"}, {"ぬ", "な", "に", "ね", "の", "んで", "んだ"},
    {"ぶ", "ば", "び", "べ", "ぼ", "んで", "んだ"}, {"む", "ま", "み", "め", "も", "んで", "んだ"},
    {"る", "ら", "り", "れ", "ろ", "って", "った"},
};

// The forms every verb has, spelled from its stems. `stem*` are the pieces that stand before
// the endings: for ichidan all stems are empty and the suffix rules carry the kana.
struct VerbShape {
    std::string dict, nai, masu, te, ta, potential, passive, causative, causativePassive, volitional;
    std::vector<std::string> imperative;
    std::string ba, stem;
    std::uint32_t cls;
};

class Builder {
public:
    explicit Builder(RuleTable& t) : m_table(t) {}
    void add(const std::string& from, const std::string& to, std::uint32_t in, std::uint32_t out,
             std::vector<std::string> reasons) {
        if (from.empty() || from == to) return;
        m_table.rules.push_back(Rule{from, to, in, out, std::move(reasons)});
    }

    // All inflections of one verb shape back to its dictionary ending.
    void verb(const VerbShape& v) {
        const std::string& d = v.dict;
        const std::uint32_t c = v.cls;
        add(v.nai + "ない", d, kAdjectiveI, c, {"negative"});
        add(v.nai + "ず", d, kNone, c, {"negative (zu)"});
        add(v.nai + "ずに", d, kNone, c, {"negative (zu)"});
        add(v.nai + "ぬ", d, kNone, c, {"negative (nu)"});
        add(v.nai + "ん", d, kNone, c, {"negative (nu)"});
        add(v.masu + "ます", d, kPoliteMasu, c, {"polite"});
        add(v.te, d, kTeForm, c, {"te-form"});
        add(v.ta, d, kNone, c, {"past"});
        add(v.ta + "ら", d, kNone, c, {"conditional (tara)"});
        add(v.ta + "り", d, kNone, c, {"alternative (tari)"});
        add(v.masu + "たい", d, kAdjectiveI, c, {"desire"});
        add(v.masu + "そう", d, kNone, c, {"appearance"});
        add(v.masu + "ながら", d, kNone, c, {"while"});
        add(v.masu + "なさい", d, kNone, c, {"polite imperative"});
        add(v.masu + "すぎる", d, kIchidan, c, {"excess"});
        add(v.masu + "やすい", d, kAdjectiveI, c, {"easy to"});
        add(v.masu + "にくい", d, kAdjectiveI, c, {"hard to"});
        if (!v.potential.empty()) add(v.potential, d, kIchidan, c, {"potential"});
        add(v.passive, d, kIchidan, c, {"passive"});
        add(v.causative, d, kIchidan, c, {"causative"});
        add(v.causativePassive, d, kIchidan, c, {"causative-passive"});
        add(v.volitional, d, kNone, c, {"volitional"});
        for (const std::string& imp : v.imperative) add(imp, d, kNone, c, {"imperative"});
        add(v.ba, d, kNone, c, {"conditional (ba)"});
        if (!v.stem.empty()) add(v.stem, d, kNone, c, {"masu stem"});
    }

private:
    RuleTable& m_table;
};

void buildVerbs(Builder& b) {
    // Ichidan: 食べる -> 食べ + ending.
    b.verb({"る", "", "", "て", "た", "られる", "られる", "させる", "させられる", "よう", {"ろ", "よ"}, "れば",
            "", kIchidan});
    b.add("れる", "る", kIchidan, kIchidan, {"potential"});   // the colloquial form without ら
    b.add("さす", "る", kGodan, kIchidan, {"causative"});

    for (const GodanRow& r : kGodanRows) {
        const std::string a = r.a, i = r.i, e = r.e, o = r.o;
        VerbShape v{r.u, a, i, r.te, r.ta, e + "る", a + "れる", a + "せる", a + "せられる", o + "う",
                    {e}, e + "ば", i, kGodan};
        b.verb(v);
        if (std::string(r.u) != "す") b.add(a + "される", r.u, kIchidan, kGodan, {"causative-passive"});
        b.add(a + "す", r.u, kGodan, kGodan, {"causative"});
    }
    // 行く: 行って, 行った; and the honorific verbs whose polite stem ends in い.
    for (const char* stem : {"行", "い", "逝", "往"}) {
        const std::string s = stem;
        b.add(s + "って", s + "く", kTeForm, kGodan, {"te-form"});
        b.add(s + "った", s + "く", kNone, kGodan, {"past"});
        b.add(s + "ったら", s + "く", kNone, kGodan, {"conditional (tara)"});
        b.add(s + "ったり", s + "く", kNone, kGodan, {"alternative (tari)"});
    }
    for (const char* base : {"なさる", "くださる", "下さる", "いらっしゃる", "おっしゃる", "仰る", "ござる"}) {
        std::string d = base;
        std::string stem = d.substr(0, d.size() - 3);
        b.add(stem + "います", d, kPoliteMasu, kGodan, {"polite"});
        b.add(stem + "い", d, kNone, kGodan, {"imperative"});
    }
    // 問う, 請う: the te and ta forms keep う.
    for (const char* base : {"問", "請", "乞", "と", "こ"}) {
        const std::string s = base;
        b.add(s + "うて", s + "う", kTeForm, kGodan, {"te-form"});
        b.add(s + "うた", s + "う", kNone, kGodan, {"past"});
    }
    // ある: its negative is ない.
    b.add("ない", "ある", kAdjectiveI, kGodan, {"negative"});

    // する and the nouns that take it (勉強する).
    b.verb({"する", "し", "し", "して", "した", "", "される", "させる", "させられる", "しよう", {"しろ", "せよ"},
            "すれば", "", kSuru});
    b.add("できる", "する", kIchidan, kSuru, {"potential"});
    b.add("せず", "する", kNone, kSuru, {"negative (zu)"});
    b.add("せずに", "する", kNone, kSuru, {"negative (zu)"});
    b.add("せぬ", "する", kNone, kSuru, {"negative (nu)"});
    b.add("せん", "する", kNone, kSuru, {"negative (nu)"});
    b.add("さす", "する", kGodan, kSuru, {"causative"});

    // 来る, in kana and with its kanji (the kanji keeps the changing reading hidden).
    for (const bool kanji : {false, true}) {
        const std::string k = kanji ? "来" : "く", ki = kanji ? "来" : "き", ko = kanji ? "来" : "こ";
        b.verb({k + "る", ko, ki, ki + "て", ki + "た", ko + "られる", ko + "られる", ko + "させる",
                ko + "させられる", ko + "よう", {ko + "い"}, k + "れば", "", kKuru});
        b.add(ko + "れる", k + "る", kIchidan, kKuru, {"potential"});
    }
}

void buildAdjectives(Builder& b) {
    const std::uint32_t A = kAdjectiveI;
    b.add("くない", "い", A, A, {"negative"});
    b.add("かった", "い", kNone, A, {"past"});
    b.add("くて", "い", kNone, A, {"te-form"});
    b.add("く", "い", kNone, A, {"adverb"});
    b.add("ければ", "い", kNone, A, {"conditional (ba)"});
    b.add("きゃ", "い", kNone, A, {"conditional (ba)"});
    b.add("かったら", "い", kNone, A, {"conditional (tara)"});
    b.add("かったり", "い", kNone, A, {"alternative (tari)"});
    b.add("かろう", "い", kNone, A, {"volitional"});
    b.add("さ", "い", kNone, A, {"noun (sa)"});
    b.add("そう", "い", kNone, A, {"appearance"});
    b.add("すぎる", "い", kIchidan, A, {"excess"});
    b.add("くありません", "い", kNone, A, {"polite", "negative"});
    b.add("くありませんでした", "い", kNone, A, {"polite", "negative", "past"});
    b.add("いです", "い", kNone, A, {"polite"});
    b.add("かったです", "い", kNone, A, {"polite", "past"});
    b.add("くなる", "い", kGodan, A, {"becoming"});
    b.add("なさそう", "ない", kNone, A, {"appearance"});
    b.add("よさそう", "いい", kNone, A, {"appearance"});
    // いい conjugates from よい.
    b.add("よくない", "いい", A, A, {"negative"});
    b.add("よかった", "いい", kNone, A, {"past"});
    b.add("よくて", "いい", kNone, A, {"te-form"});
    b.add("よければ", "いい", kNone, A, {"conditional (ba)"});
    b.add("よかったら", "いい", kNone, A, {"conditional (tara)"});
    // Negatives in ない behave like adjectives; these shapes are theirs alone.
    b.add("なきゃ", "ない", kNone, A, {"conditional (ba)"});
    b.add("なくちゃ", "ない", kNone, A, {"te-form", "topic (cha)"});
    b.add("ないで", "ない", kNone, A, {"negative te-form"});
    b.add("なくて", "ない", kNone, A, {"te-form"});
}

void buildPoliteAndAuxiliaries(Builder& b) {
    const std::uint32_t M = kPoliteMasu;
    b.add("ません", "ます", kNone, M, {"negative"});
    b.add("ました", "ます", kNone, M, {"past"});
    b.add("ませんでした", "ます", kNone, M, {"negative", "past"});
    b.add("ましょう", "ます", kNone, M, {"volitional"});
    b.add("まして", "ます", kNone, M, {"te-form"});
    b.add("ましたら", "ます", kNone, M, {"conditional (tara)"});
    b.add("ますれば", "ます", kNone, M, {"conditional (ba)"});
    b.add("ませ", "ます", kNone, M, {"imperative"});

    // Auxiliaries after the te-form; each makes a verb that inflects on its own.
    const std::uint32_t T = kTeForm;
    for (const char* t : {"て", "で"}) {
        const std::string te = t;
        b.add(te + "いる", te, kIchidan, T, {"teiru"});
        b.add(te + "る", te, kIchidan, T, {"teiru"});   // 食べてる
        b.add(te + "おく", te, kGodan, T, {"teoku"});
        b.add(te + "しまう", te, kGodan, T, {"teshimau"});
        b.add(te + "ある", te, kGodan, T, {"tearu"});
        b.add(te + "いく", te, kGodan, T, {"teiku"});
        b.add(te + "くる", te, kKuru, T, {"tekuru"});
        b.add(te + "みる", te, kIchidan, T, {"temiru"});
        b.add(te + "ください", te, kNone, T, {"request"});
        b.add(te + "くれる", te, kIchidan, T, {"tekureru"});
        b.add(te + "もらう", te, kGodan, T, {"temorau"});
        b.add(te + "あげる", te, kIchidan, T, {"teageru"});
        b.add(te + "は", te, kNone, T, {"topic (cha)"});
        b.add(te + "も", te, kNone, T, {"even if"});
    }
    b.add("とく", "て", kGodan, T, {"toku"});
    b.add("どく", "で", kGodan, T, {"toku"});
    b.add("ちゃう", "て", kGodan, T, {"chau"});
    b.add("じゃう", "で", kGodan, T, {"chau"});
    b.add("ちまう", "て", kGodan, T, {"chau"});
    b.add("ちゃ", "ては", kNone, T, {"topic (cha)"});
    b.add("じゃ", "では", kNone, T, {"topic (cha)"});
}

RuleTable buildTable() {
    RuleTable t;
    Builder b(t);
    buildVerbs(b);
    buildAdjectives(b);
    buildPoliteAndAuxiliaries(b);
    for (std::uint32_t i = 0; i < t.rules.size(); ++i) t.byLastCharacter[lastCharacter(t.rules[i].from)].push_back(i);
    return t;
}

} // namespace

std::string lastCharacter(const std::string& text) {
    if (text.empty()) return {};
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return text.substr(start);
}

const RuleTable& table() {
    static const RuleTable t = buildTable();
    return t;
}

} // namespace rules
} // namespace Grammar
