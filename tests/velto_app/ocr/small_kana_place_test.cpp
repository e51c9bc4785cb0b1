#include <gtest/gtest.h>

#include "line_rule_helpers.h"
#include "velto_app/ocr/rules/kana_size/small_kana_place.h"

namespace {

std::string smallKanaPlaceSettled(const std::string& utf8) {
    return VeltoTest::onUtf8(utf8, [](const std::u32string& text) {
        return Velto::OCR::SmallKanaPlace::settled(text);
    });
}

struct PlaceCase {
    const char* read;
    const char* expected;
};

TEST(SmallKanaPlace, ASmallKanaWhereWritingNeverSetsOneIsFullSize) {
    const PlaceCase cases[] = {
        {"海外ッアーに参加する", "海外ツアーに参加する"}, // ッ before a katakana vowel
        {"ッアーの日程", "ツアーの日程"},                 // ... at the line's start too
        {"バイクでッーリング", "バイクでツーリング"},     // before ー
        {"ッンデレな猫", "ツンデレな猫"},                 // before ン
        {"鼻にっんとくる", "鼻につんとくる"},
        {"ロシアのッァー", "ロシアのツァー"},             // before a small kana
        {"目がかゅい", "目がかゆい"},                     // ゅ after a kana outside the i row
        {"さょなら", "さよなら"},
        {"こんゃくした", "こんやくした"},                 // ... after ん
        {"タイャを替える", "タイヤを替える"},
        {"マョネーズ", "マヨネーズ"},
        {"「ゅっくり」歩く", "「ゆっくり」歩く"},         // after a bracket, a mark or a space
        {"はい、ょろしく", "はい、よろしく"},
        {"新しい ュニット", "新しい ユニット"},
        {"今日。ぁした", "今日。あした"},
        {"一日ゃずっと", "一日やずっと"},                 // ゃ after a kanji
        {"会社ょり", "会社より"},
    };
    for (const PlaceCase& c : cases) EXPECT_EQ(smallKanaPlaceSettled(c.read), c.expected) << c.read;
}

TEST(SmallKanaPlace, SmallKanaInPlacesWritingAllowsStay) {
    const char* const lines[] = {
        "キャンプとファイル", "ティーとヴァイオリン", "ウィンドウをシェアする", "フュージョンとデュエット",
        "インタヴュー", "ちょっと待って",
        "ってことで帰る", "「ってことは」", // the small tsu starts words in speech
        "ューを試した", "ェルを選ぶ",       // a wrapped word's tail at the line's start (メニ|ュー)
        "駅まで行っ",                       // ... and a wrapped っ at its end (行っ|て)
        "あっいた",                         // an exclamation's っ before a hiragana vowel
        "めっっちゃ",                       // っ twice for emphasis
        "三ヶ月と一ヵ所",                   // counters
        "ぢゃあね", "",
    };
    for (const char* line : lines) EXPECT_EQ(smallKanaPlaceSettled(line), line);
}

TEST(SmallKanaPlace, AMisplacedSmallKanaIsTheLikeliestOfTheRecognisersChoicesThatCanStandThere) {
    using Velto::OCR::CharChoice;
    using Velto::OCR::LineChoices;
    struct Case {
        const char32_t* read;
        std::vector<CharChoice> choices; // of the small kana, at `at`
        std::size_t at;
        const char32_t* expected;
    };
    const Case cases[] = {
        // A hand-lettered 中 read as ゃ: small kana and letters among the choices are passed over.
        {U"一日ゃずっと", {{U'ゃ', 0.83f}, {U'中', 0.055f}, {U'ャ', 0.043f}, {U'や', 0.01f}}, 2, U"一日中ずっと"},
        {U"一日ゃずっと", {{U'ゃ', 0.8f}, {U'A', 0.1f}, {U'や', 0.05f}}, 2, U"一日やずっと"},
        // None that can stand there: the full-size twin.
        {U"マョネーズ", {{U'ョ', 0.9f}, {U'ュ', 0.05f}}, 1, U"マヨネーズ"},
        {U"マョネーズ", {}, 1, U"マヨネーズ"},
    };
    for (const Case& c : cases) {
        const std::u32string read = c.read;
        LineChoices choices(read.size());
        for (std::size_t i = 0; i < read.size(); ++i) choices[i] = {{read[i], 0.99f}};
        choices[c.at] = c.choices;
        EXPECT_EQ(Velto::OCR::SmallKanaPlace::settled(read, choices), std::u32string(c.expected));
    }
    // Choices of another count are none.
    EXPECT_EQ(Velto::OCR::SmallKanaPlace::settled(U"一日ゃずっと", LineChoices(2)), U"一日やずっと");
}

} // namespace
