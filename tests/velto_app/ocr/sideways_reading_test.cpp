/*
 * Checks how a stretch of text is judged to be Latin lying on its side, by comparing its reading
 * when turned with its reading upright. The first test fixes which strings count as Latin at all.
 * The second feeds pairs of readings to the comparison, and also pins the upright certainty, which
 * is drawn from the recogniser's weighed choices for each character.
 */
#include <gtest/gtest.h>

#include "velto_app/ocr/layout/sideways_reading.h"

namespace {

using namespace Velto::OCR;

// Leaves the choices empty; cases that depend on them fill them in afterwards.
RecText readAs(const char* text, float confidence) {
    RecText out;
    out.text = text;
    out.confidence = confidence;
    return out;
}

TEST(SidewaysReading, LatinIsLettersAndDigitsWithTheMarksInsideWords) {
    struct Case {
        const char* text;
        bool latin;
    };
    // A mark needs a letter or digit beside it, so "-" alone fails while "Wi-Fi" passes; a space
    // or a single kana rules out the whole string.
    const Case cases[] = {
        {"NHK", true},   {"PC", true},    {"7", true},     {"Wi-Fi", true}, {"3.5", true},
        {"ＵＳＢ", true}, {"１２", true},  {"AT&T", true},  {"", false},     {"-", false},
        {"つ", false},   {"Uつ", false},  {"ー", false},   {"a b", false},  {"。", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SidewaysReading::latin(c.text), c.latin) << c.text;
}

TEST(SidewaysReading, AStretchIsSidewaysWhereItReadsSurelyAsLatinTurnedAndBetterThanUpright) {
    struct Case {
        RecText turned;
        RecText upright;
        bool sideways;
        const char* why;
    };
    RecText twins = readAs("っ", 0.55f);
    twins.choices = {{{U'っ', 0.55f}, {U'つ', 0.4f}}};
    RecText garbled = readAs("８ｃ", 0.35f);
    garbled.choices = {{{U'８', 0.4f}, {U'8', 0.1f}}, {{U'ｃ', 0.3f}, {U'c', 0.2f}, {U'C', 0.1f}}};
    RecText fullWidth = readAs("２", 0.9f);
    fullWidth.choices = {{{U'２', 0.9f}, {U'2', 0.08f}}};
    const Case cases[] = {
        {readAs("NHK", 0.97f), readAs("Z工K", 0.62f), true, "capitals, garbled upright"},
        {readAs("PC", 0.93f), RecText{}, true, "nothing read upright"},
        {readAs("7", 0.93f), RecText{}, false, "one letter: a kana turned reads so at times"},
        {readAs("Uu", 0.9f), readAs("つ", 0.99f), false, "a kana reads better upright"},
        {readAs("NHK", 0.4f), readAs("Z工K", 0.3f), false, "not sure turned"},
        {readAs("Uつ", 0.97f), readAs("つ", 0.5f), false, "not Latin turned"},
        {readAs("C", 0.9f), twins, false, "a small kana weighed against its twin is sure Japanese"},
        {readAs("2024", 0.93f), garbled, true, "a number read upright as two wide characters"},
        {readAs("N", 0.92f), fullWidth, false, "a full-width digit reads surely upright"},
        {readAs("1", 0.95f), RecText{}, false, "a stroke turned reads as 1"},
        {readAs("Il", 0.95f), RecText{}, false, "two strokes"},
        {readAs("68", 0.8f), readAs("の", 0.55f), false, "barely surer turned"},
    };
    // Choices that differ only in size or width are added up: 0.55 for っ and 0.4 for つ give 0.95.
    EXPECT_FLOAT_EQ(SidewaysReading::uprightCertainty(twins), 0.95f);
    // The weakest character decides: ８ sums to 0.4 + 0.1 = 0.5 and ｃ to 0.3 + 0.2 + 0.1 = 0.6, so
    // the result is 0.5, not their mean.
    EXPECT_FLOAT_EQ(SidewaysReading::uprightCertainty(garbled), 0.5f);
    for (const Case& c : cases) {
        EXPECT_EQ(SidewaysReading::readsSideways(c.turned, c.upright), c.sideways) << c.why;
        // Checked one way only, since a turned reading may still lose to the upright one.
        if (c.sideways) {
            EXPECT_TRUE(SidewaysReading::sureLatin(c.turned)) << c.why;
        }
    }
}

} // namespace
