/*
 * Checks how characters that look alike in kanji and katakana, such as カ and 力, are settled in a
 * line of recognised text. The tests add one source of evidence at a time: first the neighbouring
 * characters alone, then the recogniser's weighed choices, then a decoder that knows some text.
 * All of them go through twinsSettled, whose defaults of no choices and no decoder give the first,
 * plainest setting. Many rows expect the text back unchanged, which guards against replacing too
 * eagerly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pairs_decoder.h"
#include "velto_app/ocr/rules/look_alikes/context_twins.h"
#include "line_rule_helpers.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using Velto::OCR::CharChoice;
using Velto::OCR::LineChoices;

// The rule works on UTF-32 text, so the lambda hands it code points while the tables stay in
// readable UTF-8.
std::string twinsSettled(const std::string& utf8, const LineChoices& choices = {},
                         const Velto::OCR::LineDecoder* decoder = nullptr) {
    return VeltoTest::onUtf8(utf8, [&](const std::u32string& text) {
        return Velto::OCR::ContextTwins::settled(text, choices, decoder);
    });
}

using VeltoTest::PairsDecoder;

// A decoder with no knowledge of text.
class PlainDecoder : public Velto::OCR::LineDecoder {
public:
    Velto::OCR::RecText decode(const float*, int, int, const std::vector<std::string>&) const override { return {}; }
};

// Each character of `utf8` as the recogniser's only choice.
LineChoices onlyAsRead(const std::string& utf8) {
    // One entry per code point keeps the choices aligned with the text. As the read character is
    // the sole candidate, its twin counts as never weighed.
    LineChoices out;
    for (const char32_t c : UnicodeConvert::detail::utf8ToUtf32(utf8)) out.push_back({{c, 1.0f}});
    return out;
}

TEST(ContextTwins, TwinsAreSettledByTheScriptOfTheWordAroundThem) {
    struct Case {
        const char* read;
        const char* expected;
    };
    // Replacement runs both ways: カ becomes the kanji 力 in 協カ, and the kanji 卜 ending テキス卜 becomes
    // the katakana ト. In 三カ月 the カ has kanji on both sides and still stays, because a numeral
    // comes before it.
    const Case cases[] = {
        {"協カ", "協力"},                       // a kanji on one side, the line's end on the other
        {"電カ会社", "電力会社"},               // among kanji
        {"入ロは右", "入口は右"},               // a kanji on one side, hiragana on the other (unweighed)
        {"ロ座", "口座"},                       // the line's start before a kanji
        {"タ方に", "夕方に"},
        {"ニ人で", "二人で"},
        {"東京ヘ行く", "東京へ行く"},           // the particle
        {"どこヘ行く", "どこへ行く"},
        {"三カ月", "三カ月"},                   // the counter after a numeral stays
        {"何カ国", "何カ国"},
        {"3カ所", "3カ所"},
        {"カメラ", "カメラ"},                   // katakana words stay
        {"テキス卜", "テキスト"},               // a kanji ending a katakana word
        {"データ二。", "データニ。"},
        {"ポイン卜 です", "ポイント です"},
        {"ブランド力", "ブランド力"},           // a word of its own
        {"ゲームへ。", "ゲームへ。"},
        {"データ二つ", "データ二つ"},           // 二 before hiragana after katakana stays
        {"カ", "カ"},
        {"A力B", "A力B"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(twinsSettled(c.read), c.expected) << c.read;
}

TEST(ContextTwins, TheRecognisersChoicesDecideWhereTheWordDoesNot) {
    const auto plain = [](char32_t c) { return std::vector<CharChoice>{{c, 1.0f}}; };
    struct Case {
        const char* name;
        const char* read;
        LineChoices choices;
        const char* expected;
    };
    // Empty choices and choices that lack the twin are different things: 入ロは右 is corrected in the
    // test above, where no choices are given, but 入ロは stays here when ロ is the only candidate. For
    // 川 and 用 the weights decide: 0.2 against 0.6 is a third and gives 用, while 0.01 against 0.95
    // does not. A lone 川 stays even at 0.4 against 0.6, as it has no neighbours.
    const Case cases[] = {
        {"kanji twin weighed, one kanji neighbour", "入ロは", {plain(U'入'), {{U'ロ', 0.9f}, {U'口', 0.1f}}, plain(U'は')},
         "入口は"},
        {"kanji twin not weighed, one kanji neighbour", "入ロは", {plain(U'入'), plain(U'ロ'), plain(U'は')}, "入ロは"},
        {"among kanji the twin need not be weighed", "電カ会", {plain(U'電'), plain(U'カ'), plain(U'会')}, "電力会"},
        {"用 weighed a third of 川", "利川する", {plain(U'利'), {{U'川', 0.6f}, {U'用', 0.2f}}, plain(U'す'), plain(U'る')},
         "利用する"},
        {"用 barely weighed", "品川駅", {plain(U'品'), {{U'川', 0.95f}, {U'用', 0.01f}}, plain(U'駅')}, "品川駅"},
        {"用 not weighed", "小川で", {plain(U'小'), plain(U'川'), plain(U'で')}, "小川で"},
        {"川 unweighed", "利川", {}, "利川"},
        {"川 alone", "川", {{{U'川', 0.6f}, {U'用', 0.4f}}}, "川"},
    };
    for (const Case& c : cases) EXPECT_EQ(twinsSettled(c.read, c.choices), c.expected) << c.name;
}

TEST(ContextTwins, TheTextSettlesAKatakanaBesideOneKanjiWhoseTwinTheRecogniserNeverWeighed) {
    // The string is a run of two-character pairs: 二人, 人で, 夕食, 食を, 人口, 口は, ト長, 長調. It holds ト長 with
    // the katakana, so that row stays as read, and neither ロ鬱 nor 口鬱, so nothing speaks for a
    // change there.
    const PairsDecoder knows(U"二人人で夕食食を人口口はト長長調");
    const PlainDecoder knowsNothing;
    struct Case {
        const char* name;
        const char* read;
        const Velto::OCR::LineDecoder* decoder;
        const char* expected;
    };
    const Case cases[] = {
        {"the line's start", "ニ人で", &knows, "二人で"},
        {"after hiragana", "ゆっくタ食を", &knows, "ゆっく夕食を"},
        {"before hiragana", "人ロは", &knows, "人口は"},
        {"a word the text knows in katakana", "ト長調の", &knows, "ト長調の"},
        {"a word the text knows neither way", "ロ鬱で", &knows, "ロ鬱で"},
        {"the counter after a numeral", "三カ月", &knows, "三カ月"},
        {"no knowledge of text", "ニ人で", &knowsNothing, "ニ人で"},
        {"plain decoding", "ニ人で", nullptr, "ニ人で"},
    };
    for (const Case& c : cases) EXPECT_EQ(twinsSettled(c.read, onlyAsRead(c.read), c.decoder), c.expected) << c.name;
}

} // namespace
