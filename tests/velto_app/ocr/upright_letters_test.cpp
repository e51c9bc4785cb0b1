/*
 * Checks the rule that turns stray Latin letters amid Japanese into a kana the recogniser also
 * weighed at that place. Each row passes UTF-8 text and a sparse list of rival characters to
 * choicesOf, which builds one choice list per character; lettersSettled then runs the rule on
 * UTF-32 and compares as UTF-8. Rows that must change stand beside near misses that must come back
 * untouched, such as a lone capital or a letter at the line's end.
 */
#include <gtest/gtest.h>

#include "velto_app/ocr/rules/latin/upright_letters.h"
#include "line_rule_helpers.h"

namespace {

using Velto::OCR::CharChoice;
using Velto::OCR::LineChoices;

std::string lettersSettled(const std::string& utf8, const LineChoices& choices) {
    return VeltoTest::onUtf8(utf8, [&](const std::u32string& text) {
        return Velto::OCR::UprightLetters::settled(text, choices);
    });
}

// Each character read surely, with what else the recogniser weighed at some of them.
LineChoices choicesOf(const std::string& utf8, const std::vector<std::pair<std::size_t, std::vector<CharChoice>>>& weighed) {
    // Positions in `weighed` count code points, not bytes: 1 in "なｏよ" is the ｏ, though it starts
    // at byte 3. Each must lie within the text, since out[at] is unchecked.
    const std::u32string text = UnicodeConvert::detail::utf8ToUtf32(utf8);
    LineChoices out;
    for (char32_t c : text) out.push_back({{c, 0.95f}});
    for (const auto& [at, more] : weighed) out[at].insert(out[at].end(), more.begin(), more.end());
    return out;
}

TEST(UprightLetters, ALoneLetterAmidJapaneseIsTheKanaWeighedThere) {
    struct Case {
        const char* name;
        const char* read;
        std::vector<std::pair<std::size_t, std::vector<CharChoice>>> weighed;
        const char* expected;
    };
    const Case cases[] = {
        {"full-width, between kana", "なｏよ", {{1, {{U'の', 0.03f}, {U'０', 0.01f}}}}, "なのよ"},
        {"half-width, between kanji", "者o声", {{1, {{U'の', 0.02f}}}}, "者の声"},
        {"the likeliest kana of several", "彼ｏ心", {{1, {{U'の', 0.04f}, {U'ロ', 0.02f}, {U'の', 0.01f}}}}, "彼の心"},
        {"two letters, a lower-case one among them", "はＣｏよ", {{1, {{U'と', 0.08f}}}, {2, {{U'の', 0.03f}}}}, "はとのよ"},
        {"no kana weighed", "たｏで", {{1, {{U'０', 0.01f}}}}, "たｏで"},
        {"one of two letters without a kana", "はＣｏよ", {{2, {{U'の', 0.03f}}}}, "はＣｏよ"},
        {"a capital alone stays", "はＡさん", {{1, {{U'ス', 0.02f}}}}, "はＡさん"},
        {"capitals together stay", "このＰＣは", {{2, {{U'ア', 0.02f}}}, {3, {{U'こ', 0.02f}}}}, "このＰＣは"},
        {"three letters are a word", "のｗｅｂで", {{1, {{U'ぃ', 0.02f}}}, {2, {{U'え', 0.02f}}}, {3, {{U'も', 0.02f}}}},
         "のｗｅｂで"},
        {"at the line's end", "ですｗ", {{2, {{U'ゎ', 0.02f}}}}, "ですｗ"},
        {"before a sign", "ですｗ。", {{2, {{U'ゎ', 0.02f}}}}, "ですｗ。"},
        {"beside Latin", "ｘｏ線", {{1, {{U'の', 0.02f}}}}, "ｘｏ線"},
    };
    for (const Case& c : cases) EXPECT_EQ(lettersSettled(c.read, choicesOf(c.read, c.weighed)), c.expected) << c.name;
}

TEST(UprightLetters, WithoutTheRecognisersChoicesTheTextStays) {
    // Three characters with no choice lists at all: the rule may not assume one list per
    // character.
    EXPECT_EQ(lettersSettled("なｏよ", {}), "なｏよ");
    EXPECT_EQ(lettersSettled("", {}), "");
}

} // namespace
