/*
 * Takes inflected Japanese words back to their dictionary form and checks the chain of reasons on
 * the way. One table of words feeds two tests: with a form validator installed the right reading
 * has to come first, without one it need only be among the candidates. The validator is shared by
 * the whole process, so the fixture installs it before each of its tests and removes it
 * afterwards. Stemmer analyses the word it is given and then answers for it with plain forms,
 * readings with their reasons and rules, and a written explanation.
 */
#include <gtest/gtest.h>

#include <map>

#include "velto_core/grammar/stemmer.h"
#include "velto_core/grammar/word_class.h"

namespace {

using namespace Grammar;

// A small dictionary: the words the cases below come back to, with their classes.
class SmallDictionary : public ::testing::Test {
protected:
    void SetUp() override {
        // Static, because the validator set below is called long after SetUp has returned, and a
        // lambda can use a static without capturing it. What is absent matters as well: 信じない comes
        // back to 信ずる here while 信じる is not listed, and 行う, whose past is also written 行った, would
        // be a rival to 行く.
        static const std::map<std::string, std::uint32_t> kWords = {
            {"食べる", kIchidan}, {"見る", kIchidan}, {"書く", kGodan}, {"行く", kGodan}, {"泳ぐ", kGodan},
            {"話す", kGodan}, {"待つ", kGodan}, {"死ぬ", kGodan}, {"遊ぶ", kGodan}, {"読む", kGodan},
            {"帰る", kGodan}, {"買う", kGodan}, {"飲む", kGodan}, {"する", kSuru}, {"勉強する", kSuru},
            {"来る", kKuru}, {"くる", kKuru}, {"高い", kAdjectiveI}, {"いい", kAdjectiveI}, {"寒い", kAdjectiveI},
            {"泣く", kGodan}, {"作る", kGodan}, {"分かる", kGodan}, {"わかる", kGodan}, {"知る", kGodan},
            {"言う", kGodan}, {"給う", kGodan}, {"ふざける", kIchidan}, {"信ずる", kZuru}, {"感ずる", kZuru},
            {"為る", kSuru}, {"すごい", kAdjectiveI}, {"うまい", kAdjectiveI}, {"やばい", kAdjectiveI},
            {"ない", kAdjectiveI}, {"欲しい", kAdjectiveI}, {"大きい", kAdjectiveI}, {"嬉しい", kAdjectiveI},
            {"ありがたい", kAdjectiveI}, {"はやい", kAdjectiveI}, {"わるい", kAdjectiveI}, {"さむい", kAdjectiveI}, {"なさる", kGodan},
            {"くださる", kGodan}, {"いらっしゃる", kGodan}, {"おっしゃる", kGodan}, {"ござる", kGodan},
            {"です", kCopula}, {"だ", kCopula}, {"論ずる", kZuru}, {"こわい", kAdjectiveI}, {"怖い", kAdjectiveI},
            {"痛い", kAdjectiveI}, {"やせる", kIchidan}, {"痩せる", kIchidan}, {"のたまう", kGodan},
        };
        // Stands in for a dictionary lookup: the analysis offers a form and the classes it would
        // need, and the answer tells whether such a word exists.
        setFormValidator([](const std::string& form, std::uint32_t cls) {
            const auto it = kWords.find(form);
            // The classes are bit flags, so one shared bit is enough. A listed word is still
            // refused when it has none of the classes asked for: 書く is there, but only as a godan
            // verb.
            return it != kWords.end() && (it->second & cls) != 0;
        });
    }
    // Without this the validator would stay installed for whatever test runs next in the same
    // process.
    void TearDown() override { setFormValidator(nullptr); }
};

// The chain is compared as one joined string, so a row fails on a wrong order or an extra step as
// well as on a wrong name.
struct Case {
    const char* word;
    const char* dictionary;
    const char* reasons;   // innermost first, joined by ", "
};

// The separator goes in only once there is text before it: negative and past become "negative,
// past", and a single reason stays bare.
std::string joined(const std::vector<std::string>& reasons) {
    std::string out;
    for (const auto& r : reasons) out += (out.empty() ? "" : ", ") + r;
    return out;
}

// Read by both table tests. The chain runs in the order the form is built from the plain word:
// 食べる, causative-passive 食べさせられる, negative 食べさせられない, past 食べさせられなかった. The dictionary form of a new
// row also has to stand in kWords with the right class, or the test with the dictionary fails. A
// word that is its own dictionary form does not belong here, since that test expects an
// inflection.
const Case kCases[] = {
    // ichidan
    {"食べない", "食べる", "negative"}, {"食べます", "食べる", "polite"}, {"食べた", "食べる", "past"},
    {"食べて", "食べる", "te-form"}, {"食べなかった", "食べる", "negative, past"},
    {"食べません", "食べる", "polite, negative"}, {"食べました", "食べる", "polite, past"},
    {"食べませんでした", "食べる", "polite, negative, past"}, {"食べましょう", "食べる", "polite, volitional"},
    {"食べたい", "食べる", "desire"}, {"食べたくない", "食べる", "desire, negative"},
    {"食べたかった", "食べる", "desire, past"}, {"食べそう", "食べる", "appearance"},
    {"食べられる", "食べる", "potential"}, {"食べれる", "食べる", "potential"},
    {"食べさせる", "食べる", "causative"}, {"食べさせられる", "食べる", "causative-passive"},
    {"食べさせられなかった", "食べる", "causative-passive, negative, past"},
    {"食べよう", "食べる", "volitional"}, {"食べろ", "食べる", "imperative"},
    {"食べれば", "食べる", "conditional (ba)"}, {"食べたら", "食べる", "conditional (tara)"},
    {"食べたり", "食べる", "alternative (tari)"}, {"食べず", "食べる", "negative (zu)"},
    {"食べずに", "食べる", "negative (zu)"}, {"食べぬ", "食べる", "negative (nu)"},
    {"食べている", "食べる", "te-form, teiru"}, {"食べてる", "食べる", "te-form, teiru"},
    {"食べていた", "食べる", "te-form, teiru, past"}, {"食べています", "食べる", "te-form, teiru, polite"},
    {"食べていません", "食べる", "te-form, teiru, polite, negative"},
    {"食べておく", "食べる", "te-form, teoku"}, {"食べとく", "食べる", "te-form, toku"},
    {"食べといた", "食べる", "te-form, toku, past"},
    {"食べてしまう", "食べる", "te-form, teshimau"}, {"食べてしまった", "食べる", "te-form, teshimau, past"},
    {"食べちゃう", "食べる", "te-form, chau"}, {"食べちゃった", "食べる", "te-form, chau, past"},
    {"食べなければ", "食べる", "negative, conditional (ba)"}, {"食べなくて", "食べる", "negative, te-form"},
    {"食べないで", "食べる", "negative, negative te-form"},
    {"食べなかったら", "食べる", "negative, conditional (tara)"},
    {"食べさせない", "食べる", "causative, negative"}, {"食べられない", "食べる", "potential, negative"},
    {"食べられた", "食べる", "potential, past"}, {"食べさせた", "食べる", "causative, past"},
    {"食べすぎる", "食べる", "excess"}, {"食べすぎた", "食べる", "excess, past"},
    {"食べ過ぎる", "食べる", "excess"}, {"買い過ぎた", "買う", "excess, past"}, {"高過ぎる", "高い", "excess"},
    {"食べながら", "食べる", "while"}, {"食べなさい", "食べる", "polite imperative"},
    {"食べさせられます", "食べる", "causative-passive, polite"},
    {"食べてください", "食べる", "te-form, request"}, {"食べてみる", "食べる", "te-form, temiru"},
    {"見ない", "見る", "negative"}, {"見ます", "見る", "polite"}, {"見た", "見る", "past"},
    {"見て", "見る", "te-form"}, {"見られる", "見る", "potential"}, {"見させる", "見る", "causative"},
    {"見よう", "見る", "volitional"}, {"見ろ", "見る", "imperative"}, {"見れば", "見る", "conditional (ba)"},
    {"見たら", "見る", "conditional (tara)"}, {"見ている", "見る", "te-form, teiru"},
    {"見ちゃった", "見る", "te-form, chau, past"},
    // godan, every row
    {"書かない", "書く", "negative"}, {"書きます", "書く", "polite"}, {"書いた", "書く", "past"},
    {"書いて", "書く", "te-form"}, {"書ける", "書く", "potential"}, {"書かれる", "書く", "passive"},
    {"書かせる", "書く", "causative"}, {"書かせられる", "書く", "causative-passive"},
    {"書かされる", "書く", "causative-passive"}, {"書こう", "書く", "volitional"}, {"書け", "書く", "imperative"},
    {"書けば", "書く", "conditional (ba)"}, {"書いたら", "書く", "conditional (tara)"},
    {"書きたい", "書く", "desire"}, {"書きそう", "書く", "appearance"}, {"書かず", "書く", "negative (zu)"},
    {"書かなかった", "書く", "negative, past"}, {"書きませんでした", "書く", "polite, negative, past"},
    {"書いている", "書く", "te-form, teiru"}, {"書いとく", "書く", "te-form, toku"},
    {"書いちゃう", "書く", "te-form, chau"}, {"書かされなかった", "書く", "causative-passive, negative, past"},
    {"書かれた", "書く", "passive, past"}, {"書けない", "書く", "potential, negative"},
    {"行った", "行く", "past"}, {"行って", "行く", "te-form"}, {"行かない", "行く", "negative"},
    {"行きます", "行く", "polite"}, {"行ったら", "行く", "conditional (tara)"}, {"行こう", "行く", "volitional"},
    {"行っちゃった", "行く", "te-form, chau, past"}, {"行ってしまった", "行く", "te-form, teshimau, past"},
    {"泳いだ", "泳ぐ", "past"}, {"泳いで", "泳ぐ", "te-form"}, {"泳がない", "泳ぐ", "negative"},
    {"泳げる", "泳ぐ", "potential"}, {"泳ごう", "泳ぐ", "volitional"}, {"泳いでいる", "泳ぐ", "te-form, teiru"},
    {"話した", "話す", "past"}, {"話して", "話す", "te-form"}, {"話さない", "話す", "negative"},
    {"話せる", "話す", "potential"}, {"話させる", "話す", "causative"}, {"話される", "話す", "passive"},
    {"話そう", "話す", "volitional"}, {"話しませんでした", "話す", "polite, negative, past"},
    {"待った", "待つ", "past"}, {"待って", "待つ", "te-form"}, {"待たない", "待つ", "negative"},
    {"待てる", "待つ", "potential"}, {"待とう", "待つ", "volitional"}, {"待ちます", "待つ", "polite"},
    {"待たせる", "待つ", "causative"}, {"待ってて", "待つ", "te-form, teiru, te-form"},
    {"死んだ", "死ぬ", "past"}, {"死んで", "死ぬ", "te-form"}, {"死なない", "死ぬ", "negative"},
    {"死ねば", "死ぬ", "conditional (ba)"},
    {"遊んだ", "遊ぶ", "past"}, {"遊んで", "遊ぶ", "te-form"}, {"遊ばない", "遊ぶ", "negative"},
    {"遊べる", "遊ぶ", "potential"}, {"遊ぼう", "遊ぶ", "volitional"}, {"遊びたい", "遊ぶ", "desire"},
    {"読んだ", "読む", "past"}, {"読んで", "読む", "te-form"}, {"読まない", "読む", "negative"},
    {"読める", "読む", "potential"}, {"読まれる", "読む", "passive"}, {"読ませる", "読む", "causative"},
    {"読もう", "読む", "volitional"}, {"読みました", "読む", "polite, past"},
    {"読んじゃった", "読む", "te-form, chau, past"}, {"読んどく", "読む", "te-form, toku"},
    {"読めば", "読む", "conditional (ba)"}, {"読まず", "読む", "negative (zu)"},
    {"帰った", "帰る", "past"}, {"帰って", "帰る", "te-form"}, {"帰らない", "帰る", "negative"},
    {"帰れる", "帰る", "potential"}, {"帰ろう", "帰る", "volitional"}, {"帰ります", "帰る", "polite"},
    {"帰れ", "帰る", "imperative"}, {"帰らなきゃ", "帰る", "negative, conditional (ba)"},
    {"買った", "買う", "past"}, {"買って", "買う", "te-form"}, {"買わない", "買う", "negative"},
    {"買える", "買う", "potential"}, {"買おう", "買う", "volitional"}, {"買わせる", "買う", "causative"},
    {"買われる", "買う", "passive"}, {"買っておく", "買う", "te-form, teoku"},
    {"飲みたかった", "飲む", "desire, past"}, {"飲ませられる", "飲む", "causative-passive"},
    {"飲まされた", "飲む", "causative-passive, past"}, {"飲んじゃう", "飲む", "te-form, chau"},
    // suru
    {"しない", "する", "negative"}, {"します", "する", "polite"}, {"した", "する", "past"},
    {"して", "する", "te-form"}, {"できる", "する", "potential"}, {"される", "する", "passive"},
    {"させる", "する", "causative"}, {"させられる", "する", "causative-passive"}, {"しよう", "する", "volitional"},
    {"しろ", "する", "imperative"}, {"すれば", "する", "conditional (ba)"}, {"したら", "する", "conditional (tara)"},
    {"せず", "する", "negative (zu)"}, {"しなかった", "する", "negative, past"},
    {"しています", "する", "te-form, teiru, polite"}, {"しちゃった", "する", "te-form, chau, past"},
    {"勉強しない", "勉強する", "negative"}, {"勉強した", "勉強する", "past"}, {"勉強します", "勉強する", "polite"},
    {"勉強して", "勉強する", "te-form"}, {"勉強させられた", "勉強する", "causative-passive, past"},
    {"勉強できる", "勉強する", "potential"}, {"勉強しましょう", "勉強する", "polite, volitional"},
    // kuru
    {"来ない", "来る", "negative"}, {"来ます", "来る", "polite"}, {"来た", "来る", "past"},
    {"来て", "来る", "te-form"}, {"来られる", "来る", "potential"}, {"来させる", "来る", "causative"},
    {"来よう", "来る", "volitional"}, {"来い", "来る", "imperative"}, {"来れば", "来る", "conditional (ba)"},
    {"来たら", "来る", "conditional (tara)"}, {"来なかった", "来る", "negative, past"},
    {"こない", "くる", "negative"}, {"きます", "くる", "polite"}, {"きた", "くる", "past"},
    {"きて", "くる", "te-form"}, {"こよう", "くる", "volitional"}, {"こい", "くる", "imperative"},
    {"くれば", "くる", "conditional (ba)"}, {"こさせられる", "くる", "causative-passive"},
    // i-adjectives
    {"高くない", "高い", "negative"}, {"高かった", "高い", "past"}, {"高くて", "高い", "te-form"},
    {"高く", "高い", "adverb"}, {"高ければ", "高い", "conditional (ba)"},
    {"高かったら", "高い", "conditional (tara)"}, {"高かろう", "高い", "volitional"}, {"高さ", "高い", "noun (sa)"},
    {"高そう", "高い", "appearance"}, {"高すぎる", "高い", "excess"},
    {"高くありません", "高い", "polite, negative"}, {"高くなかった", "高い", "negative, past"},
    {"高いです", "高い", "polite"}, {"高かったです", "高い", "polite, past"}, {"高くなる", "高い", "becoming"},
    {"高くなった", "高い", "becoming, past"}, {"寒くない", "寒い", "negative"}, {"寒かった", "寒い", "past"},
    {"よくない", "いい", "negative"}, {"よかった", "いい", "past"}, {"よくて", "いい", "te-form"},
    {"よければ", "いい", "conditional (ba)"}, {"よさそう", "いい", "appearance"},
    // negative te-form with what follows it
    {"泣かないでください", "泣く", "negative, negative te-form, request"},
    {"買わないでおく", "買う", "negative, negative te-form, teoku"},
    {"食べないでいる", "食べる", "negative, negative te-form, teiru"},
    // must: conditionals of the negative
    {"読まなければならない", "読む", "negative, must"}, {"読まなければいけない", "読む", "negative, must"},
    {"読まなければならなかった", "読む", "negative, must, past"},
    {"読まなければなりません", "読む", "negative, must, polite"}, {"読まなきゃいけない", "読む", "negative, must"},
    {"読まなくちゃ", "読む", "negative, te-form, topic (cha)"}, {"読まなくてはならない", "読む", "negative, must"},
    {"行かなきゃ", "行く", "negative, conditional (ba)"}, {"行かないといけない", "行く", "negative, must"},
    // desire
    {"食べたがる", "食べる", "desire (garu)"}, {"食べたがらない", "食べる", "desire (garu), negative"},
    {"行きたがった", "行く", "desire (garu), past"}, {"欲しがる", "欲しい", "garu"},
    // spoken contractions
    {"泳いじゃ", "泳ぐ", "te-form, topic (cha)"}, {"食べちゃ", "食べる", "te-form, topic (cha)"},
    {"飲んじまった", "飲む", "te-form, chau, past"}, {"食べちまう", "食べる", "te-form, chau"},
    {"買っとる", "買う", "te-form, toru"}, {"読んどる", "読む", "te-form, toru"},
    {"食べりゃ", "食べる", "conditional (ba)"}, {"行きゃ", "行く", "conditional (ba)"},
    {"高けりゃ", "高い", "conditional (ba)"}, {"すりゃ", "する", "conditional (ba)"},
    {"きやがって", "くる", "yagaru, te-form"}, {"来やがった", "来る", "yagaru, past"},
    {"買いやがった", "買う", "yagaru, past"}, {"食べてやがる", "食べる", "te-form, yagaru"},
    // volitional with か
    {"作りましょっか", "作る", "polite, volitional (kka)"}, {"食べよっか", "食べる", "volitional (kka)"},
    {"行こっか", "行く", "volitional (kka)"}, {"しよっか", "する", "volitional (kka)"},
    // classical negatives
    {"買わねば", "買う", "negative (nu), conditional (ba)"}, {"行かにゃ", "行く", "negative (nu), conditional (ba)"},
    {"読まねばならない", "読む", "negative (nu), must"}, {"行かざる", "行く", "negative (zaru)"},
    {"行かざるを得ない", "行く", "negative (zaru), cannot help"}, {"行くまい", "行く", "negative volitional"},
    {"食べまい", "食べる", "negative volitional"}, {"するまい", "する", "negative volitional"},
    {"知らん", "知る", "negative (nu)"}, {"知らず", "知る", "negative (zu)"}, {"知らぬ", "知る", "negative (nu)"},
    // ん for ら and れ
    {"食べらんない", "食べる", "potential, negative, colloquial (n)"},
    {"わかんない", "わかる", "negative, colloquial (n)"}, {"分かんなかった", "分かる", "negative, colloquial (n), past"},
    {"ふざけんな", "ふざける", "prohibitive (nna)"},
    // -え of adjectives
    {"すげえ", "すごい", "colloquial (ee)"}, {"すげー", "すごい", "colloquial (ee)"}, {"うめえ", "うまい", "colloquial (ee)"},
    {"やべえ", "やばい", "colloquial (ee)"}, {"知らねえ", "知る", "negative, colloquial (ee)"},
    {"さみい", "さむい", "colloquial (ee)"}, {"わりい", "わるい", "colloquial (ee)"},
    // わい fuses to ええ; behind a kanji only the fused vowel is written
    {"こええ", "こわい", "colloquial (ee)"}, {"こえー", "こわい", "colloquial (ee)"}, {"こえぇ", "こわい", "colloquial (ee)"},
    {"怖え", "怖い", "colloquial (ee)"}, {"痛ぇ", "痛い", "colloquial (ee)"},
    // the ichidan imperative of western speech: the stem's vowel lengthened
    {"やせぇ", "やせる", "imperative (long vowel)"}, {"痩せえ", "痩せる", "imperative (long vowel)"},
    {"見い", "見る", "imperative (long vowel)"},
    // the ん negative's past
    {"行かんかった", "行く", "negative (nu), past"}, {"食べんかった", "食べる", "negative (nu), past"},
    // classical -au verbs read -ō
    {"のたもう", "のたまう", "classical (au read o)"}, {"のたもうた", "のたまう", "classical (au read o), past (u-onbin)"},
    // Kansai
    {"食べへん", "食べる", "negative (Kansai)"}, {"行かへん", "行く", "negative (Kansai)"},
    {"行けへん", "行く", "negative (Kansai)"}, {"食べへんかった", "食べる", "negative (Kansai), past"},
    {"せえへん", "する", "negative (Kansai)"}, {"けえへん", "くる", "negative (Kansai)"},
    {"買うた", "買う", "past (u-onbin)"}, {"言うて", "言う", "te-form (u-onbin)"}, {"給うた", "給う", "past (u-onbin)"},
    {"大きゅう", "大きい", "adverb (u-onbin)"}, {"嬉しゅう", "嬉しい", "adverb (u-onbin)"},
    {"はよう", "はやい", "adverb (u-onbin)"}, {"ありがとう", "ありがたい", "adverb (u-onbin)"},
    // -ずる verbs
    {"信ぜない", "信ずる", "negative"}, {"信ぜられない", "信ずる", "passive, negative"},
    {"信ぜさせる", "信ずる", "causative"}, {"信じ過ぎる", "信ずる", "excess"},
    {"信じない", "信ずる", "negative"}, {"信じます", "信ずる", "polite"}, {"信じた", "信ずる", "past"},
    {"信じて", "信ずる", "te-form"}, {"信ずれば", "信ずる", "conditional (ba)"}, {"信ぜず", "信ずる", "negative (zu)"},
    {"信じよう", "信ずる", "volitional"}, {"信じられる", "信ずる", "potential"}, {"信じさせる", "信ずる", "causative"},
    {"感じなかった", "感ずる", "negative, past"}, {"感じています", "感ずる", "te-form, teiru, polite"},
    // -ずる verbs on the classical ぜ stem, with the short causative and causative-passive
    {"論ぜされない", "論ずる", "causative-passive, negative"}, {"論ぜささない", "論ずる", "causative, negative"},
    {"論ぜんかった", "論ずる", "negative (nu), past"}, {"論ぜさす", "論ずる", "causative"},
    {"論ぜされた", "論ずる", "causative-passive, past"},
    // する in kanji, 来る in kana and kanji
    {"為ない", "為る", "negative"}, {"為て", "為る", "te-form"}, {"為れば", "為る", "conditional (ba)"},
    {"来ません", "来る", "polite, negative"}, {"こられる", "くる", "potential"}, {"きちゃった", "くる", "te-form, chau, past"},
    // honorific verbs whose polite stem ends in い
    {"なさいます", "なさる", "polite"}, {"くださいませ", "くださる", "polite, imperative"},
    {"いらっしゃいました", "いらっしゃる", "polite, past"}, {"おっしゃいません", "おっしゃる", "polite, negative"},
    {"ございます", "ござる", "polite"}, {"ございませんでした", "ござる", "polite, negative, past"},
    // the copula
    {"でした", "です", "past"}, {"でしょう", "です", "volitional"}, {"だった", "だ", "past"},
    {"だろう", "だ", "volitional"}, {"じゃない", "だ", "negative"}, {"じゃなかった", "だ", "negative, past"},
    {"ではありません", "だ", "polite, negative"},
};

// Many endings fit several verbs: 買った could come from 買う, 買つ or 買る by its shape alone. The
// validator knows only 買う, and that is what has to bring the right reading to the front.
TEST_F(SmallDictionary, EveryFormComesBackToItsDictionaryFormWithItsChain) {
    for (const Case& c : kCases) {
        Stemmer stemmer(c.word);
        // Ends the test at the first word without a reading, because front() below would be
        // undefined on an empty list.
        ASSERT_TRUE(stemmer.isInflected()) << c.word;
        // The lemma confirmed by the dictionary and the best guess are separate answers. With the
        // validator installed they have to be the same word.
        EXPECT_EQ(stemmer.bookLemma(), c.dictionary) << c.word;
        EXPECT_EQ(stemmer.bestPlainForm(), c.dictionary) << c.word;
        // Checks the ranking as well as the rules, since only the first reading is looked at.
        // 食べられる has to come out as potential while 書かれる comes out as passive. A conditional that
        // is part of an obligation gets no step of its own: 食べなければ is "negative, conditional
        // (ba)", but 読まなければならない is "negative, must".
        EXPECT_EQ(joined(stemmer.readings().front().reasons), c.reasons) << c.word;
        // The first reading has to be one the dictionary confirmed, not a guess that happens to
        // match.
        EXPECT_TRUE(stemmer.readings().front().validated) << c.word;
    }
}

// Without a validator nothing removes the impossible verbs, so this test makes no claim about
// order. It shows that the rules alone can produce each chain, which helps to tell a missing rule
// from a wrong ranking when the test with the dictionary fails.
TEST(Deinflection, WithoutADictionaryTheRightReadingIsStillAmongTheCandidates) {
    // This test does not use the fixture, so it clears the validator itself and does not rely on
    // what ran before it.
    setFormValidator(nullptr);
    for (const Case& c : kCases) {
        Stemmer stemmer(c.word);
        bool found = false;
        // The form and the chain have to match in the same reading; the right word reached by
        // other steps does not count.
        for (const Deinflection& d : stemmer.readings())
            found = found || (d.form == c.dictionary && joined(d.reasons) == c.reasons);
        EXPECT_TRUE(found) << c.word;
        // With nobody to confirm a form there is no lemma, even when the right reading is among
        // the candidates.
        EXPECT_TRUE(stemmer.bookLemma().empty()) << c.word;
    }
}

// Covers a word that is already plain, an empty word, and an object that is given a new word after
// its first one.
TEST_F(SmallDictionary, StemmerAnswersForPlainAndEmptyWords) {
    Stemmer plain("食べる");
    EXPECT_FALSE(plain.isInflected());
    // With nothing to undo, the word itself comes back, so a caller can use the answer without
    // asking first whether the word is inflected.
    EXPECT_EQ(plain.stemIfInflected(), "食べる");
    // Empty although 食べる is in the dictionary: the lemma is reported for an inflected word, and
    // this one is not inflected. String() is empty for the same reason, as there is no step to
    // take back.
    EXPECT_TRUE(plain.bookLemma().empty());
    EXPECT_TRUE(plain.String().empty());

    Stemmer empty("");
    // An empty word has no plain forms at all, not a list with one empty string in it.
    EXPECT_TRUE(empty.allPlainForms().empty());
    // Setting a word on an existing object analyses it again, so the answers below belong to the
    // new word and nothing of the empty one remains.
    empty.word("食べさせられなかった");
    EXPECT_EQ(empty.word(), "食べさせられなかった");
    // All three steps are undone here, down to the dictionary form. String() on the next line
    // takes back just the past and stops at the negative.
    EXPECT_EQ(empty.stemIfInflected(), "食べる");
    EXPECT_EQ(empty.String(), "食べさせられない");   // only the outermost step undone
    const auto forms = empty.allPlainForms();
    EXPECT_EQ(forms.front(), "食べる");
    // Different chains may lead to the same plain form, but the form is listed once.
    EXPECT_EQ(std::count(forms.begin(), forms.end(), "食べる"), 1);
}

// The first line of the explanation is put together here from the same reading it describes: word,
// plain form with its class, steps, the forms in between and the rule numbers.
TEST_F(SmallDictionary, ExplainListsEachChainWithItsSteps) {
    const Stemmer stemmer("食べさせられなかった");
    const std::string text = stemmer.explain();
    const auto& rules = stemmer.readings().front().rules;
    // One rule for each of the three steps. The size is checked first because the three entries
    // are read by index below.
    ASSERT_EQ(rules.size(), 3u);
    // Only the first line is compared, as other chains may follow it. Three steps leave two forms
    // in between, 食べさせられる and 食べさせられない, because the last step gives the word itself. The rule
    // numbers are taken from the reading and not written out, so adding a rule elsewhere does not
    // break the test.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "食べさせられなかった → 食べる [ichidan verb] (in the dictionary): causative-passive → negative → past"
              "  via 食べさせられる, 食べさせられない  (rules #" +
                  std::to_string(rules[0]) + " #" + std::to_string(rules[1]) + " #" + std::to_string(rules[2]) + ")");
    // A word no rule fits gets a sentence of its own and not an empty text.
    EXPECT_EQ(Stemmer("ねこ").explain(), "ねこ: no inflection rule applies");
}

} // namespace
