/*
 * Checks how a kana with or without its voicing mark is settled from three sources: the drawn
 * picture, the recogniser's weighed choices and a score for the text. A helper draws one text,
 * claims another was read, and passes both to the rule with a stub decoder that favours one chosen
 * text. The tests expect a change only when the twin was weighed, the text score wins by enough
 * and the picture shows no separate mark against it.
 */
#include <gtest/gtest.h>

#include "glyph_painter_helpers.h"
#include "velto_app/ocr/rules/marks/marks_by_text.h"
#include "velto_app/ocr/rules/marks/voiced_marks.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using namespace Velto::OCR;

// Knowledge of text that finds one reading likelier than any other by `win`.
class PreferringDecoder : public LineDecoder {
public:
    PreferringDecoder(std::u32string preferred, float win) : m_preferred(std::move(preferred)), m_win(win) {}
    RecText decode(const float*, int, int, const std::vector<std::string>&) const override { return {}; }
    // The whole text must match: a reading one character off scores 0, so the lead over it is
    // exactly `win`. Both positions are ignored.
    float textScore(const std::u32string& text, std::size_t, std::size_t) const override {
        return text == m_preferred ? m_win : 0.0f;
    }

private:
    std::u32string m_preferred;
    float m_win;
};

// The cells come from `drawn` and the choices from `read`, so the two texts need the same number
// of characters, and `at` must index into `read`.
std::string settledAs(const char* drawn, const char* read, std::size_t at, std::vector<CharChoice> choices,
                      const char* preferred, float win) {
    VeltoTest::GlyphPainter painter(VeltoTest::kJapaneseFont);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a missing font is recorded
    // as a failure and the helper runs on.
    EXPECT_TRUE(painter.ok());
    const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, drawn, 22);
    const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(read);
    LineChoices all(codes.size());
    // One candidate per character leaves only the one at `at` with a twin to weigh.
    for (std::size_t i = 0; i < codes.size(); ++i) all[i] = {{codes[i], 0.99f}};
    all[at] = std::move(choices);
    const PreferringDecoder decoder(UnicodeConvert::detail::utf8ToUtf32(preferred), win);
    return UnicodeConvert::detail::utf32ToUtf8(MarksByText::settled(codes, all, line.picture, line.cells, decoder));
}

TEST(MarksByText, TwinsWithAndWithoutTheMark) {
    // び and ぴ share the plain twin ひ, so the mapping cannot be reversed; 0 means there is no plain
    // twin.
    EXPECT_EQ(VoicedMarks::plainTwin(U'び'), U'ひ');
    EXPECT_EQ(VoicedMarks::plainTwin(U'ぴ'), U'ひ');
    EXPECT_EQ(VoicedMarks::plainTwin(U'で'), U'て');
    EXPECT_EQ(VoicedMarks::plainTwin(U'ベ'), U'ヘ');
    EXPECT_EQ(VoicedMarks::plainTwin(U'ひ'), 0u);
    EXPECT_EQ(VoicedMarks::plainTwin(U'あ'), 0u);
    EXPECT_EQ(VoicedMarks::plainTwin(U'日'), 0u);
}

TEST(MarksByText, AKanaTheRecogniserHesitatedOverIsTheTwinTheWordsCallFor) {
    struct Case {
        const char* drawn;
        const char* read;
        std::vector<CharChoice> choices; // of the first kana
        const char* preferred;           // by the knowledge of text, over any other reading
        float win;
        const char* settled;
    };
    const Case cases[] = {
        // A mark read where the picture shows none, and the other way round.
        {"ひどい", "びどい", {{U'び', 0.9f}, {U'ひ', 0.07f}}, "ひどい", 2.0f, "ひどい"},
        {"できた", "てきた", {{U'て', 0.8f}, {U'で', 0.15f}}, "できた", 2.0f, "できた"},
        {"ぶり", "ふり", {{U'ふ', 0.8f}, {U'ぶ', 0.05f}, {U'ぷ', 0.02f}}, "ぶり", 2.0f, "ぶり"},
        // The text not sure enough, or sure of the reading: it stands.
        {"ひどい", "びどい", {{U'び', 0.9f}, {U'ひ', 0.07f}}, "ひどい", 1.0f, "びどい"},
        {"ひどい", "びどい", {{U'び', 0.9f}, {U'ひ', 0.07f}}, "びどい", 5.0f, "びどい"},
        // The twin not weighed.
        {"ひどい", "びどい", {{U'び', 0.995f}, {U'ひ', 0.004f}}, "ひどい", 5.0f, "びどい"},
        // A mark the picture shows apart stays, whatever the text says.
        {"びどい", "びどい", {{U'び', 0.9f}, {U'ひ', 0.07f}}, "ひどい", 5.0f, "びどい"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settledAs(c.drawn, c.read, 0, c.choices, c.preferred, c.win), c.settled) << c.drawn << " read " << c.read;
    }
    // That mark is one the picture shows apart.
    VeltoTest::GlyphPainter painter(VeltoTest::kJapaneseFont);
    const VeltoTest::CelledLine marked = VeltoTest::celledLine(painter, "びどい", 22);
    EXPECT_NE(VoicedMarks::markWithin(marked.picture, marked.cells[0].first, marked.cells[0].second), VoicedMarks::Mark::None);
}

TEST(MarksByText, ChangesNothingWithoutItsCellsOrChoices) {
    VeltoTest::GlyphPainter painter(VeltoTest::kJapaneseFont);
    ASSERT_TRUE(painter.ok());
    VeltoTest::CelledLine line = VeltoTest::celledLine(painter, "ひどい", 22);
    const PreferringDecoder decoder(U"ひどい", 5.0f);
    const LineChoices choices{{{U'び', 0.9f}, {U'ひ', 0.07f}}, {{U'ど', 0.99f}}, {{U'い', 0.99f}}};
    // The control: with everything present the text changes, so the unchanged results below come
    // from what was taken away.
    EXPECT_EQ(MarksByText::settled(U"びどい", choices, line.picture, line.cells, decoder), U"ひどい");
    EXPECT_EQ(MarksByText::settled(U"びどい", LineChoices{}, line.picture, line.cells, decoder), U"びどい");
    // Two cells now stand against three characters.
    line.cells.pop_back();
    EXPECT_EQ(MarksByText::settled(U"びどい", choices, line.picture, line.cells, decoder), U"びどい");
    EXPECT_TRUE(MarksByText::worthMeasuring(U"びどい", choices));
    EXPECT_FALSE(MarksByText::worthMeasuring(U"ひどい", LineChoices{{{U'ひ', 0.99f}}, {{U'ど', 0.99f}}, {{U'い', 0.99f}}}));
}

} // namespace
