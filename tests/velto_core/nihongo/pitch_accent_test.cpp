/*
 * Checks how a kana reading is cut into morae and how an accent number together with a mora count
 * gives the pitch pattern, the category and the pitch of a following particle. Accent numbers come
 * from parsed text.
 */
#include <gtest/gtest.h>

#include "velto_core/nihongo/pitch_accent.h"

namespace {

using namespace Nihongo;

std::string pattern(const std::vector<MoraPitch>& pitches) {
    std::string out;
    for (MoraPitch p : pitches) out += p ? 'H' : 'L';
    return out;
}

// A small ゃ, ゅ, ょ or ァ joins the kana before it, while っ, ん and ー each count as a mora. がっこう
// therefore has four.
TEST(PitchAccent, MoraeJoinSmallKanaAndCountSokuonHatsuonAndLength) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"きょう", {"きょ", "う"}},
        {"がっこう", {"が", "っ", "こ", "う"}},
        {"しんぶん", {"し", "ん", "ぶ", "ん"}},
        {"コーヒー", {"コ", "ー", "ヒ", "ー"}},
        {"ファイル", {"ファ", "イ", "ル"}},
        {"", {}},
    };
    for (const auto& [reading, morae] : cases) EXPECT_EQ(getKanaMorae(reading), morae) << reading;
}

TEST(PitchAccent, PatternsCategoriesAndTheParticleForEachAccentAndLength) {
    struct Case {
        int accent;
        std::size_t morae;
        const char* pitches;
        const char* category;   // empty: no category
        bool particleHigh;
    };
    // The accent is the last high mora, and 0 means no fall: 2 of 4 gives LHLL. Accents 0 and 3 on
    // three morae both give LHH and differ only in the particle, which is high for 0 alone. Accent
    // 1 on one mora is atamadaka, not odaka.
    const Case cases[] = {
        {0, 1, "L", "heiban", true},      {1, 1, "H", "atamadaka", false}, {0, 2, "LH", "heiban", true},
        {1, 2, "HL", "atamadaka", false}, {2, 2, "LH", "odaka", false},   {0, 3, "LHH", "heiban", true},
        {1, 3, "HLL", "atamadaka", false}, {2, 3, "LHL", "nakadaka", false}, {3, 3, "LHH", "odaka", false},
        {0, 4, "LHHH", "heiban", true},   {2, 4, "LHLL", "nakadaka", false}, {3, 4, "LHHL", "nakadaka", false},
        {4, 4, "LHHH", "odaka", false},   {1, 5, "HLLLL", "atamadaka", false},
        {3, 2, "", "", false},            {-1, 3, "", "", false},            {0, 0, "", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pattern(getMoraPitches(c.accent, c.morae)), c.pitches) << c.accent << "/" << c.morae;
        const auto category = getPitchCategory(c.accent, c.morae);
        // The std::string makes this compare text and not pointers.
        EXPECT_EQ(category ? pitchCategoryName(*category) : "", std::string(c.category)) << c.accent << "/" << c.morae;
        EXPECT_EQ(isFollowingParticleHigh(c.accent, c.morae), c.particleHigh) << c.accent << "/" << c.morae;
    }
    EXPECT_STREQ(pitchCategoryJapanese(PitchCategory::Heiban), "平板型");
    EXPECT_STREQ(pitchCategoryJapanese(PitchCategory::Atamadaka), "頭高型");
    EXPECT_STREQ(pitchCategoryJapanese(PitchCategory::Nakadaka), "中高型");
    EXPECT_STREQ(pitchCategoryJapanese(PitchCategory::Odaka), "尾高型");
}

TEST(PitchAccent, AccentTypeTextsParse) {
    EXPECT_EQ(parseAccentTypes("0"), std::vector<int>{0});
    EXPECT_EQ(parseAccentTypes("1,2"), (std::vector<int>{1, 2}));
    EXPECT_EQ(parseAccentTypes(" 0, 3 "), (std::vector<int>{0, 3}));
    EXPECT_TRUE(parseAccentTypes("").empty());
    // Text without a number gives an empty list, not accent 0.
    EXPECT_TRUE(parseAccentTypes("*").empty());
}

} // namespace
