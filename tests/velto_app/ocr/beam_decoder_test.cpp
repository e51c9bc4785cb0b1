#include <gtest/gtest.h>

#include "velto_app/ocr/engine/beam_decoder.h"

namespace {

using namespace Velto::OCR;

const std::vector<std::string> kCharacters{"新", "し", "い", "本"};
constexpr int kClasses = 5; // blank + the four

// One step per entry: {class, probability} pairs; the rest of the mass goes to the blank.
std::vector<float> rows(const std::vector<std::vector<std::pair<int, float>>>& steps) {
    std::vector<float> out;
    for (const auto& step : steps) {
        std::vector<float> row(kClasses, 0.0f);
        float rest = 1.0f;
        for (const auto& [k, p] : step) {
            row[static_cast<std::size_t>(k)] = p;
            rest -= p;
        }
        row[0] += rest;
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::shared_ptr<const TextModel::CharNgram> model() {
    return std::make_shared<TextModel::CharNgram>(
        TextModel::CharNgram::build({U"新しい", U"新しい本", U"美しい", U"新しい本です", U"しい"}, 1));
}

// The recogniser's rows for characters drawn one step each with a blank step after it:
// {class, probability} pairs per character, the rest of each row on the blank (class 0).
std::vector<float> drawnRows(const std::vector<std::vector<std::pair<int, float>>>& drawn, int classes) {
    std::vector<float> out;
    for (const auto& character : drawn) {
        for (const auto& step : {character, std::vector<std::pair<int, float>>{}}) {
            std::vector<float> row(static_cast<std::size_t>(classes), 0.0f);
            float rest = 1.0f;
            for (const auto& [k, p] : step) row[static_cast<std::size_t>(k)] = p, rest -= p;
            row[0] += rest;
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

TEST(BeamDecoder, TheCharacterModelSettlesAHesitation) {
    // 新 し then a step torn between し and い: Japanese allows 新しい, not 新しし.
    const std::vector<float> scores = rows({{{1, 0.95f}}, {}, {{2, 0.95f}}, {}, {{2, 0.55f}, {3, 0.44f}}, {}});
    const RecText greedy = recPostprocess(scores.data(), 6, kClasses, kCharacters);
    EXPECT_EQ(greedy.text, "新しし");
    const BeamDecoder decoder(model(), kCharacters);
    const RecText read = decoder.decode(scores.data(), 6, kClasses, kCharacters);
    EXPECT_EQ(read.text, "新しい");
    EXPECT_FLOAT_EQ(read.confidence, greedy.confidence);
}

TEST(BeamDecoder, AClearReadingIsNotOverruled) {
    const std::vector<float> scores = rows({{{1, 0.95f}}, {}, {{2, 0.95f}}, {}, {{2, 0.97f}, {3, 0.02f}}, {}});
    const BeamDecoder decoder(model(), kCharacters);
    EXPECT_EQ(decoder.decode(scores.data(), 6, kClasses, kCharacters).text, "新しし");
}

TEST(BeamDecoder, RepeatsCollapseUnlessABlankSeparatesThem) {
    const BeamDecoder decoder(model(), kCharacters);
    const std::vector<float> joined = rows({{{2, 0.9f}}, {{2, 0.9f}}, {}, {{3, 0.9f}}});
    EXPECT_EQ(decoder.decode(joined.data(), 4, kClasses, kCharacters).text, "しい");
    const std::vector<float> apart = rows({{{4, 0.9f}}, {}, {{4, 0.9f}}});
    EXPECT_EQ(decoder.decode(apart.data(), 3, kClasses, kCharacters).text, "本本");
}

TEST(BeamDecoder, KanaDrawnAlikeAreSettledByTheText) {
    // り and リ look the same in most faces: however sure the recogniser is of リ, Japanese
    // has りんご. Characters that only look somewhat alike (し/い) keep the recogniser's word.
    const std::vector<std::string> characters{"リ", "り", "ん", "ご", "し"};
    const auto model = std::make_shared<TextModel::CharNgram>(
        TextModel::CharNgram::build({U"りんご", U"りんごです", U"りんごとみかん", U"しんご"}, 1));
    const BeamDecoder decoder(model, characters);
    const auto scores = [](std::vector<std::pair<int, float>> first) {
        std::vector<float> out;
        for (const auto& step : std::vector<std::vector<std::pair<int, float>>>{first, {}, {{3, 0.97f}}, {}, {{4, 0.97f}}}) {
            std::vector<float> row(6, 0.0f);
            float rest = 1.0f;
            for (const auto& [k, p] : step) row[static_cast<std::size_t>(k)] = p, rest -= p;
            row[0] += rest;
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    };
    const std::vector<float> sureOfKatakana = scores({{1, 0.98f}});
    EXPECT_EQ(recPostprocess(sureOfKatakana.data(), 5, 6, characters).text, "リんご");
    EXPECT_EQ(decoder.decode(sureOfKatakana.data(), 5, 6, characters).text, "りんご");
    const std::vector<float> sureOfShi = scores({{5, 0.98f}});
    EXPECT_EQ(decoder.decode(sureOfShi.data(), 5, 6, characters).text, "しんご");
}

TEST(BeamDecoder, AHandLetteredKoReadAsMiIsSettledByTheText) {
    // A hand-lettered こ reads as ミ: where the text has ここは, that is what is read; a katakana
    // word keeps its ミ, and a こ the recogniser read as itself is never made a katakana.
    const std::vector<std::string> characters{"ミ", "ニ", "こ", "は", "ル", "ク"};
    constexpr int classes = 7;
    const auto model = std::make_shared<TextModel::CharNgram>(TextModel::CharNgram::build(
        {U"ここは", U"ここはどこ", U"ミルク", U"ミルクです", U"ニュース", U"そこは"}, 1));
    const BeamDecoder decoder(model, characters);
    struct Case {
        std::vector<int> read; // the class the recogniser is sure of at each character
        const char* plain;
        const char* decoded;
    };
    const Case cases[] = {
        {{1, 1, 4}, "ミミは", "ここは"},
        {{1, 3, 4}, "ミこは", "ここは"},
        {{1, 5, 6}, "ミルク", "ミルク"},
        {{3, 3, 4}, "ここは", "ここは"},
        {{3, 5, 6}, "こルク", "こルク"},
    };
    for (const Case& c : cases) {
        std::vector<float> scores;
        for (int k : c.read) {
            for (int blank : {0, 1}) {
                std::vector<float> row(classes, 0.0f);
                row[static_cast<std::size_t>(blank ? 0 : k)] = 0.98f;
                row[0] += 0.02f;
                scores.insert(scores.end(), row.begin(), row.end());
            }
        }
        const int steps = static_cast<int>(2 * c.read.size());
        EXPECT_EQ(recPostprocess(scores.data(), steps, classes, characters).text, c.plain);
        EXPECT_EQ(decoder.decode(scores.data(), steps, classes, characters).text, c.decoded) << c.plain;
    }
}

TEST(BeamDecoder, AVoicingMarkTheRecogniserHesitatedOverIsSettledByTheText) {
    // ビ and ピ differ by two dots or a small circle. When the recogniser weighed both, the
    // text chooses (テレビ); when it saw only one, its word stands, even against the text.
    const std::vector<std::string> characters{"テ", "レ", "ビ", "ピ"};
    const auto model = std::make_shared<TextModel::CharNgram>(
        TextModel::CharNgram::build({U"テレビ", U"テレビです", U"テレビを見る", U"レピ"}, 1));
    const auto scores = [](std::vector<std::pair<int, float>> last) {
        std::vector<float> out;
        for (const auto& step : std::vector<std::vector<std::pair<int, float>>>{{{1, 0.99f}}, {}, {{2, 0.99f}}, {}, last}) {
            std::vector<float> row(5, 0.0f);
            float rest = 1.0f;
            for (const auto& [k, p] : step) row[static_cast<std::size_t>(k)] = p, rest -= p;
            row[0] += rest;
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> last;
        bool markTwins;
        const char* expected;
    };
    const Case cases[] = {
        {"both weighed, ピ first", {{4, 0.95f}, {3, 0.04f}}, true, "テレビ"},
        {"both weighed, left to the recogniser", {{4, 0.95f}, {3, 0.04f}}, false, "テレピ"},
        {"only ピ weighed", {{4, 0.9995f}}, true, "テレピ"},
        {"ビ first", {{3, 0.95f}, {4, 0.04f}}, true, "テレビ"},
    };
    for (const Case& c : cases) {
        BeamWeights weights;
        weights.markTwins = c.markTwins;
        const BeamDecoder decoder(model, characters, weights);
        const std::vector<float> rows = scores(c.last);
        EXPECT_EQ(decoder.decode(rows.data(), 5, 5, characters).text, c.expected) << c.name;
    }
}

TEST(BeamDecoder, EachCharacterKeepsWhatElseTheRecogniserSawUpToTheNext) {
    // し at step 1 (い beside it), い over steps 3 and 4 (し beside it, higher at step 4).
    const std::vector<float> scores = rows({{{1, 0.95f}}, {{2, 0.9f}, {3, 0.08f}}, {}, {{3, 0.8f}, {2, 0.1f}},
                                            {{3, 0.7f}, {2, 0.25f}}, {}});
    const BeamDecoder decoder(model(), kCharacters);
    const RecText read = decoder.decode(scores.data(), 6, kClasses, kCharacters);
    ASSERT_EQ(read.text, "新しい");
    ASSERT_EQ(read.choices.size(), 3u);
    ASSERT_EQ(read.choices[0].size(), 1u);
    EXPECT_EQ(read.choices[0][0].code, U'新');
    ASSERT_EQ(read.choices[1].size(), 2u);
    EXPECT_EQ(read.choices[1][0].code, U'し');
    EXPECT_EQ(read.choices[1][1].code, U'い');
    EXPECT_NEAR(read.choices[1][1].probability, 0.08f, 1e-5f);
    ASSERT_EQ(read.choices[2].size(), 2u);
    EXPECT_EQ(read.choices[2][0].code, U'い');
    EXPECT_NEAR(read.choices[2][0].probability, 0.8f, 1e-5f);
    EXPECT_EQ(read.choices[2][1].code, U'し');
    EXPECT_NEAR(read.choices[2][1].probability, 0.25f, 1e-5f);
}

TEST(BeamDecoder, ClassesFromTheFloorUpAreTriedAndThoseUnderItAreNot) {
    // At the step of し: い exactly at the floor of 1e-3, 本 just under it, 新 far under it.
    const float floor = BeamWeights{}.minProbability;
    const std::vector<float> scores =
        rows({{{1, 0.95f}}, {}, {{2, 0.99f}, {3, floor}, {4, floor * 0.9999f}, {1, floor * 0.01f}}, {}});
    const BeamDecoder decoder(model(), kCharacters);
    const RecText read = decoder.decode(scores.data(), 4, kClasses, kCharacters);
    ASSERT_EQ(read.text, "新し");
    ASSERT_EQ(read.choices.size(), 2u);
    ASSERT_EQ(read.choices[1].size(), 2u);
    EXPECT_EQ(read.choices[1][0].code, U'し');
    EXPECT_EQ(read.choices[1][1].code, U'い');
    EXPECT_NEAR(read.choices[1][1].probability, floor, 1e-7f);
}

TEST(BeamDecoder, WithoutAModelItReadsAsGreedyDecodingDoes) {
    const std::vector<float> scores = rows({{{1, 0.95f}}, {}, {{2, 0.55f}, {3, 0.44f}}, {}});
    for (auto m : {std::shared_ptr<const TextModel::CharNgram>{}, std::make_shared<const TextModel::CharNgram>()}) {
        const BeamDecoder decoder(m, kCharacters);
        const RecText read = decoder.decode(scores.data(), 4, kClasses, kCharacters);
        const RecText greedy = recPostprocess(scores.data(), 4, kClasses, kCharacters);
        EXPECT_EQ(read.text, greedy.text);
        EXPECT_FLOAT_EQ(read.confidence, greedy.confidence);
    }
}

TEST(BeamDecoder, ARunOfLatinIsReadAsTheRecogniserSeesIt) {
    // The model is counted on Japanese text, where an address's dots, slashes and colons are
    // rare: inside a run of Latin it has no say, and the decoder keeps what the recogniser saw
    // (it dropped them: "https/library.example jpinfo"). The run's first letter after Japanese
    // is still weighed by the text before it.
    const std::vector<std::string> characters{"問", "合", "わ", "せ", "t", "h", "p", "s", ":", "/", "e", ".", "j"};
    const int classes = static_cast<int>(characters.size()) + 1;
    const auto model = std::make_shared<TextModel::CharNgram>(TextModel::CharNgram::build(
        {U"問い合わせ", U"お問い合わせ", U"問い合わせはこちら", U"組み合わせ", U"合わせて"}, 1));
    const BeamDecoder decoder(model, characters);
    const auto sure = [](int k) { return std::vector<std::pair<int, float>>{{k, 0.97f}}; };
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<int, float>>> drawn;
        const char* expected;
    };
    const Case cases[] = {
        {"a colon and slashes seen less surely than the letters",
         {sure(6), sure(5), sure(5), sure(7), sure(8), {{9, 0.6f}}, {{10, 0.6f}}, sure(10), sure(11)}, "https://e"},
        {"a dot between two words", {sure(11), {{12, 0.55f}}, sure(13), sure(7)}, "e.jp"},
        {"a letter read into the Japanese before it", {sure(1), sure(2), sure(3), {{5, 0.55f}, {4, 0.44f}}, sure(9)},
         "問合わせ:"},
    };
    for (const Case& c : cases) {
        const std::vector<float> rows = drawnRows(c.drawn, classes);
        const int steps = static_cast<int>(c.drawn.size() * 2);
        EXPECT_EQ(decoder.decode(rows.data(), steps, classes, characters).text, c.expected) << c.name;
    }
}

TEST(BeamDecoder, ALetterSpreadOverItsFormsInARunOfLatinIsThePlainLetter) {
    // Beside a dot the recogniser spreads an e over its full-width and accented forms, the plain
    // e not among its likeliest: the model, counted on Japanese text, charged those forms and the
    // letter went ("www.xample"). After Latin the forms are the plain letter, their weights joined.
    const std::vector<std::string> characters{"は", "w", ".", "ｅ", "é", "a", "x", "e"};
    const int classes = static_cast<int>(characters.size()) + 1;
    const auto model = std::make_shared<TextModel::CharNgram>(
        TextModel::CharNgram::build({U"詳しくはこちら", U"これは本です", U"はい"}, 1));
    const BeamDecoder decoder(model, characters);
    const auto sure = [](int k) { return std::vector<std::pair<int, float>>{{k, 0.97f}}; };
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> spread;
        const char* expected;
    };
    const Case cases[] = {
        {"full-width first", {{4, 0.3f}, {5, 0.25f}, {6, 0.2f}}, "はwww.ex"},
        {"accented first", {{5, 0.45f}, {6, 0.2f}}, "はwww.ex"},
        // Each form less likely than the blank, together likelier.
        {"spread thin", {{4, 0.2f}, {5, 0.2f}, {8, 0.15f}, {6, 0.1f}}, "はwww.ex"},
        {"an a among them", {{6, 0.5f}, {4, 0.2f}, {5, 0.1f}}, "はwww.ax"},
    };
    for (const Case& c : cases) {
        const std::vector<std::vector<std::pair<int, float>>> drawn{sure(1), sure(2), sure(2), sure(2), sure(3),
                                                                   c.spread, sure(7)};
        const std::vector<float> rows = drawnRows(drawn, classes);
        const RecText read = decoder.decode(rows.data(), static_cast<int>(drawn.size() * 2), classes, characters);
        EXPECT_EQ(read.text, c.expected) << c.name;
    }
}

TEST(BeamDecoder, SpacesAndTheMarksAfterDigitsAreReadAsTheRecogniserSeesThem) {
    // The model is counted on Japanese text, which holds no half-width spaces and writes a
    // time's colon full-width. A full-width colon's em has a blank on each side that the
    // recogniser reads as spaces: the model chose which of the three to keep (with the shipped
    // model it kept the spaces and dropped the colon, "せ https"), and the rules after the
    // decoder need the recogniser's own reading; what follows a space is weighed after the text
    // before it. The model also dropped the colon after a time's hour ("は930").
    const std::vector<std::string> characters{"問", "合", "わ", "せ", " ", "：", "h", "t", "は", "9", ":", "3", "0"};
    const int classes = static_cast<int>(characters.size()) + 1;
    const auto model = std::make_shared<TextModel::CharNgram>(TextModel::CharNgram::build(
        {U"問い合わせ：電話", U"お問い合わせ", U"問い合わせはこちら", U"組み合わせ", U"合わせて", U"受付は九時からです"},
        1));
    const BeamDecoder decoder(model, characters);
    const auto sure = [](int k) { return std::vector<std::pair<int, float>>{{k, 0.97f}}; };
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<int, float>>> drawn;
        const char* expected;
    };
    const Case cases[] = {
        {"a full-width colon between the blanks of its em",
         {sure(1), sure(2), sure(3), sure(4), {{5, 0.8f}}, {{6, 0.6f}}, {{5, 0.8f}}, sure(7), sure(8)},
         "問合わせ ： ht"},
        {"a time's colon", {sure(9), sure(10), {{11, 0.3f}}, sure(12), sure(13)}, "は9:30"},
    };
    for (const Case& c : cases) {
        const std::vector<float> rows = drawnRows(c.drawn, classes);
        const int steps = static_cast<int>(c.drawn.size() * 2);
        EXPECT_EQ(decoder.decode(rows.data(), steps, classes, characters).text, c.expected) << c.name;
    }
}

TEST(BeamDecoder, ALineKnownToHoldMoreCharactersKeepsTheOnesTheModelLetGo) {
    // 新 し, then 本 seen at one step, then い: the model, which has never seen し before 本 nor
    // 本 before い, lets 本 go. A line whose cells hold four characters keeps it; one known to
    // hold three, or as many as its reading, reads as before.
    const std::vector<float> scores =
        rows({{{1, 0.95f}}, {}, {{2, 0.95f}}, {}, {{4, 0.45f}}, {}, {{3, 0.95f}}, {}});
    const BeamDecoder decoder(model(), kCharacters);
    ASSERT_EQ(decoder.decode(scores.data(), 8, kClasses, kCharacters).text, "新しい");
    const RecText held = decoder.decodeHolding(scores.data(), 8, kClasses, kCharacters, 4);
    EXPECT_EQ(held.text, "新し本い");
    EXPECT_EQ(held.choices.size(), 4u);
    EXPECT_EQ(decoder.decodeHolding(scores.data(), 8, kClasses, kCharacters, 3).text, "新しい");
    // More cells than the steps can give characters: the reading stays.
    EXPECT_EQ(decoder.decodeHolding(scores.data(), 8, kClasses, kCharacters, 6).text, "新しい");
}

} // namespace
