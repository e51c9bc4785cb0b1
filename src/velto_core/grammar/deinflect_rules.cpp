#include "velto_core/grammar/deinflect_rules.h"

#include "velto_core/grammar/word_class.h"

namespace Grammar {

std::string wordClassName(std::uint32_t wordClass) {
    if (wordClass & kIchidan) return "ichidan verb";
    if (wordClass & kGodan) return "godan verb";
    if (wordClass & kSuru) return "suru verb";
    if (wordClass & kKuru) return "kuru verb";
    if (wordClass & kAdjectiveI) return "i-adjective";
    if (wordClass & kZuru) return "zuru verb";
    if (wordClass & kCopula) return "copula";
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
    const std::vector<Rule>& rules() const { return m_table.rules; }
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
        // The ん negative takes かった for the past in western speech (行かんかった).
        add(v.nai + "んかった", d, kNone, c, {"negative (nu)", "past"});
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
        add(v.masu + "過ぎる", d, kIchidan, c, {"excess"});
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
    for (const char* base : {"なさる", "為さる", "くださる", "下さる", "いらっしゃる", "おっしゃる", "仰る", "ござる", "御座る"}) {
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
    b.add("し", "する", kNone, kSuru, {"masu stem"});   // 勉強し, 何もしに行かない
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

    // -ずる verbs (信ずる): the forms of -じる with a few of their own.
    b.verb({"ずる", "じ", "じ", "じて", "じた", "じられる", "じられる", "じさせる", "じさせられる", "じよう",
            {"じろ", "ぜよ"}, "ずれば", "じ", kZuru});
    b.add("じれば", "ずる", kNone, kZuru, {"conditional (ba)"});
    // The older shapes: the classical ぜ stem (論ぜず) takes what a godan verb's a-stem takes,
    // the short causative and causative-passive too (論ぜさす like 書かす, 論ぜされる like
    // 書かされる), and each goes on inflecting (論ぜられない, 論ぜささない, 論ぜされない).
    struct Ending {
        const char* text;
        std::uint32_t inClass;
        std::vector<std::string> reasons;
    };
    const Ending kZenStemEndings[] = {
        {"ない", kAdjectiveI, {"negative"}},       {"ず", kNone, {"negative (zu)"}},
        {"ずに", kNone, {"negative (zu)"}},        {"ぬ", kNone, {"negative (nu)"}},
        {"ん", kNone, {"negative (nu)"}},          {"んかった", kNone, {"negative (nu)", "past"}},
        {"られる", kIchidan, {"passive"}},         {"しめる", kIchidan, {"causative"}},
        {"させる", kIchidan, {"causative"}},       {"さす", kGodan, {"causative"}},
        {"させられる", kIchidan, {"causative-passive"}}, {"される", kIchidan, {"causative-passive"}},
    };
    for (const Ending& e : kZenStemEndings) b.add(std::string("ぜ") + e.text, "ずる", e.inClass, kZuru, e.reasons);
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
    b.add("過ぎる", "い", kIchidan, A, {"excess"});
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
    // ないで takes auxiliaries as a te-form does: 泣かないでください, 買わないでおく.
    b.add("ないで", "ない", kTeForm, A, {"negative te-form"});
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

    // The copula: でした, だった, でしょう, じゃない, ではありません.
    const std::uint32_t C = kCopula;
    b.add("でした", "です", kNone, C, {"past"});
    b.add("でしょう", "です", kNone, C, {"volitional"});
    b.add("でしたら", "です", kNone, C, {"conditional (tara)"});
    b.add("でして", "です", kNone, C, {"te-form"});
    b.add("だった", "だ", kNone, C, {"past"});
    b.add("だろう", "だ", kNone, C, {"volitional"});
    b.add("だったら", "だ", kNone, C, {"conditional (tara)"});
    b.add("だったり", "だ", kNone, C, {"alternative (tari)"});
    b.add("であった", "だ", kNone, C, {"past"});
    for (const char* neg : {"じゃ", "では"}) {
        const std::string n = neg;
        b.add(n + "ない", "だ", kAdjectiveI, C, {"negative"});
        b.add(n + "ありません", "だ", kNone, C, {"polite", "negative"});
        b.add(n + "ありませんでした", "だ", kNone, C, {"polite", "negative", "past"});
    }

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
    // ちゃ, じゃ: ては, では (食べちゃだめ, 泳いじゃ).
    b.add("ちゃ", "て", kNone, T, {"topic (cha)"});
    b.add("じゃ", "で", kNone, T, {"topic (cha)"});
}

// One row of the kana table by vowel; null where the row has no kana.
struct KanaRow {
    const char* a;
    const char* i;
    const char* u;
    const char* e;
    const char* o;
};

constexpr KanaRow kKanaRows[] = {
    {"か", "き", "く", "け", "こ"}, {"が", "ぎ", "ぐ", "げ", "ご"}, {"さ", "し", "す", "せ", "そ"},
    {"ざ", "じ", "ず", "ぜ", "ぞ"}, {"た", "ち", "つ", "て", "と"}, {"だ", "ぢ", "づ", "で", "ど"},
    {"な", "に", "ぬ", "ね", "の"}, {"は", "ひ", "ふ", "へ", "ほ"}, {"ば", "び", "ぶ", "べ", "ぼ"},
    {"ぱ", "ぴ", "ぷ", "ぺ", "ぽ"}, {"ま", "み", "む", "め", "も"}, {"や", nullptr, "ゆ", nullptr, "よ"},
    {"ら", "り", "る", "れ", "ろ"}, {"わ", nullptr, nullptr, nullptr, nullptr},
};

// Everyday spoken shapes.
void buildColloquial(Builder& b) {
    const std::uint32_t A = kAdjectiveI, T = kTeForm;
    // Must: なければならない and its spoken cousins, on the negative.
    for (const char* head : {"なければ", "なくては", "なくちゃ", "なきゃ", "ないと"}) {
        const std::string h = head;
        for (const char* tail : {"ならない", "いけない", "ならん", "いかん", "だめ", "ダメ"}) {
            const std::string t = tail;
            b.add(h + t, "ない", t.ends_with("ない") ? A : kNone, A, {"must"});
        }
        b.add(h + "なりません", "ない", kNone, A, {"must", "polite"});
        b.add(h + "いけません", "ない", kNone, A, {"must", "polite"});
    }
    // Desire shown by someone else (食べたがる), and -がる on adjectives (欲しがる).
    for (const GodanRow& r : kGodanRows) b.add(std::string(r.i) + "たがる", r.u, kGodan, kGodan, {"desire (garu)"});
    b.add("たがる", "る", kGodan, kIchidan, {"desire (garu)"});
    b.add("したがる", "する", kGodan, kSuru, {"desire (garu)"});
    b.add("きたがる", "くる", kGodan, kKuru, {"desire (garu)"});
    b.add("来たがる", "来る", kGodan, kKuru, {"desire (garu)"});
    b.add("がる", "い", kGodan, A, {"garu"});
    // やがる: contempt for the doer (買いやがった, 食べてやがる).
    for (const GodanRow& r : kGodanRows) b.add(std::string(r.i) + "やがる", r.u, kGodan, kGodan, {"yagaru"});
    b.add("やがる", "る", kGodan, kIchidan, {"yagaru"});
    b.add("しやがる", "する", kGodan, kSuru, {"yagaru"});
    b.add("きやがる", "くる", kGodan, kKuru, {"yagaru"});
    b.add("来やがる", "来る", kGodan, kKuru, {"yagaru"});
    b.add("てやがる", "て", kGodan, T, {"yagaru"});
    b.add("でやがる", "で", kGodan, T, {"yagaru"});
    // Contractions of the te-form auxiliaries: 飲んじまう, 買っとる (ておる).
    b.add("じまう", "で", kGodan, T, {"chau"});
    b.add("とる", "て", kGodan, T, {"toru"});
    b.add("どる", "で", kGodan, T, {"toru"});
    b.add("ておる", "て", kGodan, T, {"toru"});
    b.add("でおる", "で", kGodan, T, {"toru"});
    // りゃ for れば (食べりゃ, 行きゃ, 高けりゃ).
    for (const GodanRow& r : kGodanRows)
        if (std::string(r.u) != "う") b.add(std::string(r.i) + "ゃ", r.u, kNone, kGodan, {"conditional (ba)"});
    b.add("りゃ", "る", kNone, kIchidan, {"conditional (ba)"});
    b.add("すりゃ", "する", kNone, kSuru, {"conditional (ba)"});
    b.add("くりゃ", "くる", kNone, kKuru, {"conditional (ba)"});
    b.add("来りゃ", "来る", kNone, kKuru, {"conditional (ba)"});
    b.add("けりゃ", "い", kNone, A, {"conditional (ba)"});
    // Volitional with か, clipped: 食べよっか, 行こっか, 作りましょっか.
    for (const GodanRow& r : kGodanRows) b.add(std::string(r.o) + "っか", r.u, kNone, kGodan, {"volitional (kka)"});
    b.add("よっか", "る", kNone, kIchidan, {"volitional (kka)"});
    b.add("しよっか", "する", kNone, kSuru, {"volitional (kka)"});
    b.add("こよっか", "くる", kNone, kKuru, {"volitional (kka)"});
    b.add("来よっか", "来る", kNone, kKuru, {"volitional (kka)"});
    b.add("ましょっか", "ます", kNone, kPoliteMasu, {"volitional (kka)"});
    // ん for ら and れ before な: わかんない, 食べらんない; and the prohibitive 食べんな.
    b.add("んない", "らない", A, A, {"colloquial (n)"});
    b.add("んない", "れない", A, A, {"colloquial (n)"});
    b.add("んな", "る", kNone, kIchidan, {"prohibitive (nna)"});
    b.add("んな", "る", kNone, kGodan, {"prohibitive (nna)"});
    b.add("すんな", "する", kNone, kSuru, {"prohibitive (nna)"});
    b.add("くんな", "くる", kNone, kKuru, {"prohibitive (nna)"});
    b.add("来んな", "来る", kNone, kKuru, {"prohibitive (nna)"});
    // -え of adjectives: すげえ (すごい), うめえ (うまい), ねえ (ない); さみい (さむい).
    for (const KanaRow& r : kKanaRows) {
        if (!r.e) continue;
        for (const char* mark : {"え", "ぇ", "ー"}) {
            const std::string slang = std::string(r.e) + mark;
            b.add(slang, std::string(r.a) + "い", kNone, A, {"colloquial (ee)"});
            b.add(slang, std::string(r.o) + "い", kNone, A, {"colloquial (ee)"});
        }
    }
    // わい loses its w as it fuses (こわい: こええ, こえー), and where a kanji holds the stem the
    // fused vowel is all that is written (怖え, 痛ぇ, 凄ー).
    for (const char* mark : {"え", "ぇ", "ー"}) {
        b.add(std::string("え") + mark, "わい", kNone, A, {"colloquial (ee)"});
        b.add(mark, "い", kNone, A, {"colloquial (ee)"});
    }
    // u before い turns to i (さむい: さみい, わるい: わりい, あつい: あちい).
    for (const char* row : {"み", "ち", "り"}) {
        const KanaRow* r = nullptr;
        for (const KanaRow& k : kKanaRows)
            if (k.i && std::string(k.i) == row) r = &k;
        for (const char* mark : {"い", "ぃ", "ー"}) b.add(std::string(r->i) + mark, std::string(r->u) + "い", kNone, A, {"colloquial (ee)"});
    }
}

// Written and old negatives: 行かざる, 行くまい, 買わねば, 行かにゃ, 読まねばならない.
void buildClassical(Builder& b) {
    struct Shape {
        std::string dict, nai;
        std::vector<std::string> plainForms;   // what まい follows
        std::uint32_t cls;
    };
    std::vector<Shape> shapes;
    for (const GodanRow& r : kGodanRows) shapes.push_back({r.u, r.a, {r.u}, kGodan});
    shapes.push_back({"る", "", {"る", ""}, kIchidan});
    shapes.push_back({"する", "せ", {"する", "す", "し"}, kSuru});
    shapes.push_back({"くる", "こ", {"くる", "こ"}, kKuru});
    shapes.push_back({"来る", "来", {"来る", "来"}, kKuru});
    shapes.push_back({"ずる", "ぜ", {"ずる", "じ"}, kZuru});
    for (const Shape& s : shapes) {
        b.add(s.nai + "ざる", s.dict, kNone, s.cls, {"negative (zaru)"});
        b.add(s.nai + "ざるを得ない", s.dict, kAdjectiveI, s.cls, {"negative (zaru)", "cannot help"});
        b.add(s.nai + "ざるをえない", s.dict, kAdjectiveI, s.cls, {"negative (zaru)", "cannot help"});
        b.add(s.nai + "ねば", s.dict, kNone, s.cls, {"negative (nu)", "conditional (ba)"});
        b.add(s.nai + "にゃ", s.dict, kNone, s.cls, {"negative (nu)", "conditional (ba)"});
        for (const char* tail : {"ならない", "ならぬ", "ならん", "いけない"})
            b.add(s.nai + "ねば" + tail, s.dict, std::string(tail).ends_with("ない") ? kAdjectiveI : kNone, s.cls,
                  {"negative (nu)", "must"});
        for (const std::string& plain : s.plainForms) b.add(plain + "まい", s.dict, kNone, s.cls, {"negative volitional"});
    }
    b.add("ますまい", "ます", kNone, kPoliteMasu, {"negative volitional"});
}

// Kansai: 食べへん, 行かへん / 行けへん, せえへん, けえへん; 買うた, 買うて; 大きゅう, 早う.
void buildKansai(Builder& b) {
    const std::uint32_t A = kAdjectiveI;
    auto negative = [&](const std::string& from, const std::string& to, std::uint32_t cls) {
        b.add(from, to, kNone, cls, {"negative (Kansai)"});
        b.add(from + "かった", to, kNone, cls, {"negative (Kansai)", "past"});
        b.add(from + "で", to, kNone, cls, {"negative (Kansai)", "te-form"});
    };
    for (const GodanRow& r : kGodanRows) {
        negative(std::string(r.a) + "へん", r.u, kGodan);
        negative(std::string(r.e) + "へん", r.u, kGodan);
    }
    negative("へん", "る", kIchidan);
    negative("ひん", "る", kIchidan);
    negative("いひん", "る", kIchidan);
    for (const char* f : {"せえへん", "せーへん", "せへん", "しいひん", "しーひん", "しやへん"}) negative(f, "する", kSuru);
    for (const char* f : {"けえへん", "けーへん", "こおへん", "こーへん", "きいひん", "きーひん"}) negative(f, "くる", kKuru);
    for (const char* f : {"来えへん", "来へん", "来おへん", "来ーへん", "来いひん"}) negative(f, "来る", kKuru);
    // The ichidan imperative of western speech lengthens the stem's last vowel in place of る:
    // 痩せえ, やせぇ, 寝ー, 見い, 起きぃ.
    for (const char* mark : {"え", "ぇ", "い", "ぃ", "ー"}) b.add(mark, "る", kNone, kIchidan, {"imperative (long vowel)"});
    // う-verbs keep う before た and て (買うた, 言うて); so does the classical 給うた.
    b.add("うた", "う", kNone, kGodan, {"past (u-onbin)"});
    b.add("うたら", "う", kNone, kGodan, {"conditional (tara)"});
    b.add("うて", "う", kTeForm, kGodan, {"te-form (u-onbin)"});
    // The classical -au verbs are read -ō: たまう is たもう, のたまう のたもう (のたもうた).
    for (const KanaRow& r : kKanaRows)
        if (r.a && r.o) b.add(std::string(r.o) + "う", std::string(r.a) + "う", kGodan, kGodan, {"classical (au read o)"});
    // Adjectives before ございます and in Kansai speech: 大きゅう, 嬉しゅう, 早う, ありがとう.
    for (const KanaRow& r : kKanaRows) {
        if (r.i) {
            if (const std::string y = std::string(r.i); y != "い")
                b.add(y + "ゅう", y + "い", kNone, A, {"adverb (u-onbin)"});
        }
        if (r.a && r.o) b.add(std::string(r.o) + "う", std::string(r.a) + "い", kNone, A, {"adverb (u-onbin)"});
        if (r.u) b.add(std::string(r.u) + "う", std::string(r.u) + "い", kNone, A, {"adverb (u-onbin)"});
    }
}

// する written with its kanji (為る): each form of する with 為 for its first kana.
void buildKanjiSuru(Builder& b) {
    std::vector<Rule> kanji;
    for (const Rule& r : b.rules()) {
        // さす stays out: 為す is a verb of its own.
        if (r.to != "する" || r.outClass != kSuru || r.from == "さす") continue;
        for (const char* kana : {"し", "さ", "せ", "す"})
            if (r.from.rfind(kana, 0) == 0) kanji.push_back(Rule{"為" + r.from.substr(3), "為る", r.inClasses, kSuru, r.reasons});
    }
    for (Rule& r : kanji) b.add(r.from, r.to, r.inClasses, r.outClass, std::move(r.reasons));
}

RuleTable buildTable() {
    RuleTable t;
    Builder b(t);
    buildVerbs(b);
    buildAdjectives(b);
    buildPoliteAndAuxiliaries(b);
    // Spoken, dialect and classical shapes come after the standard ones: where both spell
    // the same steps, the conjugation tables build the standard one.
    buildColloquial(b);
    buildClassical(b);
    buildKansai(b);
    buildKanjiSuru(b);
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
