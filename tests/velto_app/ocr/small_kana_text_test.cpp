#include <gtest/gtest.h>

#include <algorithm>

#include "pairs_decoder.h"
#include "velto_app/ocr/rules/kana_size/small_kana_text.h"
#include "line_rule_helpers.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using Velto::OCR::CharChoice;
namespace SmallKanaText = Velto::OCR::SmallKanaText;

using VeltoTest::PairsDecoder;

TEST(SmallKanaText, DoubtfulKanaTakeTheSizeTheTextCallsFor) {
    struct Case {
        const char* read;
        std::vector<std::size_t> doubtful;
        const char* pairs; // what the text knows, two characters a pair
        float cost;        // of a pair it does not know
        const char* expected;
    };
    const Case cases[] = {
        {"行つて", {1}, "行っって", 1.0f, "行って"},          // the text's word: small
        {"シャッを", {2}, "ャツツを", 1.0f, "シャツを"},      // and full-size
        {"いつしよに", {1, 3}, "いっっししょょに", 1.0f, "いっしょに"}, // each in the context of the one before
        {"しようと", {1}, "しよようと", 1.0f, "しようと"},    // the text knows it as read: stays
        {"行つて", {1}, "", 1.0f, "行つて"},                  // knows neither: stays
        {"行つて", {1}, "行っって", 0.3f, "行つて"},          // likelier, but by no more than kTextWin
        {"行つて", {}, "行っって", 1.0f, "行つて"},           // only where the picture left it open
        {"行かて", {1}, "行ヵヵて", 1.0f, "行かて"},          // a kana with no twin of another size
        {"行つ", {5}, "", 1.0f, "行つ"},                      // past the line's end
    };
    for (const Case& c : cases) {
        const PairsDecoder decoder(UnicodeConvert::detail::utf8ToUtf32(c.pairs), c.cost);
        const std::string settled = VeltoTest::onUtf8(c.read, [&](const std::u32string& text) {
            return SmallKanaText::settled(text, c.doubtful, decoder);
        });
        EXPECT_EQ(settled, c.expected) << c.read;
    }
}

TEST(SmallKanaText, OnlyAKanaTheRecogniserAndThePictureLeaveOpenIsWeighed) {
    // The recogniser's choices for a kana: its twin among them or not, or barely.
    const std::vector<CharChoice> onlyRead{{U'つ', 1.0f}};
    const std::vector<CharChoice> twinWeighed{{U'つ', 0.8f}, {U'っ', 0.2f}, {U'ょ', 0.2f}, {U'よ', 0.2f}};
    const std::vector<CharChoice> barely{{U'つ', 0.995f}, {U'っ', 0.005f}};
    struct Case {
        char32_t read;
        std::optional<float> smallness;
        const std::vector<CharChoice>& choices;
        bool unsure;
    };
    const Case cases[] = {
        {U'つ', -0.1f, twinWeighed, true},                               // just short of the limit
        {U'つ', -SmallKanaText::kUnsureBand - 0.1f, twinWeighed, false}, // surely full-size
        {U'つ', 0.1f, twinWeighed, true},                                // past it, made full-size otherwise
        {U'っ', 0.1f, twinWeighed, true},                                // small, not clear past it
        {U'っ', SmallKanaText::kUnsureBand + 0.1f, twinWeighed, false},  // surely small
        {U'っ', -0.6f, twinWeighed, true},                               // read small, measured full-size
        {U'ょ', 0.0f, twinWeighed, true},
        {U'つ', std::nullopt, twinWeighed, true},                        // unmeasured: the recogniser's doubt
        {U'つ', -0.1f, onlyRead, false},                                 // the twin never weighed
        {U'つ', std::nullopt, onlyRead, false},
        {U'つ', -0.1f, barely, false},
        {U'か', -0.1f, twinWeighed, false},                              // no twin of another size
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SmallKanaText::unsure(c.read, c.smallness, c.choices), c.unsure)
            << UnicodeConvert::detail::utf32ToUtf8(std::u32string(1, c.read)) << " "
            << (c.smallness ? *c.smallness : 99.0f);
    }
}

} // namespace
