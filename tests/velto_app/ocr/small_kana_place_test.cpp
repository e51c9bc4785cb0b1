#include <gtest/gtest.h>

#include "line_rule_helpers.h"
#include "velto_app/ocr/small_kana_place.h"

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

} // namespace
