/*
 * Runs the rule that turns a long vowel mark standing before a kanji into 一, first on text alone,
 * then with the recogniser's choices. What stands before the mark decides: after hiragana the text
 * is not enough, and 一 must have been weighed for that character.
 */
#include <gtest/gtest.h>

#include "velto_app/ocr/rules/look_alikes/kanji_one_fix.h"
#include "line_rule_helpers.h"

namespace {

using Velto::OCR::CharChoice;
using Velto::OCR::LineChoices;

// With `choices` left out the list is empty, and the rule has the text alone to go by.
std::string kanjiOneSettled(const std::string& utf8, const LineChoices& choices = {}) {
    return VeltoTest::onUtf8(utf8, [&](const std::u32string& text) {
        return Velto::OCR::KanjiOne::settled(text, choices);
    });
}

TEST(KanjiOne, ALongVowelMarkBeforeAKanjiIsOneWhereAWordStartsOrAmongKanji) {
    struct Case {
        const char* read;
        const char* expected;
    };
    const Case cases[] = {
        {"ー覧", "一覧"},                   // the line's start
        {"ファイルのー覧", "ファイルのー覧"}, // after hiragana, unweighed: as read
        {"「ー般」設定", "「一般」設定"},   // after punctuation
        {"第ー回", "第一回"},               // among kanji
        {"統ー", "統ー"},                   // no kanji after it
        {"メニュー画面", "メニュー画面"},   // after katakana: the long vowel of the word before
        {"すごーい", "すごーい"},
        {"ー", "ー"},
        {"3ー4", "3ー4"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(kanjiOneSettled(c.read), c.expected) << c.read;
}

TEST(KanjiOne, AfterHiraganaTheRecognisersOwnChoiceDecides) {
    const auto plain = [](char32_t c) { return std::vector<CharChoice>{{c, 1.0f}}; };
    // One entry for each character, in the text's order. 一 need not lead: at 0.2 against 0.8 it is
    // still taken, while a mark weighed alone stays.
    const LineChoices weighedOne{plain(U'の'), {{U'ー', 0.8f}, {U'一', 0.2f}}, plain(U'覧')};
    const LineChoices onlyMark{plain(U'の'), {{U'ー', 1.0f}}, plain(U'覧')};
    EXPECT_EQ(kanjiOneSettled("のー覧", weighedOne), "の一覧");
    EXPECT_EQ(kanjiOneSettled("のー覧", onlyMark), "のー覧");
}

} // namespace
