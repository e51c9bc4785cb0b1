#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

#include "engine_fixture_helpers.h"
#include "glyph_painter_helpers.h"
#include "velto_app/ocr/engine/paddleocr_engine.h"
#include "velto_app/ocr/engine/postprocess.h"
#include "velto_core/text/char_ngram.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using namespace Velto::OCR;

class ShippedEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine = new PaddleOCREngine(VeltoTest::shippedConfig());
        ASSERT_TRUE(engine->init());
    }
    static void TearDownTestSuite() {
        delete engine;
        engine = nullptr;
    }
    static PaddleOCREngine* engine;
};
PaddleOCREngine* ShippedEngine::engine = nullptr;

struct DrawnLine {
    std::string text;
    cv::Rect ink;
};

TEST_F(ShippedEngine, ReadsRenderedJapaneseLinesExactly) {
    VeltoTest::GlyphPainter painter;
    ASSERT_TRUE(painter.ok());
    cv::Mat capture(540, 960, CV_8UC3, cv::Scalar(255, 255, 255));
    // Kanji and hiragana with full stop and comma; katakana with the long-vowel mark;
    // full-width exclamation mark and digits.
    std::vector<DrawnLine> lines{
        {"日本語の文章を読みます。", {}},
        {"コンピューターとテレビを買いました", {}},
        {"新しいスマートフォンは便利です！", {}},
        {"今日は２０２５年１月８日です。", {}},
        {"東京駅から電車に乗って、新宿へ行きました！", {}},
        {"お茶を飲みながら本を読む。", {}},
    };
    int y = 27;
    for (DrawnLine& line : lines) {
        line.ink = painter.drawLine(capture, line.text, 57, y, 30);
        y += 80;
    }
    const OCREngineResult result = engine->recognize(capture);
    EXPECT_FALSE(result.failed);
    ASSERT_EQ(result.results.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const OCRTextResult& got = result.results[i];
        EXPECT_EQ(got.text, lines[i].text);
        EXPECT_GE(got.confidence, 0.8f) << got.text;
        EXPECT_FALSE(got.vertical);
        // The box stands where the line was drawn: each edge within a few pixels of the ink.
        const BoxBounds b = boundsOf(DetectedBox{got.box, 0, 0});
        const cv::Rect& ink = lines[i].ink;
        EXPECT_NEAR(b.x, ink.x, 6.0f) << got.text;
        EXPECT_NEAR(b.y, ink.y, 6.0f) << got.text;
        EXPECT_NEAR(b.x + b.width, ink.x + ink.width, 6.0f) << got.text;
        EXPECT_NEAR(b.y + b.height, ink.y + ink.height, 6.0f) << got.text;
    }
    EXPECT_GT(result.inferenceMs, 0.0);
}

