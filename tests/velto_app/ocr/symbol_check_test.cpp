#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/rules/symbols/symbol_check.h"

namespace {

using namespace Velto::OCR::SymbolCheck;
namespace SymbolCheck = Velto::OCR::SymbolCheck;

// A score matrix of probabilities, one row per step: each step names its best class and that
// class's probability; the rest of the row shares what is left.
std::vector<float> scoresOf(const std::vector<std::pair<int, float>>& steps, int classes) {
    std::vector<float> scores;
    for (const auto& [best, probability] : steps) {
        std::vector<float> row(static_cast<std::size_t>(classes), (1.0f - probability) / static_cast<float>(classes - 1));
        row[static_cast<std::size_t>(best)] = probability;
        scores.insert(scores.end(), row.begin(), row.end());
    }
    return scores;
}

TEST(SymbolCheck, RunsFollowThePlainReadingAndMarkUnsureBlanks) {
    // Class 0 is the blank. Steps: A A _ _? B _ A, where _? is a blank the recogniser doubts.
    const std::vector<float> scores =
        scoresOf({{1, 0.9f}, {1, 0.6f}, {0, 0.99f}, {0, 0.5f}, {2, 0.95f}, {0, 0.99f}, {1, 0.97f}}, 4);
    const std::vector<SymbolCheck::Run> plain = runsOf(scores.data(), 7, 4);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].classIndex, 1);
    EXPECT_EQ(plain[0].first, 0);
    EXPECT_EQ(plain[0].last, 1);
    EXPECT_FLOAT_EQ(plain[0].peak, 0.9f);
    EXPECT_EQ(plain[1].classIndex, 2);
    EXPECT_EQ(plain[2].classIndex, 1); // a repeat after a blank is a new character
    EXPECT_EQ(plain[2].first, 6);

    const std::vector<SymbolCheck::Run> withGaps = runsOf(scores.data(), 7, 4, true);
    ASSERT_EQ(withGaps.size(), 4u);
    EXPECT_EQ(withGaps[1].classIndex, 0);
    EXPECT_EQ(withGaps[1].first, 3);
    EXPECT_EQ(withGaps[1].last, 3);
    EXPECT_FLOAT_EQ(withGaps[1].peak, 0.5f);

    EXPECT_TRUE(runsOf(nullptr, 3, 4).empty());
}

// The recogniser gives logits over thousands of classes: the peaks are the softmax's, exact
// where a threshold could be near and never on the other side of one.
TEST(SymbolCheck, PeaksOfLogitsAreTheSoftmaxOfTheBestClass) {
    constexpr int kClasses = 4401;
    struct Step {
        int best;
        float lead;     // the best logit's lead over the runner-up
        int runnersUp;  // classes that close behind it
    };
    const std::vector<Step> steps = {
        {1, 30.0f, 1},   // sure: no other class near
        {0, 0.1f, 1},    // a blank the recogniser doubts
        {2, 8.0f, 40},   // fairly sure, with forty classes within reach
        {0, 1.75f, 1},   // a blank just under the blank threshold
        {3, 0.5f, 3},    // an unsure character
    };
    std::vector<float> scores;
    for (const Step& step : steps) {
        std::vector<float> row(kClasses);
        for (int k = 0; k < kClasses; ++k) row[static_cast<std::size_t>(k)] = -6.0f + 0.001f * static_cast<float>(k % 97);
        for (int r = 0; r < step.runnersUp; ++r) row[static_cast<std::size_t>(100 + r)] = 10.0f - step.lead;
        row[static_cast<std::size_t>(step.best)] = 10.0f;
        scores.insert(scores.end(), row.begin(), row.end());
    }
    const auto softmax = [&](std::size_t t) {
        const float* row = scores.data() + t * kClasses;
        double sum = 0.0;
        for (int k = 0; k < kClasses; ++k) sum += std::exp(static_cast<double>(row[k]) - row[steps[t].best]);
        return static_cast<float>(1.0 / sum);
    };
    const std::vector<SymbolCheck::Run> runs = runsOf(scores.data(), static_cast<int>(steps.size()), kClasses, true);
    ASSERT_EQ(runs.size(), steps.size());
    for (std::size_t t = 0; t < steps.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(runs[t].classIndex, steps[t].best);
        EXPECT_NEAR(runs[t].peak, softmax(t), 1e-4f); // the sum of 4,401 floats rounds that much
    }
    EXPECT_GE(runs[0].peak, kSureStep);
    EXPECT_LT(runs[1].peak, kUnsureBlank);
    EXPECT_GT(runs[2].peak, kUnsureBlank);
    EXPECT_LT(runs[2].peak, kSureStep);
    EXPECT_LT(runs[3].peak, kUnsureBlank);
    EXPECT_LT(runs[4].peak, kUnsure);
}

