#include <gtest/gtest.h>

#include "velto_app/ocr/look_alike_fix.h"

namespace {

using Velto::OCR::LookAlikes::corrected;

TEST(LookAlikes, TwinsAreSettledByTheirNeighboursScript) {
    struct Case {
        const char* read;
        const char* expected;
    };
    const Case cases[] = {
        {"買いまレた", "買いました"},          // katakana twin between hiragana
        {"どこヘ行く", "どこヘ行く"},          // next to a kanji: left alone
        {"あヘあ", "あへあ"},
        {"りんごとリンゴ", "りんごとリンゴ"},  // katakana words stay katakana
        {"コンピュ一タ一", "コンピューター"},  // kanji one after katakana: the long-vowel mark
        {"一日中", "一日中"},                  // the numeral stays
        {"カード一枚", "カード一枚"},
        {"カレ一を食べた", "カレーを食べた"},
        {"力が強い", "力が強い"},              // the kanji before hiragana stays
        {"デジタル力メラ", "デジタルカメラ"},
        {"べッド", "ベッド"},                  // hiragana twin between katakana
        {"便利です!", "便利です！"},           // ASCII marks after Japanese are full-width
        {"本当?", "本当？"},
        {"OK!", "OK!"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(corrected(c.read), c.expected) << c.read;
}

} // namespace
