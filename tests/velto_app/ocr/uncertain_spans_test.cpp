#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "velto_app/ocr/engine/beam_decoder.h"
#include "velto_app/ocr/rules/look_alikes/uncertain_spans.h"
#include "velto_core/text/char_ngram.h"

namespace {

using namespace Velto::OCR;

// A line of `count` characters, each a dark block 20 px wide with 4 px between them, and the
// recogniser's scores over it: four steps a character, the first two the character's class
// (`classes` classes, class 0 the blank; class k the list's entry k - 1), the others blank.
struct Line {
    cv::Mat picture;
    std::vector<float> scores;
    int steps = 0;
};

Line lineOf(const std::vector<int>& classOfCharacter, int classes) {
    Line line;
    const int count = static_cast<int>(classOfCharacter.size());
    line.picture = cv::Mat(24, 24 * count + 4, CV_8UC3, cv::Scalar(255, 255, 255));
    for (int i = 0; i < count; ++i) {
        line.picture(cv::Rect(4 + 24 * i, 2, 20, 20)).setTo(cv::Scalar(0, 0, 0));
    }
    line.steps = 4 * count;
    for (int i = 0; i < count; ++i) {
        for (int step = 0; step < 4; ++step) {
            std::vector<float> row(static_cast<std::size_t>(classes), 0.0f);
            row[step < 2 ? static_cast<std::size_t>(classOfCharacter[static_cast<std::size_t>(i)]) : 0] = 1.0f;
            line.scores.insert(line.scores.end(), row.begin(), row.end());
        }
    }
    return line;
}

// A reading: its text and each character's choices.
RecText readingOf(const std::string& text, LineChoices choices) {
    RecText out;
    out.text = text;
    out.choices = std::move(choices);
    return out;
}

TEST(UncertainSpans, AHesitantCharacterTakesWhatTheTwoReadingsWeighMore) {
    // 質問はこちらです, read 質間 with 問 close behind: read again wider, 問 leads, and together the
    // two readings weigh it more.
    const Line line = lineOf({1, 3, 4, 5, 6, 7, 8, 9}, 10);
    const RecText first = readingOf("質間はこちらです", {{{U'質', 1.0f}},
                                                     {{U'間', 0.55f}, {U'問', 0.45f}},
                                                     {{U'は', 1.0f}},
                                                     {{U'こ', 1.0f}},
                                                     {{U'ち', 1.0f}},
                                                     {{U'ら', 1.0f}},
                                                     {{U'で', 1.0f}},
                                                     {{U'す', 1.0f}}});
    EXPECT_EQ(UncertainSpans::hesitant(first), std::vector<std::size_t>{1});
    std::vector<cv::Mat> windows;
    const UncertainSpans::Reader read = [&](const cv::Mat& window) {
        windows.push_back(window);
        // The span with two sure characters after it (none before the line's first).
        return readingOf("質問はこ", {{{U'質', 1.0f}}, {{U'問', 0.95f}, {U'間', 0.05f}}, {{U'は', 1.0f}}, {{U'こ', 1.0f}}});
    };
    const RecText settled =
        UncertainSpans::settled(first, line.picture, line.scores.data(), line.steps, 10, read);
    EXPECT_EQ(settled.text, "質問はこちらです");
    ASSERT_EQ(windows.size(), 1u);
    // Only the span is read again, wider than it stands on the line.
    EXPECT_LT(windows[0].cols, line.picture.cols);
    EXPECT_EQ(windows[0].rows, line.picture.rows);
    ASSERT_EQ(settled.choices.size(), 8u);
    EXPECT_EQ(settled.choices[1].front().code, U'問');

    // The window's edges may add a piece of a character beyond it: the span is placed between the
    // sure characters around it.
    const UncertainSpans::Reader wider = [](const cv::Mat&) {
        return readingOf("l質問はこち", {{{U'l', 0.5f}}, {{U'質', 1.0f}}, {{U'問', 0.95f}, {U'間', 0.05f}},
                                        {{U'は', 1.0f}}, {{U'こ', 1.0f}}, {{U'ち', 0.6f}}});
    };
    EXPECT_EQ(UncertainSpans::settled(first, line.picture, line.scores.data(), line.steps, 10, wider).text,
              "質問はこちらです");
}

TEST(UncertainSpans, SureLinesAndSecondReadingsThatDoNotFitStayAsRead) {
    const Line line = lineOf({1, 3, 4, 5, 6, 7, 8, 9}, 10);
    int reads = 0;
    const auto readingAs = [&](RecText again) {
        return UncertainSpans::Reader([&reads, again](const cv::Mat&) {
            ++reads;
            return again;
        });
    };
    const LineChoices sure{{{U'質', 1.0f}}, {{U'間', 0.9f}, {U'問', 0.1f}}, {{U'は', 1.0f}},
                           {{U'こ', 1.0f}}, {{U'ち', 1.0f}},                {{U'ら', 1.0f}},
                           {{U'で', 1.0f}}, {{U'す', 1.0f}}};
    // Sure of every character: nothing is read again.
    const RecText certain = readingOf("質間はこちらです", sure);
    EXPECT_EQ(UncertainSpans::settled(certain, line.picture, line.scores.data(), line.steps, 10,
                                      readingAs(readingOf("質問はこ", {})))
                  .text,
              "質間はこちらです");
    EXPECT_EQ(reads, 0);

    LineChoices unsure = sure;
    unsure[1] = {{U'間', 0.55f}, {U'問', 0.45f}};
    const RecText first = readingOf("質間はこちらです", unsure);
    const LineChoices fourSure{{{U'質', 1.0f}}, {{U'問', 0.9f}}, {{U'は', 1.0f}}, {{U'こ', 1.0f}}};
    struct Case {
        const char* why;
        RecText again;
    };
    const Case cases[] = {
        // A character lost: the span cannot be placed.
        {"a character lost", readingOf("質はこ", {{{U'質', 1.0f}}, {{U'は', 1.0f}}, {{U'こ', 1.0f}}})},
        // A sure character around the span read otherwise: the window was not read as the line was.
        {"a sure neighbour read otherwise", readingOf("賞問はこ", fourSure)},
        // Sure, but not clearly outweighing the first reading together with it.
        {"no clear win", readingOf("質問はこ", {{{U'質', 1.0f}}, {{U'問', 0.72f}, {U'間', 0.28f}}, {{U'は', 1.0f}}, {{U'こ', 1.0f}}})},
        // A second reading that hesitates as well tells nothing.
        {"weighed less", readingOf("質問はこ", {{{U'質', 1.0f}}, {{U'問', 0.5f}, {U'間', 0.48f}}, {{U'は', 1.0f}}, {{U'こ', 1.0f}}})},
    };
    for (const Case& c : cases) {
        reads = 0;
        EXPECT_EQ(UncertainSpans::settled(first, line.picture, line.scores.data(), line.steps, 10,
                                          readingAs(c.again))
                      .text,
                  "質間はこちらです")
            << c.why;
        EXPECT_EQ(reads, 1) << c.why;
    }
}

TEST(UncertainSpans, TheCharacterModelWeighsEachChoiceInItsContext) {
    // The first reading hesitates between 問 and 間, the second leans to 間: by the recogniser's
    // weights alone 間 is taken, but text that knows 質問 keeps 問.
    const Line line = lineOf({1, 2, 4, 5, 6, 7, 8, 9}, 10);
    const LineChoices choices{{{U'質', 1.0f}}, {{U'問', 0.55f}, {U'間', 0.45f}}, {{U'は', 1.0f}}, {{U'こ', 1.0f}},
                              {{U'ち', 1.0f}}, {{U'ら', 1.0f}},                {{U'で', 1.0f}}, {{U'す', 1.0f}}};
    const RecText first = readingOf("質問はこちらです", choices);
    const UncertainSpans::Reader read = [](const cv::Mat&) {
        return readingOf("質間はこ", {{{U'質', 1.0f}}, {{U'間', 0.98f}, {U'問', 0.02f}}, {{U'は', 1.0f}}, {{U'こ', 1.0f}}});
    };
    EXPECT_EQ(UncertainSpans::settled(first, line.picture, line.scores.data(), line.steps, 10, read).text,
              "質間はこちらです");
    const std::vector<std::string> characters{"質", "問", "間", "は", "こ", "ち", "ら", "で", "す"};
    const BeamDecoder decoder(std::make_shared<TextModel::CharNgram>(TextModel::CharNgram::build(
                                  {U"質問はこちらです", U"質問があります", U"時間はありません", U"質問"}, 1)),
                              characters);
    EXPECT_EQ(UncertainSpans::settled(first, line.picture, line.scores.data(), line.steps, 10, read, &decoder).text,
              "質問はこちらです");
}

TEST(UncertainSpans, CharactersDrawnAlikeAreLeftToTheFirstReading) {
    // A wider reading blurs the voicing marks first: で read again as て stays で; へ read again
    // as ヘ stays へ (the look-alike rules and the decoder settle those by the text around them).
    const Line line = lineOf({1, 2, 3, 4, 5, 6, 7, 8}, 10);
    const RecText first = readingOf("では行きますよね", {{{U'で', 0.55f}, {U'て', 0.45f}}, {{U'は', 1.0f}}, {{U'行', 1.0f}},
                                                          {{U'き', 1.0f}}, {{U'ま', 1.0f}}, {{U'す', 1.0f}},
                                                          {{U'よ', 1.0f}}, {{U'ね', 1.0f}}});
    int reads = 0;
    const UncertainSpans::Reader read = [&reads](const cv::Mat&) {
        ++reads;
        return readingOf("ては行", {{{U'て', 0.99f}}, {{U'は', 1.0f}}, {{U'行', 1.0f}}});
    };
    EXPECT_EQ(UncertainSpans::settled(first, line.picture, line.scores.data(), line.steps, 10, read).text,
              "では行きますよね");
    EXPECT_EQ(reads, 1);

    const RecText twin = readingOf("へ行きますよね。", {{{U'へ', 0.55f}, {U'ヘ', 0.45f}}, {{U'行', 1.0f}}, {{U'き', 1.0f}},
                                                        {{U'ま', 1.0f}}, {{U'す', 1.0f}}, {{U'よ', 1.0f}},
                                                        {{U'ね', 1.0f}}, {{U'。', 1.0f}}});
    const UncertainSpans::Reader katakana = [](const cv::Mat&) {
        return readingOf("ヘ行き", {{{U'ヘ', 0.99f}}, {{U'行', 1.0f}}, {{U'き', 1.0f}}});
    };
    EXPECT_EQ(UncertainSpans::settled(twin, line.picture, line.scores.data(), line.steps, 10, katakana).text,
              "へ行きますよね。");
}

TEST(UncertainSpans, TextTooSmallForAnotherScaleIsLeftAsRead) {
    // The same hesitant line drawn with its characters one row under the least height and at it:
    // the smaller is not read again, whatever a second reading would say.
    const Line line = lineOf({1, 3, 4, 5, 6, 7, 8, 9}, 10);
    const RecText first = readingOf("質間はこちらです", {{{U'質', 1.0f}},
                                                     {{U'間', 0.55f}, {U'問', 0.45f}},
                                                     {{U'は', 1.0f}},
                                                     {{U'こ', 1.0f}},
                                                     {{U'ち', 1.0f}},
                                                     {{U'ら', 1.0f}},
                                                     {{U'で', 1.0f}},
                                                     {{U'す', 1.0f}}});
    struct Case {
        int height;
        const char* expected;
        int reads;
    };
    const Case cases[] = {
        {UncertainSpans::kLeastTextHeight - 1, "質間はこちらです", 0},
        {UncertainSpans::kLeastTextHeight, "質問はこちらです", 1},
    };
    for (const Case& c : cases) {
        // Thin strokes, so that the paper stays the commonest shade.
        cv::Mat picture(c.height + 8, line.picture.cols, CV_8UC3, cv::Scalar(255, 255, 255));
        for (int i = 0; i < 8; ++i) picture(cv::Rect(10 + 24 * i, 4, 4, c.height)).setTo(cv::Scalar(0, 0, 0));
        int reads = 0;
        const UncertainSpans::Reader read = [&reads](const cv::Mat&) {
            ++reads;
            return readingOf("質問はこ", {{{U'質', 1.0f}}, {{U'問', 0.95f}, {U'間', 0.05f}}, {{U'は', 1.0f}}, {{U'こ', 1.0f}}});
        };
        EXPECT_EQ(UncertainSpans::settled(first, picture, line.scores.data(), line.steps, 10, read).text, c.expected)
            << c.height;
        EXPECT_EQ(reads, c.reads) << c.height;
    }
}

} // namespace