TEST(SymbolCheck, CellsEndInTheBlankColumnsBetweenCharacters) {
    // Three characters 8 columns wide with 4 blank columns between them, read in 16 steps of
    // 2 columns; the steps place the middle character a little to the right of its ink.
    std::vector<int> ink(32, 0);
    for (int start : {0, 12, 24}) {
        for (int x = start; x < start + 8 && x < 32; ++x) ink[static_cast<std::size_t>(x)] = 5;
    }
    const std::vector<SymbolCheck::Run> runs{{1, 1, 2, 0.99f}, {2, 8, 9, 0.4f}, {3, 13, 14, 0.99f}};
    const auto [begin, end] = cellOf(runs, 1, 16, ink, 10);
    EXPECT_GE(begin, 8);
    EXPECT_LE(begin, 12);
    EXPECT_EQ(ink[static_cast<std::size_t>(begin)], 0);
    EXPECT_GE(end, 20);
    EXPECT_LE(end, 24);
    EXPECT_EQ(ink[static_cast<std::size_t>(end - 1)], 0);

    EXPECT_EQ(cellOf(runs, 5, 16, ink, 10), std::make_pair(0, 0));
    EXPECT_EQ(cellOf(runs, 1, 16, {}, 10), std::make_pair(0, 0));
}

TEST(SymbolCheck, OnlySignsTheFirstListLacksAreTaken) {
    const std::vector<std::string> first{"あ", "へ", ">", "*", "＊", "ー", "・", "。", "【"};
    const std::vector<std::string> second{"※", ">", "<", "*", "★", "【", "】", "ー", "—", "·", "○", "A", "中", "〜", "＞"};
    const std::vector<std::string> take = symbolsToTake(second, first);
    ASSERT_EQ(take.size(), second.size() + 1);
    EXPECT_EQ(take[0], ""); // the blank
    const std::vector<std::pair<std::string, std::string>> expected{
        {"※", "※"}, {">", "＞"}, {"<", "＜"}, {"*", ""},  // ＊ is in the first list
        {"★", "★"}, {"【", ""},  {"】", "】"}, {"ー", ""},  // what the first list holds is left to it
        {"—", ""},  {"·", ""},   {"○", "○"}, {"A", ""},  // dashes and dots look like ー and ・
        {"中", ""}, {"〜", ""},  {"＞", "＞"},
    };
    for (std::size_t i = 0; i < second.size(); ++i) EXPECT_EQ(take[i + 1], expected[i].second) << second[i];
}

TEST(SymbolCheck, KanaTheSecondRecogniserTakesForSignsStay) {
    const struct {
        const char* first;
        const char* symbol;
        bool keep;
    } cases[] = {
        {"へ", "＞", true}, {"べ", "＞", true}, {"く", "＜", true}, {"。", "○", true}, {"ロ", "□", true},
        {"ン", "＞", false}, {"茶", "※", false}, {"く", "＞", false}, {"本", "★", false},
    };
    for (const auto& c : cases) EXPECT_EQ(keepsFirst(c.first, c.symbol), c.keep) << c.first << " " << c.symbol;
}

TEST(SymbolCheck, ASignReadBesideTheKanaItIsReadForIsThatKana) {
    // Steps: 若 若 _ く く _? _? し, the blank after く doubted. Its cell takes in the end of
    // the く, which the second recogniser reads as < : that is the く again, not a sign (若く＜し).
    // The same doubted blank between characters it is not read for keeps the sign it holds.
    struct Reader : CellReader {
        std::string symbolIn(const cv::Mat&, int, int) const override { return "＜"; }
    };
    cv::Mat line(20, 80, CV_8UC3, cv::Scalar(255, 255, 255));
    line.rowRange(5, 15).setTo(cv::Scalar(0, 0, 0)); // ink all along
    const std::vector<std::pair<int, float>> steps = {{1, 0.99f}, {1, 0.99f}, {0, 0.99f}, {2, 0.99f},
                                                      {2, 0.99f}, {0, 0.5f},  {0, 0.5f},  {3, 0.99f}};
    const std::vector<float> scores = scoresOf(steps, 4);
    EXPECT_EQ(withSymbols("若くし", line, scores.data(), 8, 4, {"若", "く", "し"}, Reader()), "若くし");
    EXPECT_EQ(withSymbols("若本し", line, scores.data(), 8, 4, {"若", "本", "し"}, Reader()), "若本＜し");
}

