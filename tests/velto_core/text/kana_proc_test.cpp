/*
 * Checks the conversions between romaji, hiragana, katakana and Cyrillic, and the tests that sort
 * single characters into classes. The conversions run over tables of input and expected output,
 * and one test feeds the result of `fromRomaji` back through `toRomaji`. Text outside the source
 * script, such as kanji or digits, is expected to pass through unchanged.
 */
#include <gtest/gtest.h>

#include "velto_core/text/kana_proc.h"

namespace {

struct Case {
    const char* in;
    const char* out;
};

// Several spellings lead to one kana: tsukue and tukue both give つくえ. An apostrophe keeps ん apart
// from a following vowel or y, and a macron is written out by its vowel, so ō becomes おう but ā
// becomes ああ.
TEST(KanaProc, RomajiToHiragana) {
    const Case cases[] = {
        {"konnichiha", "こんにちは"}, {"kanna", "かんな"}, {"onna", "おんな"}, {"kin'en", "きんえん"},
        {"hon'ya", "ほんや"}, {"shinbun", "しんぶん"}, {"gakkou", "がっこう"}, {"matcha", "まっちゃ"},
        {"kitte", "きって"}, {"zasshi", "ざっし"}, {"kyou", "きょう"}, {"ryokou", "りょこう"},
        {"tsukue", "つくえ"}, {"tukue", "つくえ"}, {"shi si chi ti fu hu", "し し ち ち ふ ふ"},
        {"jisho", "じしょ"}, {"jyuu", "じゅう"}, {"Tōkyō", "とうきょう"}, {"obāsan", "おばあさん"},
        {"wo", "を"}, {"hon", "ほん"}, {"xtsu", "っ"}, {"ramen 2", "らめん 2"}, {"日本go", "日本ご"},
        {"fairu", "ふぁいる"}, {"dzu", "づ"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(KanaProc::fromRomaji(c.in, KanaProc::Hiragana), c.out) << c.in;
}

// Here a hyphen or a macron gives the long mark ー, unlike the written-out vowels of hiragana. Note
// that tii is チイ, while thi is ティ.
TEST(KanaProc, RomajiToKatakana) {
    const Case cases[] = {
        {"ko-hi-", "コーヒー"}, {"konpyu-ta-", "コンピューター"}, {"beddo", "ベッド"}, {"rōmaji", "ローマジ"},
        {"fairu", "ファイル"}, {"tii", "チイ"}, {"pa-thi-", "パーティー"}, {"hon'ya", "ホンヤ"},
    };
    for (const Case& c : cases) EXPECT_EQ(KanaProc::fromRomaji(c.in, KanaProc::Katakana), c.out) << c.in;
}

// The long mark repeats the vowel before it (コーヒー, koohii), and a small っ doubles the next
// consonant, except that it is t before ch and at the end of a word. ぢ and づ come out as ji and
// zu, so the way back to kana is not unique.
TEST(KanaProc, KanaToHepburn) {
    const Case cases[] = {
        {"こんにちは", "konnichiha"}, {"きんえん", "kin'en"}, {"ほんや", "hon'ya"}, {"しんぶん", "shinbun"},
        {"がっこう", "gakkou"}, {"まっちゃ", "matcha"}, {"ざっし", "zasshi"}, {"きょう", "kyou"},
        {"つくえ", "tsukue"}, {"ふじさん", "fujisan"}, {"コーヒー", "koohii"}, {"ベッド", "beddo"},
        {"ちぢむ", "chijimu"}, {"つづく", "tsuzuku"}, {"ファイル", "fairu"}, {"を", "wo"},
        {"日本のうた", "日本nouta"}, {"あっ", "at"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(KanaProc::toRomaji(c.in, KanaProc::Hepburn), c.out) << c.in;
}

TEST(KanaProc, KanaToKunrei) {
    const Case cases[] = {{"しんぶん", "sinbun"}, {"ちゃ", "tya"}, {"つくえ", "tukue"}, {"ふじ", "huzi"}};
    for (const Case& c : cases) EXPECT_EQ(KanaProc::toRomaji(c.in, KanaProc::Kunrei), c.out) << c.in;
}

// Works only for words already in the spelling that the Hepburn output uses; tukue would come back
// as tsukue.
TEST(KanaProc, RomajiRoundTripsThroughKana) {
    for (const char* word : {"kin'en", "gakkou", "matcha", "ryokou", "shinbun", "hon'ya", "kyouto", "zasshi"}) {
        EXPECT_EQ(KanaProc::toRomaji(KanaProc::fromRomaji(word, KanaProc::Hiragana), KanaProc::Hepburn), word);
    }
}

// ん is м before б, п and м, and takes ъ before a vowel or y. The う of おう and ゅう is dropped, but くう
// and おお keep both vowels, and い after a vowel becomes й.
TEST(KanaProc, KanaToPolivanovCyrillic) {
    const Case cases[] = {
        {"すし", "суси"}, {"つなみ", "цунами"}, {"ちゅうしゃ", "тюся"}, {"ふじさん", "фудзисан"},
        {"しんぶん", "симбун"}, {"ほんや", "хонъя"}, {"きんえん", "кинъэн"}, {"せんせい", "сэнсэй"},
        {"かいしゃ", "кайся"}, {"がっこう", "гакко"}, {"きって", "киттэ"}, {"まっちゃ", "маття"},
        {"じゅうどう", "дзюдо"}, {"きょうと", "кёто"}, {"ひらがな", "хирагана"}, {"を", "о"},
        {"コーヒー", "кохи"}, {"くうき", "кууки"}, {"おおさか", "оосака"}, {"さんま", "самма"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(KanaProc::toKiriji(c.in), c.out) << c.in;
}

// The edges of the classes: ー stays as it is in hiragana text though it counts as katakana,
// half-width ｱ is katakana, 々 is kanji, and っ is not among the small kana.
TEST(KanaProc, ScriptConversionAndClasses) {
    EXPECT_EQ(KanaProc::toKatakana("ひらがなとカタカナ、漢字"), "ヒラガナトカタカナ、漢字");
    EXPECT_EQ(KanaProc::toHiragana("カタカナとひらがなー"), "かたかなとひらがなー");
    EXPECT_TRUE(KanaProc::isJHiragana(U'ぁ'));
    EXPECT_FALSE(KanaProc::isJHiragana(U'ア'));
    EXPECT_TRUE(KanaProc::isJKatakana(U'ー'));
    EXPECT_TRUE(KanaProc::isJKatakana(U'ｱ'));
    EXPECT_TRUE(KanaProc::isJKanji(U'漢'));
    EXPECT_TRUE(KanaProc::isJKanji(U'々'));
    EXPECT_FALSE(KanaProc::isJKanji(U'あ'));
    EXPECT_TRUE(KanaProc::isJPunctuation(U'。'));
    EXPECT_TRUE(KanaProc::isSmallKana(U'ょ'));
    EXPECT_FALSE(KanaProc::isSmallKana(U'っ'));
}

} // namespace