TEST_F(ShippedEngine, ATallColumnTakesTheVerticalPath) {
    VeltoTest::GlyphPainter painter;
    cv::Mat capture(400, 300, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Rect ink = painter.drawColumn(capture, "縦書きの文章です", 130, 20, 36);
    const OCREngineResult result = engine->recognize(capture);
    ASSERT_EQ(result.results.size(), 1u);
    EXPECT_TRUE(result.results[0].vertical);
    const BoxBounds b = boundsOf(DetectedBox{result.results[0].box, 0, 0});
    EXPECT_GT(b.height, 1.5f * b.width);
    EXPECT_LE(b.y, ink.y + 2.0f);
    EXPECT_GE(b.y + b.height, ink.y + ink.height - 2.0f);
    EXPECT_NEAR(b.x + b.width / 2, ink.x + ink.width / 2.0f, 6.0f);
}

// Light text on a dark theme: the painter's black-on-white capture with its tones reversed
// onto a dark grey.
cv::Mat darkTheme(const cv::Mat& light) {
    cv::Mat dark;
    light.convertTo(dark, -1, -(225.0 - 30.0) / 255.0, 225.0);
    return dark;
}

TEST_F(ShippedEngine, ReadsSmallAndDarkTextExactly) {
    VeltoTest::GlyphPainter painter;
    ASSERT_TRUE(painter.ok());
    struct Case {
        const char* name;
        int size;
        bool dark;
        float pitch; // line spacing in ems
    };
    // A line that starts with katakana and ends with a full stop: both ends were lost when
    // the crop hugged the ink.
    const std::vector<std::string> texts{"日本語の文章を読みます。", "コンピューターとテレビを買いました",
                                         "東京駅から電車に乗って、新宿へ行きました！",
                                         "カレーは日本の家庭でとても人気がある料理です。"};
    for (const Case& c : {Case{"16 px", 16, false, 3.0f}, Case{"dark theme", 22, true, 3.0f},
                          Case{"dark theme at 30 px", 30, true, 3.0f}, Case{"16 px lines set close", 16, false, 1.2f},
                          Case{"30 px lines set close", 30, false, 1.2f}}) {
        cv::Mat capture(540, 960, CV_8UC3, cv::Scalar(255, 255, 255));
        int y = 40;
        for (const std::string& text : texts) {
            painter.drawLine(capture, text, 57, y, c.size);
            y += static_cast<int>(std::lround(c.size * c.pitch));
        }
        if (c.dark) capture = darkTheme(capture);
        const OCREngineResult result = engine->recognize(capture);
        EXPECT_FALSE(result.failed) << c.name;
        ASSERT_EQ(result.results.size(), texts.size()) << c.name;
        for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(result.results[i].text, texts[i]) << c.name;
    }
}

TEST_F(ShippedEngine, ReadsAVerticalColumnExactly) {
    // Serif faces set small characters a row apart with thin strokes: the column has to be cut
    // on the em grid, not at the thinnest row near each character.
    const std::string sans = VeltoTest::kJapaneseFont;
    const std::string serif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    struct Case {
        const std::string& font;
        const char* text;
        int size;
        const char* drawn = nullptr; // with vertical forms of punctuation, when they differ
    };
    const Case cases[] = {
        {sans, "縦書きの文章を読みます", 36},
        {sans, "日本語の新聞を毎日読む", 24},
        {serif, "コンピューターとテレビを買いました", 16},
        {serif, "りんごとリンゴは同じ果物です", 14},
        {serif, "ここは安全です", 16},
        {serif, "東京駅から電車に乗って新宿へ行く", 14},
        {serif, "一日中ずっとゲームをしていました", 22},
        // Corner brackets and the full stop as vertical text sets them: ﹁ ﹂ ︒ ︑.
        {sans, "「おはよう」と先生に言いました。", 22, "﹁おはよう﹂と先生に言いました︒"},
        {serif, "「はい」と、答えました。", 24, "﹁はい﹂と︑答えました︒"},
    };
    for (const Case& c : cases) {
        VeltoTest::GlyphPainter painter(c.font);
        ASSERT_TRUE(painter.ok()) << c.font;
        cv::Mat capture(540, 300, CV_8UC3, cv::Scalar(255, 255, 255));
        painter.drawColumn(capture, c.drawn != nullptr ? c.drawn : c.text, 130, 20, c.size);
        const OCREngineResult result = engine->recognize(capture);
        ASSERT_EQ(result.results.size(), 1u) << c.text;
        EXPECT_TRUE(result.results[0].vertical);
        EXPECT_EQ(result.results[0].text, c.text);
    }
}

// The lines `texts` drawn in `font` at `size` pixels, 80 pixels apart from `top` down in a
// capture 960 wide and `height` high, as the engine reads them; with `smallKanaScale`, their small
// kana drawn as GlyphPainter::drawSmallKanaAs has them; `proportional`, their kana set
// proportionally (GlyphPainter::setKanaProportionally).
std::vector<std::string> readLines(PaddleOCREngine& engine, const std::string& font, int size,
                                   const std::vector<std::string>& texts, int height = 540, int top = 27,
                                   double smallKanaScale = 0.0, bool proportional = false) {
    VeltoTest::GlyphPainter painter(font);
    EXPECT_TRUE(painter.ok()) << font;
    painter.drawSmallKanaAs(smallKanaScale);
    painter.setKanaProportionally(proportional);
    cv::Mat capture(height, 960, CV_8UC3, cv::Scalar(255, 255, 255));
    int y = top;
    for (const std::string& text : texts) {
        painter.drawLine(capture, text, 57, y, size);
        y += 80;
    }
    std::vector<std::string> read;
    for (const OCRTextResult& line : engine.recognize(capture).results) read.push_back(line.text);
    return read;
}

TEST_F(ShippedEngine, ReadsAKanjiDrawnLikeAKatakanaBetweenHiragana) {
    // 力 and カ are drawn alike: between hiragana the recogniser's first choice was カ and
    // the line came out with か; its second choice (力, not か) tells them apart. か read
    // as itself stays か.
    const std::string serif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    const std::vector<std::string> texts{"カレーを食べたら力が出てきた。", "何かが動いた。"};
    for (int size : {16, 22}) EXPECT_EQ(readLines(*engine, serif, size, texts), texts) << size;
}

TEST_F(ShippedEngine, ReadsLookAlikesAsTheWordsAroundThemCallFor) {
    // 一 at a word's start (not the long-vowel mark), a katakana word that starts with a
    // vowel (not its small twin), 力 and 用 among kanji (not カ and 川): the rules on the
    // words around look-alikes leave right readings right.
    const std::string sans = VeltoTest::kJapaneseFont;
    const std::string serif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    const std::string gothic = "/usr/share/fonts/truetype/takao-gothic/TakaoPGothic.ttf";
    const std::vector<std::string> texts{"一覧を表示します", "アルファベットを覚える", "協力して電力を使用する",
                                         "電力会社の利用規約を読む"};
    struct Case {
        const std::string& font;
        int size;
    };
    for (const Case& c : {Case{sans, 16}, Case{sans, 24}, Case{serif, 16}, Case{serif, 22}, Case{gothic, 18}}) {
        EXPECT_EQ(readLines(*engine, c.font, c.size, texts), texts) << c.font << " " << c.size;
    }
}

TEST_F(ShippedEngine, ReadsTheSchemeSeparatorOfAUrlInAJapaneseLine) {
    // The recogniser reads this "://" as ";://" in this face, size and place.
    const std::string gothic = "/usr/share/fonts/truetype/takao-gothic/TakaoPGothic.ttf";
    const std::vector<std::string> texts{"詳細はhttps://example.jp/を見てください"};
    EXPECT_EQ(readLines(*engine, gothic, 18, texts, 200, 60), texts);
}

TEST_F(ShippedEngine, ReadsAUrlInAJapaneseLineExactly) {
    // Thin Latin strokes beside kanji: "://" read as ":]/", a slash in the path as "]", a dot
    // in the host as "。". The address comes out as Latin, letter for letter.
    const std::string sans = VeltoTest::kJapaneseFont;
    const std::string gothic = "/usr/share/fonts/truetype/takao-gothic/TakaoPGothic.ttf";
    const std::string vl = "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf";
    struct Case {
        const std::string& font;
        int size;
        const char* text;
    };
    const Case cases[] = {
        {gothic, 16, "詳しくはhttps://example.com/help/index.htmlを見て"},
        {gothic, 18, "公式サイトhttp://www.example.org/docs/で"},
        {sans, 28, "詳しくはhttps://example.com/help/index.htmlを見て"},
        {sans, 22, "公式サイトhttp://www.example.org/docs/で"},
        {vl, 22, "詳しくはhttps://example.com/help/index.htmlを見て"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> texts{c.text};
        EXPECT_EQ(readLines(*engine, c.font, c.size, texts, 200, 60), texts) << c.font << " " << c.size;
    }
}

TEST_F(ShippedEngine, DecodingWithTheCharacterModelKeepsTheMarksOfAnAddress) {
    // The character model is counted on Japanese text, where an address's dots, slashes and
    // colons are rare: decoding with it dropped them ("examplecom", "https/library"), while the
    // recogniser alone had read them.
    VeltoTest::ScratchDir dir("ocr_char_model");
    const std::string modelPath = (dir.path() / "ocr_char_model.bin").string();
    const TextModel::CharNgram model = TextModel::CharNgram::build(
        {U"詳しくはこちらを見てください。", U"公式サイトで確認してください。", U"問い合わせはメールで受け付けます。",
         U"設定ファイルを保存します。", U"新しいバージョンを入手しました。", U"メールを送ってください。",
         U"日本語の文章を読みます。", U"図書館からのお知らせです。"},
        1);
    ASSERT_TRUE(model.save(modelPath));
    Velto::OCR::PaddleOCRConfig config = VeltoTest::shippedConfig();
    config.languageModelPath = modelPath;
    PaddleOCREngine decoding(config);
    ASSERT_TRUE(decoding.init());
    const std::string sawarabi = "/usr/share/fonts/truetype/sawarabi-gothic/sawarabi-gothic-medium.ttf";
    const std::string migmix = "/usr/share/fonts/truetype/migmix/migmix-1p-regular.ttf";
    struct Case {
        const std::string& font;
        int size;
        const char* text;
    };
    const Case cases[] = {
        {sawarabi, 22, "詳しくはhttps://example.com/help/index.htmlを見て"},
        {migmix, 22, "詳しくはhttps://example.com/help/index.htmlを見て"},
        {migmix, 22, "バージョン1.2.3をdownload.example.netから入手"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> texts{c.text};
        EXPECT_EQ(readLines(decoding, c.font, c.size, texts, 200, 60), texts) << c.font << " " << c.size;
    }
}

TEST_F(ShippedEngine, ReadsSmallKanaAndCommasInColumnsOfRoundedAndThinFaces) {
    // Vertical text sets small kana and 、 in the top right of their cells, close under the
    // character before: the cells keep them apart and move them where horizontal text has
    // them. A rounded face (Motoya L Maruberi) and thin ones.
    const std::string rounded = "/usr/share/fonts/truetype/motoya-l-maruberi/MTLmr3m.ttf";
    const std::string thin = "/usr/share/fonts/opentype/noto/NotoSerifCJK-ExtraLight.ttc";
    struct Case {
        const std::string& font;
        int size;
        const char* text;
    };
    const Case cases[] = {
        {rounded, 16, "つまり、そういうことだ"},
        {rounded, 24, "つまり、そういうことだ"},
        {rounded, 32, "つまり、そういうことだ"},
        {rounded, 22, "ちょっと、待ってください"},
        {rounded, 28, "やっぱり、そうか。"},
        {thin, 16, "ちょっと、待ってください"},
        {thin, 22, "キャンプに行きました。"},
    };
    for (const Case& c : cases) {
        VeltoTest::GlyphPainter painter(c.font);
        ASSERT_TRUE(painter.ok()) << c.font;
        cv::Mat capture(540, 300, CV_8UC3, cv::Scalar(255, 255, 255));
        painter.drawVerticalColumn(capture, c.text, 130, 20, c.size);
        const OCREngineResult result = engine->recognize(capture);
        ASSERT_EQ(result.results.size(), 1u) << c.text << " " << c.size;
        EXPECT_TRUE(result.results[0].vertical);
        EXPECT_EQ(result.results[0].text, c.text) << c.font << " " << c.size;
    }
}

TEST_F(ShippedEngine, ReadsUprightCornerBracketsInColumnsOfFacesWithoutVerticalForms) {
    // A face without vertical forms sets 「 and 」 in a column as they stand in a line: a stem
    // with a short head or foot, which must not be taken for the long-vowel mark lying down.
    const std::string gothic = "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf";
    const std::string mincho = "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf";
    struct Case {
        const std::string& font;
        int size;
        const char* text;
    };
    const Case cases[] = {
        {gothic, 22, "「ありがとう」と先生に言いました。"},
        {mincho, 22, "「ありがとう」と先生に言いました。"},
        {gothic, 16, "「はい」と答えました。"},
        {gothic, 28, "「本当？」と聞いた。"},
    };
    for (const Case& c : cases) {
        VeltoTest::GlyphPainter painter(c.font);
        ASSERT_TRUE(painter.ok()) << c.font;
        for (bool dark : {false, true}) {
            cv::Mat capture(540, 300, CV_8UC3, cv::Scalar(255, 255, 255));
            painter.drawColumn(capture, c.text, 130, 20, c.size);
            // A dark theme: light text on dark grey.
            if (dark) capture.convertTo(capture, -1, -(225.0 - 30.0) / 255.0, 225.0);
            const OCREngineResult result = engine->recognize(capture);
            ASSERT_EQ(result.results.size(), 1u) << c.text << " " << c.size;
            EXPECT_TRUE(result.results[0].vertical);
            EXPECT_EQ(result.results[0].text, c.text) << c.font << " " << c.size << (dark ? " dark" : " light");
        }
    }
}

TEST_F(ShippedEngine, ReadsSignsMissingFromTheCharacterList) {
    // ＞ ※ ★ are not in the recogniser's list: the second recogniser reads them where the first
    // is unsure, whether it gave another character or nothing there.
    const std::string sans = VeltoTest::kJapaneseFont;
    const std::string serif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    struct Case {
        const std::string& font;
        const char* text;
        int size;
        bool vertical;
    };
    const Case cases[] = {
        {sans, "トップ＞ニュース＞天気", 16, false},
        {sans, "※詳しくは下記をご覧ください。", 16, false},
        {serif, "★今日のおすすめ料理★", 30, false},
        {serif, "設定＞表示＞文字の大きさ", 22, false},
        {sans, "※予約は不要です", 24, true},
    };
    for (const Case& c : cases) {
        VeltoTest::GlyphPainter painter(c.font);
        ASSERT_TRUE(painter.ok()) << c.font;
        cv::Mat capture(c.vertical ? 540 : 200, c.vertical ? 300 : 960, CV_8UC3, cv::Scalar(255, 255, 255));
        if (c.vertical) painter.drawColumn(capture, c.text, 130, 20, c.size);
        else painter.drawLine(capture, c.text, 57, 60, c.size);
        const OCREngineResult result = engine->recognize(capture);
        ASSERT_EQ(result.results.size(), 1u) << c.text;
        EXPECT_EQ(result.results[0].vertical, c.vertical) << c.text;
        EXPECT_EQ(result.results[0].text, c.text);
    }
}

TEST_F(ShippedEngine, AColumnsLastStopIsReadOnceInItsPlace) {
    // The stop of vertical text stands in the top right of the column's last cell. A light face
    // on a dark theme draws it as a ring a pixel thin, whose few pixels over the ink floor made
    // no mark: it stayed in its corner and was dropped. The detector may also find it apart
    // inside the column's own box, where it was read a second time as a line of its own ("o").
    const std::string sansLight = "/usr/share/fonts/opentype/noto/NotoSansCJK-Light.ttc";
    const std::string serifBold = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc";
    const std::string takaoGothic = "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf";
    struct Case {
        const std::string& font;
        int size;
        bool dark;
        const char* text;
    };
    const Case cases[] = {
        {sansLight, 14, true, "時間がないので、問題を後で解きます。"},
        {sansLight, 14, true, "りんごとリンゴは同じ果物です。"},
        {serifBold, 14, true, "カレーを食べたら力が出てきた。"},
        {takaoGothic, 22, false, "日本語の文章を読みます。"},
    };
    for (const Case& c : cases) {
        VeltoTest::GlyphPainter painter(c.font);
        if (!painter.ok()) continue; // a face of the benchmark's set that is not installed
        cv::Mat capture(960, 300, CV_8UC3, cv::Scalar(255, 255, 255));
        painter.drawVerticalColumn(capture, c.text, 130, 20, c.size);
        if (c.dark) capture = darkTheme(capture);
        const OCREngineResult result = engine->recognize(capture);
        ASSERT_EQ(result.results.size(), 1u) << c.font << " " << c.size << " " << c.text;
        EXPECT_EQ(result.results[0].text, c.text) << c.font << " " << c.size;
    }
}

// Golden readings: text as pages set it, drawn in faces of the tuning set and read through the
// shipped engine.
const std::string kSans = VeltoTest::kJapaneseFont;
const std::string kSerif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
const std::string kTakaoGothic = "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf";
const std::string kTakaoMincho = "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf";
const std::string kVlGothic = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
const std::string kSawarabi = "/usr/share/fonts/truetype/sawarabi-gothic/sawarabi-gothic-medium.ttf";
const std::string kMigMix = "/usr/share/fonts/truetype/migmix/migmix-1p-regular.ttf";

// A line in a face at a size, drawn alone on a page of its own and read as it stands.
struct FaceLine {
    const std::string& font;
    int size;
    const char* text;
};

void expectEachReadAsItStands(PaddleOCREngine& engine, std::initializer_list<FaceLine> lines) {
    for (const FaceLine& c : lines) {
        const std::vector<std::string> texts{c.text};
        EXPECT_EQ(readLines(engine, c.font, c.size, texts, 200, 60), texts) << c.font << " " << c.size;
    }
}

struct FaceAndSize {
    const std::string& font;
    int size;
};

const FaceAndSize kGoldenFaces[] = {{kSans, 22},        {kSans, 28},        {kSerif, 22},
                                    {kTakaoGothic, 18}, {kTakaoMincho, 22}, {kVlGothic, 22}};

TEST_F(ShippedEngine, GoldenAWrappedWordKeepsTheSmallKanaItsLineStartsWith) {
    // A page wraps a word where the line runs out of room (シ|ェル): the next line starts with the
    // small kana its picture shows, not the full-size twin the rule on words would make of it. The
    // small kana that stand nearly as high as their twins (ォ, ャ) are told by the recogniser, which
    // reads them again beside a neighbour of their line.
    const std::vector<std::vector<std::string>> paragraphs{
        {"端末で使うシ", "ェルを選んでください。"},
        {"新しいメニ", "ューを試しました。"},
        {"初期設定のデフ", "ォルトに戻します。"},
        {"好きなゲームのキ", "ャラクターを選ぶ。"},
    };
    for (const FaceAndSize& face : kGoldenFaces) {
        for (const std::vector<std::string>& texts : paragraphs) {
            EXPECT_EQ(readLines(*engine, face.font, face.size, texts, 200), texts) << face.font << " " << face.size;
        }
    }
}

// Columns of `texts`, the first rightmost, drawn as vertical text sets them (the face's vertical
// glyphs: small kana in the top right of their cells) `size` pixels, one and a half ems apart
// from the right, as the engine reads them (in the order it gives them).
std::vector<std::string> readColumns(PaddleOCREngine& engine, const std::string& font, int size,
                                     const std::vector<std::string>& texts) {
    VeltoTest::GlyphPainter painter(font);
    EXPECT_TRUE(painter.ok()) << font;
    cv::Mat capture(20 * size, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    int x = 400 - 2 * size;
    for (const std::string& text : texts) {
        painter.drawShapedColumn(capture, text, x, size, size);
        x -= size * 3 / 2;
    }
    std::vector<std::string> read;
    for (const OCRTextResult& line : engine.recognize(capture).results) read.push_back(line.text);
    return read;
}

// Lines of `texts` set as a paragraph sets them, `size` pixels high and one and a half ems apart
// from the top, as the engine reads them.
std::vector<std::string> readParagraph(PaddleOCREngine& engine, const std::string& font, int size,
                                       const std::vector<std::string>& texts) {
    VeltoTest::GlyphPainter painter(font);
    EXPECT_TRUE(painter.ok()) << font;
    cv::Mat capture(6 * size, 960, CV_8UC3, cv::Scalar(255, 255, 255));
    int y = size;
    for (const std::string& text : texts) {
        painter.drawLine(capture, text, 57, y, size);
        y += size * 3 / 2;
    }
    std::vector<std::string> read;
    for (const OCRTextResult& line : engine.recognize(capture).results) read.push_back(line.text);
    return read;
}

bool holds(const std::vector<std::string>& read, const std::string& text) {
    return std::find(read.begin(), read.end(), text) != read.end();
}

TEST_F(ShippedEngine, GoldenALineEndingInASmallTsuKeepsIt) {
    // 開花となっ|た: the line's last kana is the small っ its picture shows (つ made the card's
    // word 夏 "summer"). The line that carries on is read too, but it is not the subject here.
    const std::vector<std::vector<std::string>> paragraphs{
        {"今年の桜は三月の末に開花となっ", "た。"},
        {"駅まで走ったのに電車はもう行っ", "てしまった。"},
    };
    for (const FaceAndSize& face : kGoldenFaces) {
        for (const std::vector<std::string>& texts : paragraphs) {
            const std::vector<std::string> read = readLines(*engine, face.font, face.size, texts, 200);
            ASSERT_EQ(read.size(), texts.size()) << face.font << " " << face.size;
            EXPECT_EQ(read.front(), texts.front()) << face.font << " " << face.size;
        }
    }
}

TEST_F(ShippedEngine, GoldenSmallKanaAreToldByTheLinesOwnKana) {
    // Faces draw small kana at different sizes: a serif's full-size つ stands as low in its line as
    // a gothic's small っ. Measured against the line's other kana, not its whole height, the twins
    // stand apart: いつも is not いっも, しょう not しよう, and a line that starts ユーザー does not
    // start with ュ after the recogniser took it for small beside a neighbour.
    const std::string serifBold = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc";
    struct Case {
        const std::string& font;
        int size;
        const char* text;
    };
    const Case cases[] = {
        {serifBold, 16, "いつもよるにやまをゆっくり歩く。"},
        {kTakaoMincho, 32, "一緒にりょこうに行きましょう、と言った。"},
        {kTakaoGothic, 16, "ユーザーのアイデアでツアーを作る。"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> texts{c.text};
        EXPECT_EQ(readLines(*engine, c.font, c.size, texts, 200), texts) << c.font << " " << c.size;
    }
}

TEST_F(ShippedEngine, GoldenSmallKanaInLinesWhoseKanaAreSetProportionally) {
    // A page set with the palt feature, or a face whose kana have proportional advances, stands
    // each kana in a cell as narrow as its ink: the recogniser read っ, ょ and ァ there as つ, よ
    // and ア (乗つて, いつしょに, フアイル, ゆつくり). Measured against the em of the line's kanji,
    // which stay a full em apart, and read again spread to that pitch, they read small.
    const std::vector<std::string> texts{"駅まで走って電車に乗った。", "友達といっしょに映画を見た。",
                                         "ファイルを保存してください。", "道をゆっくり歩いて帰る。"};
    struct Case {
        const std::string& font;
        int size;
    };
    const Case cases[] = {{kSans, 14},     {kSans, 22},   {kSans, 28},   {kVlGothic, 14},
                          {kMigMix, 14},   {kMigMix, 18}, {kMigMix, 32}};
    for (const Case& c : cases) {
        EXPECT_EQ(readLines(*engine, c.font, c.size, texts, 400, 30, 0.0, true), texts) << c.font << " " << c.size;
    }
}

TEST_F(ShippedEngine, GoldenSmallKanaDrawnLargerThanTheFaceDrawsThem) {
    // Some faces (rounded gothics) draw their small kana larger against the full-size ones than
    // the tuning faces do, and the recogniser leans to the full-size twin. Drawn so in tuning faces
    // (each small kana its twin shrunk to 0.82 on the baseline), they read small still, for they
    // stand clearly shorter than the line's own full-size kana of their pair: なった beside いつも,
    // しゅ beside ゆっくり.
    const FaceLine cases[] = {
        {kSans, 18, "いつもの道がすっかり白くなった。"},
        {kMigMix, 28, "いつもよるにやまをゆっくり歩く。"},
        {kSans, 28, "しゅくだいをゆっくりやった。"},
        {kVlGothic, 22, "しゅくだいをゆっくりやった。"},
        {kMigMix, 22, "しゅくだいをゆっくりやった。"},
        {kSawarabi, 18, "しゅくだいをゆっくりやった。"},
    };
    for (const FaceLine& c : cases) {
        const std::vector<std::string> texts{c.text};
        EXPECT_EQ(readLines(*engine, c.font, c.size, texts, 200, 60, 0.82), texts) << c.font << " " << c.size;
    }
}

TEST_F(ShippedEngine, GoldenSmallKanaDrawnLargeWithNoFullSizeTwinInTheLine) {
    // Drawn larger still (each small kana its twin shrunk to 0.86), ゅ and ょ read ゆ and よ, and
    // the line holds no full-size kana of their pair to measure them against. Against the line's
    // em (its pitch, the band of its kanji and kana) they stand short and low: しゅくだい, りょこう.
    const char* const homework = "しゅくだいを今日中に出す。";
    const char* const trip = "今日は一緒にりょこうに行く。";
    const FaceLine cases[] = {
        {kSans, 22, homework},      {kSans, 28, homework},     {kSerif, 28, trip},
        {kTakaoGothic, 22, trip},   {kTakaoMincho, 22, trip},  {kTakaoMincho, 32, homework},
        {kVlGothic, 22, homework},  {kVlGothic, 32, homework}, {kMigMix, 22, homework},
        {kMigMix, 32, trip},        {kSawarabi, 22, trip},     {kSawarabi, 22, homework},
    };
    for (const FaceLine& c : cases) {
        const std::vector<std::string> texts{c.text};
        EXPECT_EQ(readLines(*engine, c.font, c.size, texts, 200, 60, 0.86), texts) << c.font << " " << c.size;
    }
}

TEST_F(ShippedEngine, GoldenSmallKanaDrawnLargeInSmallTextWithNoFullSizeTwin) {
    // In text of 14-16 px a kana is a few rows high, and small kana drawn as rounded gothics draw
    // them (each its twin shrunk to 0.86) and by some faces' own read ゅ, ょ and っ as ゆ, よ and つ.
    // Against the line's em, its width with its height and top, they still stand apart from every
    // full-size twin: しゅくだい, りょこう, 走って.
    const char* const homework = "しゅくだいを今日中に出す。";
    const char* const trip = "今日は一緒にりょこうに行く。";
    const char* const ran = "駅まで走って電車に乗った。";
    struct Case {
        FaceLine line;
        double scale;
    };
    const Case cases[] = {
        {{kSans, 15, homework}, 0.0},         {{kSans, 15, homework}, 0.86},      {{kSerif, 14, homework}, 0.86},
        {{kTakaoGothic, 15, homework}, 0.0},  {{kTakaoMincho, 14, homework}, 0.82}, {{kTakaoMincho, 15, ran}, 0.86},
        {{kTakaoMincho, 16, ran}, 0.86},      {{kVlGothic, 14, homework}, 0.86},  {{kVlGothic, 14, trip}, 0.86},
        {{kVlGothic, 15, trip}, 0.86},        {{kMigMix, 14, homework}, 0.82},    {{kMigMix, 15, trip}, 0.86},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> texts{c.line.text};
        EXPECT_EQ(readLines(*engine, c.line.font, c.line.size, texts, 200, 60, c.scale), texts)
            << c.line.font << " " << c.line.size << " scale " << c.scale;
    }
}

TEST_F(ShippedEngine, GoldenASmallKanaWhereWritingNeverSetsOneIsReadFullSize) {
    // In small text the rules on the picture took full-size kana for small where no word has
    // one: ッ before a vowel (海外ッアー, a line starting ッアー) and ュ right after a bracket
    // (「ューザー」). Read so, they are their full-size twins.
    const std::string sansLight = "/usr/share/fonts/opentype/noto/NotoSansCJK-Light.ttc";
    const char* const abroad = "海外ツアーに参加する。";
    const char* const tour = "ツアーの日程を決める。";
    const char* const user = "「ユーザー」の声を聞く。";
    struct Case {
        FaceLine line;
        double scale;
    };
    const Case cases[] = {
        {{kSerif, 14, abroad}, 0.0},      {{kSerif, 14, abroad}, 0.86},     {{kTakaoGothic, 15, abroad}, 0.0},
        {{kTakaoGothic, 15, tour}, 0.0},  {{kTakaoGothic, 15, tour}, 0.86}, {{kSerif, 16, user}, 0.0},
        {{kSerif, 22, user}, 0.0},        {{sansLight, 18, user}, 0.82},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> texts{c.line.text};
        EXPECT_EQ(readLines(*engine, c.line.font, c.line.size, texts, 200, 60, c.scale), texts)
            << c.line.font << " " << c.line.size << " scale " << c.scale;
    }
}

TEST_F(ShippedEngine, GoldenAHandLetteredSmallKanaWhereWritingNeverSetsOneIsReadFullSize) {
    // The hand-lettered face's small text: ヨ and ヤ after a kana outside the i row read ョ and ャ
    // (マョネーズ, ダイャ), ツ before ー and ア read ッ.
    if (!VeltoTest::GlyphPainter(VeltoTest::kHandLetteredFont).ok())
        GTEST_SKIP() << "the face of the benchmark's set is not installed";
    const std::string hand = VeltoTest::kHandLetteredFont;
    expectEachReadAsItStands(*engine, {
        {hand, 14, "マヨネーズをかける。"},
        {hand, 15, "マヨネーズをかける。"},
        {hand, 14, "おやつにダイヤの形のクッキー。"},
        {hand, 15, "バイクでツーリングする。"},
        {hand, 15, "海外ツアーに参加する。"},
        {hand, 16, "ツアーの日程を決める。"},
    });
}

// A character model counted from the example sentences of the shared data, as the dictionary
// update counts it from the same sentences (and the dictionary's words); empty when they are absent.
TextModel::CharNgram exampleSentenceModel() {
    std::ifstream file(std::string(VELTO_SHARED_DATA_DIR) + "/tatoeba/eng-jpn.tsv");
    std::vector<std::u32string> texts;
    std::string row;
    while (std::getline(file, row)) {
        const std::size_t tab = row.rfind('\t');
        if (tab != std::string::npos) texts.push_back(UnicodeConvert::detail::utf8ToUtf32(row.substr(tab + 1)));
    }
    return TextModel::CharNgram::build(texts);
}

// The shipped engine decoding with the example sentences' character model, stored in `dir`; null
// when the shared data holds no example sentences or the engine does not start.
std::unique_ptr<PaddleOCREngine> engineWithExampleModel(const VeltoTest::ScratchDir& dir) {
    const TextModel::CharNgram model = exampleSentenceModel();
    const std::string modelPath = (dir.path() / "ocr_char_model.bin").string();
    if (model.empty() || !model.save(modelPath)) return nullptr;
    PaddleOCRConfig config = VeltoTest::shippedConfig();
    config.languageModelPath = modelPath;
    auto engine = std::make_unique<PaddleOCREngine>(config);
    return engine->init() ? std::move(engine) : nullptr;
}

TEST_F(ShippedEngine, GoldenAWrappedWordKeepsTheSmallKanaItsColumnStartsWith) {
    // Loose line breaking sets a small kana at the start of a column or line (キ|ャッシュ,
    // コンピ|ュータ): the kana it completes ends the column before, and the text read on across
    // the break keeps it small. A column that starts so with none before reads as a word's start.
    // Decoding with the example sentences' character model, as the program does.
    const VeltoTest::ScratchDir dir("wrapped-kana");
    const std::unique_ptr<PaddleOCREngine> decoding = engineWithExampleModel(dir);
    if (!decoding) GTEST_SKIP() << "the shared data holds no example sentences";
    const std::vector<std::vector<std::string>> paragraphs{
        {"データを一時保存するキ", "ャッシュを消しました"},
        {"昨日は新しいコンピ", "ュータを買いました"},
    };
    for (const FaceAndSize& face : kGoldenFaces) {
        for (const std::vector<std::string>& texts : paragraphs) {
            const std::vector<std::string> read = readColumns(*decoding, face.font, face.size, texts);
            std::string seen;
            for (const std::string& line : read) seen += "[" + line + "] ";
            for (const std::string& text : texts) EXPECT_TRUE(holds(read, text)) << text << " " << face.font << " " << face.size << ": " << seen;
            const std::vector<std::string> lines = readParagraph(*decoding, face.font, face.size, texts);
            EXPECT_EQ(lines, texts) << face.font << " " << face.size;
        }
    }
    for (const FaceAndSize& face : kGoldenFaces) {
        const std::vector<std::string> alone = readColumns(*decoding, face.font, face.size, {"ャッシュを消しました"});
        EXPECT_EQ(alone, std::vector<std::string>{"ヤッシュを消しました"}) << face.font << " " << face.size;
    }
}

TEST_F(ShippedEngine, GoldenAKanjiTheRecogniserNeverWeighedIsTheOneItsWordCallsFor) {
    // The hand-lettered face's small text on a dark theme: 二 before 十 read ニ, the kanji never
    // among the recogniser's choices (もうニ十年). Decoding with the character model, the word
    // 二十 it knows makes it the kanji; katakana beside kanji stay as they are.
    if (!VeltoTest::GlyphPainter(VeltoTest::kHandLetteredFont).ok())
        GTEST_SKIP() << "the face of the benchmark's set is not installed";
    VeltoTest::ScratchDir dir("kanji_twins_model");
    const std::unique_ptr<PaddleOCREngine> engine = engineWithExampleModel(dir);
    if (!engine) GTEST_SKIP() << "no example sentences in the shared data";
    PaddleOCREngine& decoding = *engine;
    VeltoTest::GlyphPainter painter(VeltoTest::kHandLetteredFont);
    for (const char* text : {"もう二十年も前の話だ。", "ロシア語の授業は月曜日です。", "夜のニュース番組を毎日見る。"}) {
        cv::Mat capture(540, 960, CV_8UC3, cv::Scalar(255, 255, 255));
        painter.drawLine(capture, text, 57, 27, 14);
        const OCREngineResult result = decoding.recognize(darkTheme(capture));
        ASSERT_EQ(result.results.size(), 1u) << text;
        EXPECT_EQ(result.results[0].text, text);
    }
}

TEST_F(ShippedEngine, GoldenAKanaWhosePictureLeavesItsSizeOpenIsTheOneItsWordsCallFor) {
    // Lines whose kana are set proportionally (palt), where the picture rules left a kana's size
    // open and read it full-size: いっしよ in the rounded gothics at 18 px, いつしょ at 16, 持つて,
    // ベツド. Decoding with the character model, the words around settle them; a full-size つ where
    // っ could stand, its twin never weighed, stays (待つ時, though the text knows 待って far better).
    VeltoTest::ScratchDir dir("kana_sizes_model");
    const std::unique_ptr<PaddleOCREngine> engine = engineWithExampleModel(dir);
    if (!engine) GTEST_SKIP() << "no example sentences in the shared data";
    PaddleOCREngine& decoding = *engine;
    const std::vector<std::string> texts{"どこへ行ってもビルばかりだね。", "カナダのパスポートを持っていますか。",
                                         "赤ちゃんがベビーベッドで寝てるよ。", "待つ時間がとても長かった。",
                                         "友達といっしょに駅まで歩いた。"};
    struct Case {
        const std::string& font;
        int size;
    };
    const Case cases[] = {{kVlGothic, 18}, {kSawarabi, 18}, {kSans, 16}, {kVlGothic, 14}, {kSawarabi, 22}};
    for (const Case& c : cases) {
        EXPECT_EQ(readLines(decoding, c.font, c.size, texts, 540, 30, 0.0, true), texts) << c.font << " " << c.size;
    }
}

TEST_F(ShippedEngine, GoldenASelectionThatCaughtAWindowsFrameKeepsTheLinesFirstCharacter) {
    // A drag begun just outside a window: the capture holds a band of the dark desktop on its
    // left and top, and a pixel row of it along its bottom. A thin first character (一) beside
    // the band was left out of its line (日中).
    const std::vector<std::string> texts{"一日中ゲームをしていました。", "一番好きな果物はりんごです。"};
    for (const std::string& font : {kVlGothic, kSans}) {
        for (const std::string& text : texts) {
            VeltoTest::GlyphPainter painter(font);
            ASSERT_TRUE(painter.ok()) << font;
            cv::Mat capture(71, 700, CV_8UC3, cv::Scalar(255, 255, 255));
            capture(cv::Rect(0, 0, 10, 71)).setTo(cv::Scalar(0, 0, 0));
            capture(cv::Rect(0, 0, 700, 10)).setTo(cv::Scalar(0, 0, 0));
            capture.row(70).setTo(cv::Scalar(0, 0, 0));
            painter.drawLine(capture, text, 17, 29, 14);
            const OCREngineResult result = engine->recognize(capture);
            ASSERT_EQ(result.results.size(), 1u) << font << " " << text;
            EXPECT_EQ(result.results[0].text, text) << font;
        }
    }
}

TEST_F(ShippedEngine, GoldenASuWhoseDotsTuckUnderItsBarIsTheOneItsWordsCallFor) {
    // VL Gothic and MigMix set ず's dots under the right end of its bar at 14 px, where the
    // recogniser reads す without weighing ず (すっと for ずっと). Decoding with the character
    // model, the words around settle it; a plain す the words allow (すっかり) stays.
    VeltoTest::ScratchDir dir("tucked_dots_model");
    const std::unique_ptr<PaddleOCREngine> engine = engineWithExampleModel(dir);
    if (!engine) GTEST_SKIP() << "no example sentences in the shared data";
    const std::vector<std::string> texts{"若いころは今よりずっと早く走ることができた。", "一日中ずっとゲームをしていました。",
                                         "そのことはすっかり忘れていた。"};
    for (const std::string& font : {kVlGothic, kMigMix}) EXPECT_EQ(readLines(*engine, font, 14, texts), texts) << font;
}

TEST_F(ShippedEngine, GoldenACommaSetTightAfterItsCharacterIsKept) {
    // Kana set proportionally give the comma half an em, tight after the character before it, and
    // in small text the recogniser reads it as blank (ので問題を). Decoding with the character
    // model, the comma it weighed a little there comes back where the picture holds one; a line
    // without one gains none.
    VeltoTest::ScratchDir dir("tight_comma_model");
    const std::unique_ptr<PaddleOCREngine> engine = engineWithExampleModel(dir);
    if (!engine) GTEST_SKIP() << "no example sentences in the shared data";
    const std::vector<std::string> texts{"時間がないので、問題を後で解きます。", "ニュースによると、ここは安全です。",
                                         "東京駅から電車に乗って新宿へ行く。"};
    const std::string sansLight = "/usr/share/fonts/opentype/noto/NotoSansCJK-Light.ttc";
    for (const std::string& font : {kSans, sansLight}) {
        for (int size : {14, 16}) {
            EXPECT_EQ(readLines(*engine, font, size, texts, 540, 27, 0.0, true), texts) << font << " " << size;
        }
    }
}

TEST_F(ShippedEngine, GoldenABoxIsReadByItsBars) {
    // 口, 日 and 目 are boxes with no bar, one and two inside: a tall Mincho 日 was read as 目
    // (夕目), a hand-lettered 口 as 日 (日調). The bars down the box's middle settle them.
    struct Case {
        const std::string font;
        std::vector<int> sizes;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {kTakaoMincho, {15, 16}, {"窓からきれいな夕日が見えた。", "夜のニュース番組を毎日見る。"}},
        {VeltoTest::kHandLetteredFont, {15, 16, 17}, {"口調が優しかった。", "人口が増えた。"}},
    };
    for (const Case& c : cases) {
        if (!VeltoTest::GlyphPainter(c.font).ok()) continue; // a face of the benchmark's set, where it is not installed
        for (int size : c.sizes) EXPECT_EQ(readLines(*engine, c.font, size, c.texts), c.texts) << c.font << " " << size;
    }
}

TEST_F(ShippedEngine, GoldenAColumnSetWithTheFacesVerticalForms) {
    // The face's own vertical glyphs, as browsers and e-book readers set a column: 、 and 。 in
    // the top right, the corner brackets turned, ー upright, small kana in the top right of their
    // cells. The reading has the ordinary characters.
    struct Case {
        FaceAndSize face;
        const char* text;
    };
    const char* const marks = "「コーヒーを飲もう」と、彼は言った。";
    const char* const smallKana = "ちょっとメールを見てください。";
    const Case cases[] = {
        {{kSans, 22}, marks},        {{kSans, 32}, marks},      {{kSerif, 24}, marks},
        {{kTakaoMincho, 22}, marks}, {{kVlGothic, 22}, marks},  {{kSans, 32}, smallKana},
        {{kSerif, 24}, smallKana},   {{kTakaoMincho, 22}, smallKana}, {{kVlGothic, 22}, smallKana},
    };
    for (const Case& c : cases) {
        VeltoTest::GlyphPainter painter(c.face.font);
        ASSERT_TRUE(painter.ok()) << c.face.font;
        cv::Mat capture(960, 300, CV_8UC3, cv::Scalar(255, 255, 255));
        painter.drawShapedColumn(capture, c.text, 130, 20, c.face.size);
        const OCREngineResult result = engine->recognize(capture);
        ASSERT_EQ(result.results.size(), 1u) << c.face.font << " " << c.face.size << " " << c.text;
        EXPECT_TRUE(result.results[0].vertical);
        EXPECT_EQ(result.results[0].text, c.text) << c.face.font << " " << c.face.size;
    }
}

// A column in the hand-lettered face (Kiloji), at a size, light or dark; `shaped`: set with the
// face's own vertical forms, as a browser sets it.
struct HandLetteredColumn {
    int size;
    bool dark;
    const char* text;
    bool shaped = false;
};

void expectHandLetteredColumnsReadAsTheyStand(PaddleOCREngine& engine,
                                              std::initializer_list<HandLetteredColumn> columns) {
    VeltoTest::GlyphPainter painter(VeltoTest::kHandLetteredFont);
    if (!painter.ok()) GTEST_SKIP() << "the face of the benchmark's set is not installed";
    for (const HandLetteredColumn& c : columns) {
        cv::Mat capture(960, 300, CV_8UC3, cv::Scalar(255, 255, 255));
        if (c.shaped) painter.drawShapedColumn(capture, c.text, 130, 20, c.size);
        else painter.drawVerticalColumn(capture, c.text, 130, 20, c.size);
        if (c.dark) capture = darkTheme(capture);
        const OCREngineResult result = engine.recognize(capture);
        ASSERT_EQ(result.results.size(), 1u) << c.size << " " << c.text;
        EXPECT_TRUE(result.results[0].vertical);
        EXPECT_EQ(result.results[0].text, c.text) << c.size << (c.dark ? " dark" : "");
    }
}

TEST_F(ShippedEngine, GoldenAHandLetteredKanaWhoseMarkTheRecogniserHesitatedOver) {
    // The hand-lettered face ends ひ's right stroke in a flick where び's dots stand, and sets で's
    // and ど's dots close to the body: the recogniser read ひどかった as びどかった, できた as てきた
    // and どのように as とのように, weighing the other twin a little. Decoding with the character
    // model, the words settle them.
    VeltoTest::ScratchDir dir("hesitant_marks_model");
    const std::unique_ptr<PaddleOCREngine> decoding = engineWithExampleModel(dir);
    if (!decoding) GTEST_SKIP() << "no example sentences in the shared data";
    expectHandLetteredColumnsReadAsTheyStand(*decoding, {
        {22, false, "騒音がひどかったので演説者の声は聞こえなかった。", true},
        {22, true, "騒音がひどかったので演説者の声は聞こえなかった。", true},
        {14, true, "若いころは今よりずっと早く走ることができた。", true},
        {14, false, "地下鉄の駅にはどのように行けばよいですか。", true},
        {16, true, "地下鉄の駅にはどのように行けばよいですか。", true},
    });
}

TEST_F(ShippedEngine, GoldenAHandLetteredKanjiReadAsASmallKanaAfterAKanji) {
    // The hand-lettered face's 中 in a column set in vertical forms read as ゃ (一日ゃずっと), the
    // kanji weighed second. No small ゃ follows a kanji in writing: the likeliest choice that can
    // stand there is read.
    VeltoTest::ScratchDir dir("small_kana_place_model");
    const std::unique_ptr<PaddleOCREngine> decoding = engineWithExampleModel(dir);
    if (!decoding) GTEST_SKIP() << "no example sentences in the shared data";
    expectHandLetteredColumnsReadAsTheyStand(*decoding, {
        {17, true, "一日中ずっとゲームをしていました。", true},
        {17, false, "一日中ずっとゲームをしていました。", true},
        {14, true, "一日中ずっとゲームをしていました。", true},
    });
}

TEST_F(ShippedEngine, GoldenAColumnInAHandLetteredFace) {
    // A hand-lettered face (Kiloji) draws its glyphs small and narrow in their em: laid out with
    // the em's margins they stood smaller in the line than any face's (一日中 read as 一ｓ中 or
    // 一日ゃ), and its こ, two slanting strokes far apart, reads as ミ wherever it stands (ここ as
    // ミミ), which decoding with the character model settles by the text around it.
    if (!VeltoTest::GlyphPainter(VeltoTest::kHandLetteredFont).ok())
        GTEST_SKIP() << "the face of the benchmark's set is not installed";
    VeltoTest::ScratchDir dir("ocr_char_model");
    const std::string modelPath = (dir.path() / "ocr_char_model.bin").string();
    const TextModel::CharNgram model = TextModel::CharNgram::build(
        {U"ここで少し待ってください。", U"どこへ行きますか。", U"ここはどこですか。", U"一日中雨が降っていた。",
         U"そのニュースを聞きました。", U"毎日ゲームをしています。", U"この辺りは安全です。", U"先生によると明日は休みです。"},
        1);
    ASSERT_TRUE(model.save(modelPath));
    Velto::OCR::PaddleOCRConfig config = VeltoTest::shippedConfig();
    config.languageModelPath = modelPath;
    PaddleOCREngine decoding(config);
    ASSERT_TRUE(decoding.init());
    expectHandLetteredColumnsReadAsTheyStand(decoding, {
        {14, false, "一日中ゲームをしていました。"}, {14, true, "一日中ゲームをしていました。"},
        {16, true, "一日中ゲームをしていました。"},  {14, false, "一日中家にいました。"},
        {16, false, "一日中家にいました。"},          {16, true, "ニュースによると、ここは安全です。"},
        {22, false, "ニュースによると、ここは安全です。"}, {32, false, "ニュースによると、ここは安全です。"},
        {32, true, "ニュースによると、ここは安全です。"}, {22, false, "どこへ行ってもビルばかりだね。"},
    });
}

TEST_F(ShippedEngine, GoldenAVoicedKanaWhoseDotsAreTuckedBesideItsBody) {
    // VL Gothic draws ず's two dots small, under its bar and right of its stroke: the recogniser
    // read す at every size, in lines and in columns (すっと for ずっと, another word). The dots
    // stand apart from the body in the upper right of the kana's cell, and give it its mark.
    const std::vector<std::string> texts{"一日中ずっとゲームをしていました。", "少しずつ日本語が上手になった。"};
    for (int size : {16, 22, 32}) {
        EXPECT_EQ(readLines(*engine, kVlGothic, size, texts), texts) << size;
    }
    VeltoTest::GlyphPainter painter(kVlGothic);
    ASSERT_TRUE(painter.ok());
    for (int size : {16, 22, 32}) {
        for (const std::string& text : texts) {
            cv::Mat capture(960, 300, CV_8UC3, cv::Scalar(255, 255, 255));
            painter.drawVerticalColumn(capture, text, 130, 20, size);
            const OCREngineResult result = engine->recognize(capture);
            ASSERT_EQ(result.results.size(), 1u) << size << " " << text;
            EXPECT_EQ(result.results[0].text, text) << size << " column";
        }
    }
}

TEST_F(ShippedEngine, GoldenAHandLetteredEnteringIsNotReadAsAPerson) {
    // A hand-lettered face (Kiloji) draws 入 as two bare slanting strokes, the one falling to the
    // right rising to the top: the recogniser read 人 nearly surely at every size (受け人れた,
    // 寝人って). The stroke that reaches the top tells them apart.
    expectHandLetteredColumnsReadAsTheyStand(*engine, {
        {16, false, "アンはヘンリーの求婚を受け入れた。"}, {22, false, "アンはヘンリーの求婚を受け入れた。"},
        {22, true, "アンはヘンリーの求婚を受け入れた。"},  {32, true, "アンはヘンリーの求婚を受け入れた。"},
        {22, false, "その子供は、まもなく寝入ってしまった。"}, {22, true, "その子供は、まもなく寝入ってしまった。"},
        {32, false, "その子供は、まもなく寝入ってしまった。"}, {22, false, "日本人の友人が入ってきた。"},
    });
}

TEST_F(ShippedEngine, GoldenAHandLetteredVoicedKanaWhoseDotsTouchItsBody) {
    // A hand-lettered face (Kiloji) sets ず's dots on its bar's right end, run together and joined
    // to it at screen sizes: no mark stands apart, and the recogniser read す, weighing ず only a
    // little (すっと for ずっと, another word). The dots rise at the top right, where す has none.
    expectHandLetteredColumnsReadAsTheyStand(*engine, {
        {14, false, "今よりずっと早く走る。"},
        {14, true, "今よりずっと早く走る。"},
        {16, false, "一日中ずっと家にいた。"},
    });
}

TEST_F(ShippedEngine, GoldenAHandLetteredVoicedKanaWhoseDotsRunTogether) {
    // At screen sizes a hand-lettered face (Kiloji) runs じ's two dots together into one small blot
    // apart from the body: the recogniser read し (重んしる), and one blot was no mark. Where the
    // plain kana has nothing of its own there (し, く, そ), it is.
    expectHandLetteredColumnsReadAsTheyStand(*engine, {
        {14, false, "女性は流行を重んじる。"},
        {14, true, "女性は流行を重んじる。"},
        {16, false, "女性は流行を重んじる。"},
        {16, true, "女性は流行を重んじる。"},
    });
}

TEST_F(ShippedEngine, GoldenAHandLetteredKiWhoseLowerCurveStandsApart) {
    // A hand-lettered face (Kiloji) draws き's lower curve small and apart under its crossing
    // strokes: at screen sizes the recogniser read ま, weighing き only a little (降ってまた,
    // 咲いてまれい), in columns set with the face's vertical forms and in plain ones. ま joins its
    // loop to its stroke; き's curve stands apart below.
    expectHandLetteredColumnsReadAsTheyStand(*engine, {
        {14, false, "今日は雨が降ってきた。", true},   {14, false, "駅まで歩いてきました。", true},
        {14, true, "駅まで歩いてきました。", true},    {14, true, "花が咲いてきれいだ。", true},
        {14, false, "もうすぐ春がきます。", true},     {14, true, "彼は急いで帰ってきた。", true},
        {16, true, "カレーを食べたら力が出てきた。", true}, {16, false, "彼は急いで帰ってきた。"},
    });
}

// The shipped engine decoding with a small character model of everyday sentences, in which the
// tests' rarer words (餃子) and their places never occur; `tuned` changes its pipeline.
template <typename Tune>
std::unique_ptr<PaddleOCREngine> everydayDecodingEngine(const std::string& modelPath, Tune tuned) {
    const TextModel::CharNgram model = TextModel::CharNgram::build(
        {U"ここで少し待ってください。", U"どこへ行きますか。", U"ここはどこですか。", U"一日中雨が降っていた。",
         U"そのニュースを聞きました。", U"毎日ゲームをしています。", U"この辺りは安全です。", U"先生によると明日は休みです。",
         U"名前は何ですか。", U"私は京都に住んでいます。"},
        1);
    if (!model.save(modelPath)) return nullptr;
    Velto::OCR::PaddleOCRConfig config = VeltoTest::shippedConfig();
    config.languageModelPath = modelPath;
    tuned(config);
    auto engine = std::make_unique<PaddleOCREngine>(config);
    if (!engine->init()) return nullptr;
    return engine;
}

TEST_F(ShippedEngine, GoldenAHandLetteredNoReadAsALatinLetterInAColumn) {
    // A hand-lettered face (Kiloji) draws の small and round: in a column's cells the recogniser
    // read a full-width ｏ between kanji (こｏ店ｏ本), weighing の a little, which no character model
    // can mend, and left the line's Latin alone. A column sets its Latin sideways: a lone
    // lower-case letter standing upright between Japanese characters is the kana weighed there.
    VeltoTest::ScratchDir dir("ocr_upright_letters");
    const auto decoding = everydayDecodingEngine((dir.path() / "model.bin").string(), [](PaddleOCRConfig&) {});
    ASSERT_NE(decoding, nullptr);
    expectHandLetteredColumnsReadAsTheyStand(*decoding, {
        {16, true, "この店の本は安い。", true},
    });
}

TEST_F(ShippedEngine, GoldenAHandLetteredColumnKeepsAKanjiTheCharacterModelLetGo) {
    // At 14 px a hand-lettered face's (Kiloji) 餃 is read with little weight, and a character model
    // that has never seen 餃子 let it go (昼に子を作った): the column's cells, each a character,
    // hold one more than that reading. Weighing each character more puts it back.
    VeltoTest::ScratchDir dir("ocr_cells_held");
    const auto decoding = everydayDecodingEngine((dir.path() / "model.bin").string(), [](PaddleOCRConfig&) {});
    ASSERT_NE(decoding, nullptr);
    expectHandLetteredColumnsReadAsTheyStand(*decoding, {
        {14, false, "昼に餃子を作った。", true},
        {14, false, "夕飯に餃子を食べた。", true},
    });
}

TEST_F(ShippedEngine, GoldenALetterBesideAnAddresssDotDecodedWithTheCharacterModel) {
    // Beside a dot the recogniser gave an e accented or spread it over its forms (é, ｅ, e); the
    // character model, counted on Japanese text, charged those forms inside a run of Latin and
    // the decoder let the letter go ("www@xample.com", its dot then taken for an @). The lines
    // are drawn where a capture's first line stands.
    VeltoTest::ScratchDir dir("ocr_letter_forms");
    const auto decoding = everydayDecodingEngine((dir.path() / "model.bin").string(), [](PaddleOCRConfig&) {});
    ASSERT_NE(decoding, nullptr);
    const char* const www = "詳しくはwww.example.comを見てください";
    const char* const docs = "資料はdocs.example.netにあります";
    const char* const news = "詳細はnews.example.jpで";
    const FaceLine lines[] = {
        {kTakaoMincho, 22, www}, {kSans, 22, www},         {kSerif, 20, www},         {kSawarabi, 22, www},
        {kMigMix, 20, docs},     {kVlGothic, 22, docs},    {kTakaoMincho, 24, docs},  {kTakaoGothic, 22, news},
        {kTakaoMincho, 18, news}, {kTakaoMincho, 24, news},
    };
    for (const FaceLine& c : lines) {
        const std::vector<std::string> texts{c.text};
        EXPECT_EQ(readLines(*decoding, c.font, c.size, texts), texts) << c.font << " " << c.size;
    }
}

TEST_F(ShippedEngine, AColumnsCellsChangeNoStudiedFacesCorrectReading) {
    // Every studied face's columns, read with and without the cells' count and the upright
    // letters: where the plain pipeline reads a column right, the count and the letters keep it.
    VeltoTest::ScratchDir dir("ocr_cells_studied");
    const auto with = everydayDecodingEngine((dir.path() / "with.bin").string(), [](PaddleOCRConfig&) {});
    const auto without = everydayDecodingEngine((dir.path() / "without.bin").string(), [](PaddleOCRConfig& c) {
        c.pipeline.cellsHeld = false;
        c.pipeline.uprightLetters = false;
    });
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    const char* const texts[] = {"この店の本は安い。", "ここはどこですか。"};
    bool compared = false;
    for (const char* font : VeltoTest::kStudiedFaces) {
        VeltoTest::GlyphPainter painter(font);
        if (!painter.ok()) continue; // the setup installs the faces; a face left out is not studied here
        for (int size : {16, 22}) {
            for (bool dark : {false, true}) {
                for (const char* text : texts) {
                    cv::Mat capture(960, 300, CV_8UC3, cv::Scalar(255, 255, 255));
                    painter.drawShapedColumn(capture, text, 130, 20, size);
                    if (dark) capture = darkTheme(capture);
                    const OCREngineResult plain = without->recognize(capture);
                    if (plain.results.size() != 1 || plain.results[0].text != text) continue;
                    compared = true;
                    const OCREngineResult read = with->recognize(capture);
                    ASSERT_EQ(read.results.size(), 1u) << font << " " << size << " " << text;
                    EXPECT_EQ(read.results[0].text, text) << font << " " << size << (dark ? " dark" : " light");
                }
            }
        }
    }
    EXPECT_TRUE(compared);
}

// A column in a face at a size, light or dark, as vertical text sets it: with the face's own
// vertical glyphs (`shaped`), or with 、 and 。 moved to the top right of their cells.
struct FaceColumn {
    const std::string& font;
    int size;
    bool dark;
    bool shaped;
    const char* text;
};

void expectColumnsReadAsTheyStand(PaddleOCREngine& engine, std::initializer_list<FaceColumn> columns) {
    for (const FaceColumn& c : columns) {
        VeltoTest::GlyphPainter painter(c.font);
        ASSERT_TRUE(painter.ok()) << c.font; // the setup installs every face the tests draw in
        cv::Mat capture(960, 300, CV_8UC3, cv::Scalar(255, 255, 255));
        if (c.shaped) painter.drawShapedColumn(capture, c.text, 130, 20, c.size);
        else painter.drawVerticalColumn(capture, c.text, 130, 20, c.size);
        if (c.dark) capture = darkTheme(capture);
        const OCREngineResult result = engine.recognize(capture);
        const std::string where = c.font + " " + std::to_string(c.size) + (c.dark ? " dark" : " light");
        ASSERT_EQ(result.results.size(), 1u) << where << " " << c.text;
        EXPECT_TRUE(result.results[0].vertical) << where;
        EXPECT_EQ(result.results[0].text, c.text) << where;
    }
}

const std::string kSansThin = "/usr/share/fonts/opentype/noto/NotoSansCJK-Thin.ttc";
const std::string kSerifExtraLight = "/usr/share/fonts/opentype/noto/NotoSerifCJK-ExtraLight.ttc";
const std::string kHanazono = "/usr/share/fonts/truetype/hanazono/HanaMinA.ttf";
const std::string kKiloji = VeltoTest::kHandLetteredFont;

TEST_F(ShippedEngine, GoldenACommaAndAStopAreReadWhereTheyStand) {
    // The recogniser sees one small blob for 、, ・ and a small 。, and at small sizes gave the middle
    // dot for a column's comma (ええ・いい, a hand-lettered face) and for a line's last stop (行く・).
    // The comma and the stop stand low and to the left of their em in a line (a column's cells move
    // them there), the dot in its middle; a stop closes round a hole.
    const std::vector<std::string> lines{"東京・大阪・名古屋へ、毎日行く。"};
    EXPECT_EQ(readLines(*engine, kHanazono, 12, lines, 200), lines);
    expectColumnsReadAsTheyStand(*engine, {
        {kKiloji, 12, true, true, "ええ、いいですよ。"},
    });
}

TEST_F(ShippedEngine, GoldenALongVowelMarkInAThinFacesColumn) {
    // A thin face sets ー in a column as a hairline, broken at small sizes where the cells leave it
    // standing: the recogniser read it as a full-width ｌ or Ｉ (コｌヒｌ, ボＩルペン). Between kana
    // one thin straight stroke through most of the cell, in the line's faint ink, is the long-vowel
    // mark.
    expectColumnsReadAsTheyStand(*engine, {
        {kSansThin, 14, false, true, "コーヒーとケーキを買った。"},
        {kSansThin, 14, false, true, "ルールとマナーを守る。"},
        {kSerifExtraLight, 14, true, true, "スーパーで買い物をした。"},
        {kSerifExtraLight, 16, true, true, "ボールペンとノート"},
        {kHanazono, 12, false, true, "セーターを着て出かけた。"},
    });
}

// A column as a face without vertical forms sets it, black on white from (130, 20): each character
// upright as a line has it, 、 and 。 in the lower left of their em, and ー turned a quarter about
// its em's centre to stand along the column.
cv::Mat columnWithTurnedBars(const std::string& font, int size, const std::string& text) {
    VeltoTest::GlyphPainter painter(font);
    EXPECT_TRUE(painter.ok()) << font; // the setup installs every face the tests draw in
    cv::Mat capture(960, 300, CV_8UC3, cv::Scalar(255, 255, 255));
    const std::string bar = "ー";
    int top = 20;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string character = text.substr(i, length);
        if (character == bar) {
            cv::Mat em(size, size, CV_8UC3, cv::Scalar(255, 255, 255)), turned;
            painter.drawColumn(em, bar, 0, 0, size);
            cv::rotate(em, turned, cv::ROTATE_90_CLOCKWISE);
            cv::Mat place = capture(cv::Rect(130, top, size, size));
            cv::min(place, turned, place);
        } else {
            painter.drawColumn(capture, character, 130, top, size);
        }
        top += size;
        i += length;
    }
    return capture;
}

TEST_F(ShippedEngine, GoldenAThinFacesTurnedLongVowelMarkLiesDown) {
    // A mincho's ー at 18 px is a hairline a pixel wide between thicker ends; turned upright in a
    // column, the stroke shares its pixels between two pixel columns and only its ends, or one, stay
    // over the ink floor. Left standing it read as a middle dot, a comma, a bracket or a Latin
    // stroke (デ・タ, ホ「ム, コｌヒｌ, ノＩト). The cell's faint ink shows the one stroke, which lies down.
    // A serif's bar, its ends swelling, stays standing and read as ！ beside the column's own ！
    // (ニュ！ス): after katakana, one stroke without a break is the bar.
    const std::string mincho = "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf";
    const std::string serif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    struct Case {
        const std::string& font;
        int size;
        const char* text;
    };
    const Case cases[] = {
        {mincho, 18, "コーヒーとケーキを買った。"},
        {mincho, 18, "ボールペンとノート"},
        {mincho, 18, "メニューを見せてください。"},
        {serif, 22, "ニュースを見た！すごい！"},
    };
    for (const Case& c : cases) {
        const char* text = c.text;
        for (bool dark : {false, true}) {
            cv::Mat capture = columnWithTurnedBars(c.font, c.size, text);
            if (dark) capture = darkTheme(capture);
            const OCREngineResult result = engine->recognize(capture);
            ASSERT_EQ(result.results.size(), 1u) << text << (dark ? " dark" : " light");
            EXPECT_TRUE(result.results[0].vertical);
            EXPECT_EQ(result.results[0].text, text) << c.font << " " << c.size << (dark ? " dark" : " light");
        }
    }
}

TEST_F(ShippedEngine, AFaintBarInAColumnIsNoOtherStroke) {
    // The faint ink of a cell is taken for a bar only where the ink over the floor is a hairline's
    // ends, and a ！ for a bar only where its ink is one stroke: a middle dot between katakana words,
    // an exclamation mark after a word (katakana or ー among them), a vertical form's 、 and 。 keep
    // their readings, in thin faces at small sizes.
    const std::string mincho = "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf";
    const std::string sansLight = "/usr/share/fonts/opentype/noto/NotoSansCJK-Light.ttc";
    const std::string serif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    struct Case {
        const std::string& font;
        int size;
        const char* text;
    };
    const Case turned[] = {
        {mincho, 18, "トム・ハンクスがゲームに勝った！"},
        {mincho, 16, "カレー・ライス、サラダ。"},
        {mincho, 14, "すごい！パーティーだ！"},
        {sansLight, 16, "ルール・マナーを守る！"},
        {serif, 22, "すごいゲーム！パーティー！"},
        {mincho, 16, "ナイス！ゲーム！"},
    };
    for (const Case& c : turned) {
        for (bool dark : {false, true}) {
            cv::Mat capture = columnWithTurnedBars(c.font, c.size, c.text);
            if (dark) capture = darkTheme(capture);
            const OCREngineResult result = engine->recognize(capture);
            const std::string where = c.font + " " + std::to_string(c.size) + (dark ? " dark" : " light");
            ASSERT_EQ(result.results.size(), 1u) << where << " " << c.text;
            EXPECT_EQ(result.results[0].text, c.text) << where;
        }
    }
    expectColumnsReadAsTheyStand(*engine, {
        {mincho, 18, false, true, "トム・ハンクス、ゲーム。"},
        {mincho, 18, true, true, "トム・ハンクス、ゲーム。"},
        {kHanazono, 16, true, true, "はい、そうです。"},
        {kHanazono, 16, true, true, "新しいスマートフォンは便利です！"},
        {kSerifExtraLight, 22, true, true, "ジャム・パン、ケーキ。"},
    });
}

TEST_F(ShippedEngine, ReadsLatinSetSidewaysInAColumn) {
    // Vertical text sets Latin letters and digits sideways, each run as long as its letters, off
    // the em grid of the characters around it: the run is read turned back, in its place. Runs
    // too short or of letters too tall to tell from kana by their shape (capitals, two letters)
    // are settled by reading them turned back and upright. A number of one or two
    // digits may stand upright side by side in one em (12月25日); a full-width number stands
    // upright a digit to an em. A column without Latin reads as before, kana of a letter's size
    // (い, り, つ, the strokes of こ and ニ, small kana, ー) included.
    struct Case {
        FaceAndSize face;
        const char* text;
        std::size_t uprightDigits = 0;
    };
    const char* const number = "今年は2024年です。";
    const char* const room = "部屋の番号は302です。";
    const char* const capitals = "彼はNHKのアナウンサーです。";
    const char* const twoLetters = "このPCはとても速い。";
    const char* const date = "会議は12月25日に開かれる。";
    const char* const fullWidth = "今年は２０２４年です。";
    const char* const usb = "このUSBは便利です。";
    const char* const marks = "「コーヒーを飲もう」と、彼は言った。";
    const char* const smallKana = "ちょっとメールを見てください。";
    const char* const kana = "りんごはおいしいと言った。";
    const char* const shortKana = "いつもつくえの上にある。";
    const std::string sansBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
    const Case cases[] = {
        {{kSans, 32}, "新しいiPhoneを買いました。"},
        {{kSans, 22}, number},
        {{kSerif, 16}, number},
        {{kTakaoMincho, 24}, number},
        {{kSans, 16}, room},
        {{kSerif, 22}, room},
        {{kTakaoMincho, 22}, room},
        {{kSans, 22}, capitals},
        {{kSans, 28}, capitals},
        {{kSans, 22}, usb},
        {{kSerif, 22}, usb},
        {{kSans, 22}, twoLetters},
        {{kSans, 22}, date, 2},
        {{kTakaoMincho, 22}, date, 2},
        {{kVlGothic, 22}, date, 2},
        {{kSans, 22}, fullWidth},
        {{kTakaoMincho, 22}, fullWidth},
        {{kSans, 22}, "縦書きの文章を読みます"},
        {{kSerif, 16}, "ここは安全です"},
        {{sansBold, 22}, "ニュースによると、ここは安全です。"},
        {{kSans, 22}, marks},
        {{kTakaoMincho, 22}, marks},
        {{kSans, 28}, smallKana},
        {{kTakaoMincho, 22}, smallKana},
        {{kSans, 22}, kana},
        {{kVlGothic, 22}, kana},
        {{kSans, 22}, shortKana},
        {{kTakaoMincho, 22}, shortKana},
    };
    for (const Case& c : cases) {
        VeltoTest::GlyphPainter painter(c.face.font);
        ASSERT_TRUE(painter.ok()) << c.face.font;
        cv::Mat capture(960, 300, CV_8UC3, cv::Scalar(255, 255, 255));
        painter.drawColumnWithSidewaysLatin(capture, c.text, 130, 20, c.face.size, c.uprightDigits);
        const OCREngineResult result = engine->recognize(capture);
        ASSERT_EQ(result.results.size(), 1u) << c.face.font << " " << c.face.size << " " << c.text;
        EXPECT_TRUE(result.results[0].vertical);
        EXPECT_EQ(result.results[0].text, c.text) << c.face.font << " " << c.face.size;
    }
}

TEST_F(ShippedEngine, GoldenALineWithAnAddressAVersionAndATime) {
    // Latin inside a Japanese line: the address keeps its @ and dots (read as o, 0, : or , by
    // the recogniser alone), the version its dots (read as commas and full-width stops), the time
    // its colon, and no letter gains an accent.
    const std::string sansBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
    const char* const line = "12:30に1.92.2を公開、質問はinfo@example.comへ";
    expectEachReadAsItStands(*engine, {{sansBold, 28, line}, {kSawarabi, 28, line}, {kMigMix, 24, line}});
}

TEST_F(ShippedEngine, GoldenAnAddressAfterALabelAndAFullWidthColon) {
    // A label, a full-width colon and an address, as pages write them. The colon's em holds a
    // blank on each side, read as spaces ("お知らせ ： https"); the kana before it was read as
    // the t it is drawn like ("お知らt"); the l after "//" went into the slashes
    // ("https://ists"), or a slash was read three times ("https:///"); a wide face's gaps were
    // read as spaces in the host ("lists. example. Org"), and the line's last slash, cut
    // short, as "!".
    const char* const inquiries = "問い合わせ：https://lists.example.org/";
    const char* const notices = "お知らせ：https://lists.example.org/";
    expectEachReadAsItStands(*engine, {
        {kSans, 24, inquiries},       {kSerif, 22, notices},        {kVlGothic, 20, notices},
        {kSans, 22, inquiries},       {kMigMix, 18, notices},       {kVlGothic, 18, inquiries},
        {kTakaoGothic, 22, inquiries}, {kSawarabi, 20, notices},    {kTakaoMincho, 18, inquiries},
    });
}

TEST_F(ShippedEngine, GoldenAnAtAQAndAVersionsMarksInsideAJapaneseLine) {
    // The recogniser's list has no half-width @, and it read an address's @ as the o, c or a it
    // is drawn like ("supportoexample.net"); it read q as g ("faqへ" as "fagへ"), and lost a
    // version's v and dots ("最新の3,2-1"). The second recogniser, whose list holds them, reads
    // those places again where the Latin around them has an address's, a word's or a version's form.
    const char* const address = "お問い合わせはsupport@example.netまで";
    const char* const questions = "よくある質問はhelp.example.com/faqへ";
    const char* const latest = "最新のv3.2.1を入手しました。";
    const char* const release = "新版v4.1.3を配布中";
    expectEachReadAsItStands(*engine, {
        {kSans, 18, address},        {kSerif, 22, address},       {kTakaoGothic, 22, address},
        {kTakaoMincho, 22, address}, {kMigMix, 24, address},      {kSans, 22, questions},
        {kSerif, 18, questions},     {kVlGothic, 20, questions},  {kSawarabi, 22, questions},
        {kMigMix, 22, questions},    {kSans, 20, latest},         {kSerif, 22, latest},
        {kTakaoGothic, 18, latest},  {kTakaoMincho, 20, latest},  {kSawarabi, 24, latest},
        {kVlGothic, 22, release},    {kMigMix, 22, release},      {kTakaoMincho, 18, release},
    });
}

TEST_F(ShippedEngine, GoldenTheMarksOfAPathAnAddressAndATimeAsThePictureShowsThem) {
    // Small text beside Japanese: the recogniser dropped an address's dot ("examplejp"), read a
    // time's colon as a dash ("8-30") and a path's slashes as the l, j and f they are drawn like
    // ("/usrflocal", "localjsharedocs"); the ink shows a blob on the baseline, two stacked, a
    // stroke leaning right. In a path, "10cal" and "old.10g" are words of letters.
    const char* const path = "保存先は/usr/local/share/docs/です";
    const char* const address = "担当はsales@store.example.jpです";
    const char* const time = "受付は8:30から";
    const char* const logs = "記録はdata/logs/old.logに残ります";
    expectEachReadAsItStands(*engine, {
        {kSans, 16, path},        {kSans, 18, path},        {kSerif, 18, path},      {kTakaoMincho, 16, path},
        {kSawarabi, 16, address}, {kSans, 16, time},        {kSerif, 16, time},      {kSawarabi, 20, time},
        {kTakaoMincho, 20, logs}, {kTakaoGothic, 16, logs}, {kSerif, 20, logs},
    });
}

TEST_F(ShippedEngine, GoldenALetterOrDigitDrawnTwiceIsReadTwice) {
    // The recogniser's steps ran from one of two alike characters to the other with no blank
    // between, and the reading held it once: a time's "14:0", "18:0", "10:0". The ink shows two
    // alike blobs apart under that one character. The address's w's and the words' doubled
    // letters are read as they stand.
    const std::string sansLight = "/usr/share/fonts/opentype/noto/NotoSansCJK-Light.ttc";
    const char* const meeting = "会議は14:00から、資料はwww.example.comへ";
    const char* const desk = "受付は10:00から、詳細はapple.example.jpまで";
    const char* const start = "開始は18:00です。連絡はmail@all.example.jpへ";
    expectEachReadAsItStands(*engine, {
        {kSerif, 16, meeting}, {sansLight, 16, start}, {sansLight, 22, desk}, {sansLight, 22, start},
    });
}

TEST_F(ShippedEngine, SeveralLineWorkersKeepTheReadingOrder) {
    // The same capture read with one worker and with four gives the same lines in the same order.
    VeltoTest::GlyphPainter painter;
    cv::Mat capture(540, 960, CV_8UC3, cv::Scalar(255, 255, 255));
    const char* texts[] = {"短い", "もう少し長い行です", "一番長い行はこれで終わりです。", "中くらいの行"};
    int y = 30;
    for (const char* text : texts) {
        painter.drawLine(capture, text, 57, y, 30);
        y += 90;
    }
    Velto::OCR::PaddleOCRConfig config = VeltoTest::shippedConfig();
    config.pipeline.lineWorkers = 4;
    PaddleOCREngine several(config);
    ASSERT_TRUE(several.init());
    EXPECT_EQ(several.lineWorkers(), 4);
    const OCREngineResult one = engine->recognize(capture);
    const OCREngineResult four = several.recognize(capture);
    ASSERT_EQ(four.results.size(), std::size(texts));
    ASSERT_EQ(one.results.size(), four.results.size());
    for (std::size_t i = 0; i < four.results.size(); ++i) {
        EXPECT_EQ(four.results[i].text, texts[i]);
        EXPECT_EQ(four.results[i].text, one.results[i].text);
        EXPECT_EQ(four.results[i].box, one.results[i].box);
    }
}

TEST_F(ShippedEngine, BlankCaptureHasNoLines) {
    const cv::Mat blank(200, 300, CV_8UC3, cv::Scalar(255, 255, 255));
    const OCREngineResult result = engine->recognize(blank);
    EXPECT_TRUE(result.results.empty());
    EXPECT_FALSE(result.failed);
}


} // namespace