TEST(SymbolCheck, ALetterSpreadThinBetweenLatinIsReadAgain) {
    // Steps: . . _? _? x x, the blank between doubted: beside an address's dot the recogniser
    // spread a letter thinly over two steps ("docs.xample"). The second recogniser reads the
    // letter between the two characters where the first placed them: it goes in, but not beside
    // Japanese, not a letter drawn twice, not one it is unsure of, nor one read elsewhere.
    struct Reader : CellReader {
        std::vector<std::string> texts;
        float peak = 0.99f;
        double shift = 0.0; // of the characters around the stretch, in window columns
        std::string symbolIn(const cv::Mat&, int, int) const override { return {}; }
        // The window holds the stretch with a text height each side: its characters at the
        // places the line's steps give them.
        std::vector<WindowChar> charactersIn(const cv::Mat& window) const override {
            const double w = window.cols;
            return {{texts[0], 0.12 * w + shift, 0.99f, 1}, {texts[1], 0.5 * w, peak, 2}, {texts[2], 0.88 * w - shift, 0.99f, 3}};
        }
    };
    cv::Mat line(20, 60, CV_8UC3, cv::Scalar(255, 255, 255));
    line.rowRange(2, 18).setTo(cv::Scalar(0, 0, 0)); // ink all along
    const std::vector<std::pair<int, float>> steps = {{1, 0.99f}, {1, 0.99f}, {0, 0.5f}, {0, 0.5f}, {2, 0.99f}, {2, 0.99f}};
    const struct {
        const char* name;
        std::vector<std::string> characters;
        std::vector<std::string> second;
        float peak;
        double shift;
        const char* expected;
    } cases[] = {
        {"a letter after a dot", {".", "x"}, {".", "e", "x"}, 0.99f, 0.0, ".ex"},
        {"after Japanese", {"は", "x"}, {"は", "e", "x"}, 0.99f, 0.0, "はx"},
        {"a letter drawn twice", {"p", "."}, {"p", "p", "."}, 0.99f, 0.0, "p."},
        {"unsure", {".", "x"}, {".", "e", "x"}, 0.5f, 0.0, ".x"},
        {"its neighbours read elsewhere", {".", "x"}, {".", "e", "x"}, 0.99f, 14.0, ".x"},
    };
    for (const auto& c : cases) {
        Reader reader;
        reader.texts = c.second;
        reader.peak = c.peak;
        reader.shift = c.shift;
        const std::vector<float> scores = scoresOf(steps, 3);
        const std::string decoded = c.characters[0] + c.characters[1];
        EXPECT_EQ(withSymbols(decoded, line, scores.data(), 6, 3, c.characters, reader), c.expected) << c.name;
    }
}

TEST(SymbolCheck, LatinLookAlikesAreSuspectOnlyAlone) {
    const struct {
        const char* before;
        const char* character;
        const char* after;
        bool suspect;
    } cases[] = {
        {"", "O", "出", true},  {"席", "Ｏ", "欠", true}, {"注", "口", "意", true}, {"意", "ロ", "火", true}, {"", "ロ", "ボ", false},
        {"1", "0", "0", false}, {"１", "０", "年", false}, {"O", "K", "", false},  {"", "O", "K", false},
        {"あ", "い", "う", false},
    };
    for (const auto& c : cases) EXPECT_EQ(suspect(c.before, c.character, c.after), c.suspect) << c.character;
}

TEST(SymbolCheck, ReplacementsFollowTheDecodedTextWhereItDiffers) {
    using Changes = std::vector<std::pair<std::size_t, std::string>>;
    const struct {
        const char* name;
        const char* decoded;
        std::vector<std::string> plain;
        Changes replacements;
        Changes insertions;
        const char* expected;
    } cases[] = {
        {"same length", "ホームン生活", {"ホ", "ー", "ム", "ン", "生", "活"}, {{3, "＞"}}, {}, "ホーム＞生活"},
        {"decoder changed a neighbour", "買いました", {"買", "い", "ま", "レ", "た"}, {{1, "※"}}, {}, "買※ました"},
        {"decoder dropped the character", "ホーム生活", {"ホ", "ー", "ム", "ン", "生", "活"}, {{3, "＞"}}, {},
         "ホーム＞生活"},
        {"decoder added one", "ホーム一ン生活", {"ホ", "ー", "ム", "ン", "生", "活"}, {{3, "＞"}}, {}, "ホーム一＞生活"},
        {"insertion at the start", "重要】", {"重", "要", "】"}, {}, {{0, "【"}}, "【重要】"},
        {"insertion at the end", "重要", {"重", "要"}, {}, {{2, "★"}}, "重要★"},
        {"both", "ン生活", {"ン", "生", "活"}, {{0, "＞"}}, {{1, "※"}}, "＞※生活"},
        {"nothing to change", "生活", {"生", "活"}, {}, {}, "生活"},
        {"index out of range", "生活", {"生", "活"}, {{7, "＞"}}, {{9, "＞"}}, "生活"},
    };
    for (const auto& c : cases) EXPECT_EQ(replaced(c.decoded, c.plain, c.replacements, c.insertions), c.expected) << c.name;
}

TEST(SymbolCheck, SignsAreNotLettersDigitsKanaOrKanji) {
    for (char32_t c : {U'※', U'＞', U'★', U'●', U'【', U'】', U'〒', U'↑', U'◆', U'×'}) EXPECT_TRUE(isSymbol(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'A', U'ａ', U'０', U'あ', U'ア', U'中', U'々', U'>'}) EXPECT_FALSE(isSymbol(c)) << static_cast<unsigned>(c);
}

} // namespace
