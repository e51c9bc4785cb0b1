#include <gtest/gtest.h>

#include "velto_app/ocr/rules/look_alikes/look_alike_fix.h"

#include <vector>

namespace {

using Velto::OCR::LookAlikes::corrected;

TEST(LookAlikes, TwinsAreSettledByTheirNeighboursScript) {
    struct Case {
        const char* read;
        const char* expected;
    };
    const Case cases[] = {
        {"買いまレた", "買いました"},          // katakana twin between hiragana
        {"どこヘ行く", "どこへ行く"},          // before a kanji: the particle
        {"あヘあ", "あへあ"},
        {"つまリ、そうだ", "つまり、そうだ"},  // a word's last kana before its punctuation
        {"そうでしょうカ？", "そうでしょうか？"},
        {"このリンゴ。", "このリンゴ。"},      // a katakana word after hiragana stays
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
        {"ー覧を見る", "一覧を見る"},          // and the rules that look a word further
        {"ァルファベット", "アルファベット"},
        {"協カして電カを", "協力して電力を"},
        {"URLはhttps;/lexample.jpです", "URLはhttps://example.jpです"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(corrected(c.read), c.expected) << c.read;
}

TEST(LookAlikes, AKatakanaWithAKanjiTwinIsWhatTheRecogniserWeighedMore) {
    using Velto::OCR::CharChoice;
    using Choices = std::vector<std::vector<CharChoice>>;
    // たらカが: the third character's choices vary, the others are plain.
    const auto choicesAtKa = [](std::vector<CharChoice> atKa) {
        Choices all{{{U'た', 1.0f}}, {{U'ら', 1.0f}}, std::move(atKa), {{U'が', 1.0f}}};
        return all;
    };
    struct Case {
        const char* name;
        Choices choices;
        const char* expected;
    };
    const Case cases[] = {
        {"力 behind カ", choicesAtKa({{U'カ', 0.74f}, {U'力', 0.26f}}), "たら力が"},
        {"力 barely there", choicesAtKa({{U'カ', 0.995f}, {U'力', 0.004f}}), "たら力が"},
        {"か weighed more than 力", choicesAtKa({{U'カ', 0.6f}, {U'か', 0.3f}, {U'力', 0.1f}}), "たらかが"},
        {"neither twin", choicesAtKa({{U'カ', 1.0f}}), "たらかが"},
        {"no choices", {}, "たらかが"},
        {"choices of another length", {{{U'力', 1.0f}}}, "たらかが"},
    };
    for (const Case& c : cases) EXPECT_EQ(corrected("たらカが", c.choices), c.expected) << c.name;
    // Outside hiragana the choices change nothing: katakana words keep カ.
    EXPECT_EQ(corrected("カレー", {{{U'カ', 0.6f}, {U'力', 0.4f}}, {{U'レ', 1.0f}}, {{U'ー', 1.0f}}}), "カレー");
    EXPECT_EQ(corrected("デジタル力メラ"), "デジタルカメラ");
}

} // namespace
