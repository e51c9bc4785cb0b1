#include <gtest/gtest.h>

#include "velto_app/ocr/rules/kana_size/small_kana_fix.h"
#include "line_rule_helpers.h"

namespace {

std::string smallKanaSettled(const std::string& utf8) {
    return VeltoTest::onUtf8(utf8, [](const std::u32string& text) {
        return Velto::OCR::SmallKana::settled(text);
    });
}

TEST(SmallKana, ASmallKanaStartingAWordIsItsFullSizeTwin) {
    struct Case {
        const char* read;
        const char* expected;
    };
    const Case cases[] = {
        {"ァルファベット", "アルファベット"},   // the line's start
        {"「ィンク」を買う", "「インク」を買う"}, // after punctuation
        {"新しい ォプション", "新しい オプション"},
        {"このァルバムは", "このアルバムは"},     // a katakana word after hiragana
        {"新ァプリ", "新アプリ"},                 // ... or after a kanji
        {"ょうこそ", "ようこそ"},
        {"ファイルとシャツ", "ファイルとシャツ"}, // after a kana of its own script: as read
        {"ちょっと", "ちょっと"},
        {"っていうか", "っていうか"},             // the small tsu starts words in speech
        {"ッス", "ッス"},
        {"ヶ月", "ヶ月"},                         // counters stay
        {"言ったァ", "言ったァ"},                 // a small katakana after hiragana ending the word
        {"ぁ", "ぁ"},                             // alone: nothing calls for a change
        {"ァ.", "ァ."},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(smallKanaSettled(c.read), c.expected) << c.read;
}

} // namespace
