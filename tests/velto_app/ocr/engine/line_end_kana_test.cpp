#include <gtest/gtest.h>

#include "glyph_painter_helpers.h"
#include "velto_app/ocr/rules/kana_size/line_end_kana.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using namespace Velto::OCR;
using LineEndKana::Size;

// Faces of the tuning set: a sans, a serif, two gothics and a mincho.
const char* const kFaces[] = {
    VeltoTest::kJapaneseFont,
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
    "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf",
    "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf",
    "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",
};

// The line drawn alone, cut with a few pixels of room as the recogniser gets it.
cv::Mat lineOf(VeltoTest::GlyphPainter& painter, const std::string& text, int size, bool dark = false) {
    cv::Mat page(size * 3, size * 30, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Rect ink = painter.drawLine(page, text, size, size, size);
    const int room = std::max(2, size / 5);
    cv::Mat line = page(cv::Rect(ink.x - room, ink.y - room, ink.width + 2 * room, ink.height + 2 * room)).clone();
    if (dark) line.convertTo(line, -1, -(225.0 - 30.0) / 255.0, 225.0);
    return line;
}

TEST(LineEndKana, NeverTakesAKanaAtEitherEndForItsTwin) {
    // Where the picture is clear it tells the twins apart; where it is not (エ and つ are low
    // for full-size kana, VL Gothic's small kana are large, and a pixel is a fifteenth of a 16 px
    // line) it says so rather than guess.
    struct Case {
        const char* text;
        bool atStart;
        Size drawn;
        bool clear; // the picture tells it in every face and size
    };
    const Case cases[] = {
        {"ェルを選ぶ", true, Size::Small, false},  {"エルを選ぶ", true, Size::Full, false},
        {"ォルトに戻す", true, Size::Small, false}, {"オルトに戻す", true, Size::Full, true},
        {"ャンセル", true, Size::Small, false},     {"ヤンセル", true, Size::Full, true},
        {"ッチンの電気", true, Size::Small, false}, {"開花となっ", false, Size::Small, false},
        {"開花となつ", false, Size::Full, false},   {"駅へ行っ", false, Size::Small, false},
        {"新しいキャ", false, Size::Small, false},  {"新しいキヤ", false, Size::Full, false},
        {"アンは受け入れた。", true, Size::Full, false}, {"ツアーに参加", true, Size::Full, false},
    };
    for (const char* font : kFaces) {
        VeltoTest::GlyphPainter painter(font);
        ASSERT_TRUE(painter.ok()) << font;
        for (int size : {16, 22, 32}) {
            for (bool dark : {false, true}) {
                for (const Case& c : cases) {
                    const Ink::Map ink = Ink::mapOf(lineOf(painter, c.text, size, dark));
                    const std::u32string text = UnicodeConvert::detail::utf8ToUtf32(c.text);
                    const char32_t read = c.atStart ? text.front() : text.back();
                    const std::string where = std::string(font) + " " + std::to_string(size) + " " + c.text;
                    const Size seen =
                        c.atStart ? LineEndKana::firstSize(ink, read) : LineEndKana::lastSize(ink, read);
                    EXPECT_NE(seen, c.drawn == Size::Small ? Size::Full : Size::Small) << where;
                    if (c.clear) {
                        EXPECT_EQ(seen, c.drawn) << where;
                    }
                }
            }
        }
    }
}

TEST(LineEndKana, KeepsTheTwinThePictureShowsWhereTheRecogniserWeighedIt) {
    VeltoTest::GlyphPainter painter;
    ASSERT_TRUE(painter.ok());
    const cv::Mat start = lineOf(painter, "ェルを選ぶ", 22);
    const cv::Mat end = lineOf(painter, "開花となっ", 22);
    const LineChoices weighed{{{U'エ', 0.6f}, {U'ェ', 0.4f}}, {}, {}, {}, {{U'つ', 0.7f}, {U'っ', 0.3f}}};
    const LineChoices sure{{{U'エ', 1.0f}}, {}, {}, {}, {{U'つ', 1.0f}}};
    EXPECT_EQ(LineEndKana::settled("エルを選つ", weighed, start), "ェルを選つ");
    EXPECT_EQ(LineEndKana::settled("開花となつ", weighed, end), "開花となっ");
    // A line starts mid-word wherever the page wraps: a clear picture decides alone. At the end a
    // full-size kana is far more common, and the recogniser must have weighed the small one.
    EXPECT_EQ(LineEndKana::settled("エルを選つ", sure, start), "ェルを選つ");
    EXPECT_EQ(LineEndKana::settled("開花となつ", sure, end), "開花となつ");
    // A kana the picture shows full-size is full-size.
    const cv::Mat full = lineOf(painter, "アルバム", 22);
    EXPECT_EQ(LineEndKana::settled("ァルバム", {}, full), "アルバム");
    // No kana at either end: nothing to weigh.
    EXPECT_EQ(LineEndKana::settled("日本語", {}, full), "日本語");
}

// What the recogniser gives for the picture it is shown, and the pictures it was shown.
struct Recogniser {
    RecText reading;
    std::vector<cv::Mat> shown;
    LineEndKana::Reader reader() {
        return [this](const cv::Mat& picture) {
            shown.push_back(picture);
            return reading;
        };
    }
};

RecText readingOf(const std::string& text, LineChoices choices) {
    RecText out;
    out.text = text;
    out.choices = std::move(choices);
    return out;
}

TEST(LineEndKana, KanaThePictureLeavesOpenAreReadAgainBesideANeighbour) {
    // ォ stands nearly as high as オ: the picture leaves it open, and the recogniser, shown the
    // kana after a neighbour from its line (at the line's start it has nothing to measure it
    // against), decides. At the end the neighbour follows the kana.
    VeltoTest::GlyphPainter painter;
    ASSERT_TRUE(painter.ok());
    const cv::Mat start = lineOf(painter, "ォルトに戻す", 22);
    Recogniser small{readingOf("戻 ォルト", {{{U'戻', 1.0f}}, {{U' ', 0.6f}}, {{U'ォ', 0.9f}, {U'オ', 0.1f}}, {}, {}}), {}};
    EXPECT_EQ(LineEndKana::settled("オルトに戻す", {}, start, small.reader()), "ォルトに戻す");
    ASSERT_EQ(small.shown.size(), 1u);
    // The neighbour and a few characters of the line: not the whole line.
    EXPECT_LT(small.shown[0].cols, start.cols);
    Recogniser full{readingOf("戻オルト", {{{U'戻', 1.0f}}, {{U'オ', 0.8f}, {U'ォ', 0.2f}}, {}, {}}), {}};
    EXPECT_EQ(LineEndKana::settled("オルトに戻す", {}, start, full.reader()), "オルトに戻す");
    // A reading that does not put the kana beside its neighbour says nothing.
    Recogniser lost{readingOf("戻", {{{U'戻', 1.0f}}}), {}};
    EXPECT_EQ(LineEndKana::settled("オルトに戻す", {}, start, lost.reader()), "オルトに戻す");

    // A kana the picture shows full-size is not read again.
    Recogniser unasked{readingOf("戻ォルト", {{{U'戻', 1.0f}}, {{U'ォ', 0.9f}}, {}, {}}), {}};
    EXPECT_EQ(LineEndKana::settled("オルトに戻す", {}, lineOf(painter, "オルトに戻す", 22), unasked.reader()),
              "オルトに戻す");
    EXPECT_TRUE(unasked.shown.empty());

    // At the end, the recogniser must have weighed the small twin in the line as well.
    VeltoTest::GlyphPainter vl("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf");
    ASSERT_TRUE(vl.ok());
    const cv::Mat end = lineOf(vl, "開花となっ", 22);
    Recogniser before{readingOf("となっ開", {{}, {}, {{U'っ', 0.9f}, {U'つ', 0.1f}}, {{U'開', 1.0f}}}), {}};
    const LineChoices weighed{{}, {}, {}, {}, {{U'つ', 0.7f}, {U'っ', 0.3f}}};
    const LineChoices sure{{}, {}, {}, {}, {{U'つ', 1.0f}}};
    EXPECT_EQ(LineEndKana::settled("開花となつ", weighed, end, before.reader()), "開花となっ");
    EXPECT_EQ(LineEndKana::settled("開花となつ", sure, end, before.reader()), "開花となつ");
}

} // namespace
