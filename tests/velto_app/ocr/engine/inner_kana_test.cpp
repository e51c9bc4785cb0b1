#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <utility>

#include "glyph_painter_helpers.h"
#include "studied_lines.h"
#include "velto_app/ocr/rules/kana_size/inner_kana.h"
#include "velto_app/ocr/rules/kana_size/kana_band.h"
#include "velto_app/ocr/rules/kana_size/line_end_kana.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using namespace Velto::OCR;
using LineEndKana::Size;

// Faces of the tuning set: a sans, a serif, two gothics, a mincho and a hand-lettered face (where
// it is installed).
const char* const kInnerKanaFaces[] = {
    VeltoTest::kJapaneseFont,
    "/usr/share/fonts/truetype/kiloji/kiloji.ttf",
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
    "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf",
    "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf",
    "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",
};

TEST(InnerKana, NeverTakesAKanaInsideALineForItsTwin) {
    // Inside a line the kana is measured in its cell. Where the picture is clear it tells the
    // twins apart; where it is not (a serif's full-size つ stands as low as a gothic's small っ) it
    // says so rather than guess.
    struct Case {
        const char* text;
        std::size_t at;
        Size drawn;
    };
    const Case cases[] = {
        {"道がすっかり白く", 3, Size::Small}, {"今日もいつもの道", 4, Size::Full},
        {"行ってください", 1, Size::Small},   {"ひとつずつ選ぶ", 2, Size::Full},
        {"ちょうど今日", 1, Size::Small},     {"今日よりも前", 2, Size::Full},
        {"ジャズを聴く", 1, Size::Small},     {"タイヤを替える", 2, Size::Full},
        {"メニューを見る", 2, Size::Small},   {"ユーザーの声", 0, Size::Full},
        {"ファイルを保存", 1, Size::Small},   {"新しいアイデア", 3, Size::Full},
        {"キッチンの電気", 1, Size::Small},   {"ツアーに参加", 0, Size::Full},
        {"新しいスマホ", 2, Size::Full}, // い is paired with ぃ too
    };
    for (const char* font : kInnerKanaFaces) {
        if (!std::filesystem::exists(font)) continue;
        VeltoTest::GlyphPainter painter(font);
        ASSERT_TRUE(painter.ok()) << font;
        for (int size : {16, 22, 32}) {
            for (bool dark : {false, true}) {
                for (const Case& c : cases) {
                    const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, c.text, size, dark);
                    const Ink::Map ink = Ink::mapOf(line.picture);
                    const char32_t read = UnicodeConvert::detail::utf8ToUtf32(c.text)[c.at];
                    const auto [begin, end] = line.cells[c.at];
                    const Size seen = LineEndKana::sizeWithin(ink, begin, end, read);
                    EXPECT_NE(seen, c.drawn == Size::Small ? Size::Full : Size::Small)
                        << font << " " << size << (dark ? " dark " : " light ") << c.text;
                }
            }
        }
    }
}

TEST(InnerKana, AgainstTheLinesOwnKanaTheTwinsStandApartInEveryFace) {
    // Against the line's whole height a serif's full-size つ stands as low as a gothic's small っ;
    // against the line's other kana each twin keeps to its side in every face, and the small kana
    // of a face whose kana fill the em (M+: MigMix, VL Gothic) are told.
    const char* const faces[] = {
        VeltoTest::kJapaneseFont,
        "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc",
        "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf",
        "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",
        "/usr/share/fonts/truetype/migmix/migmix-1p-regular.ttf",
        "/usr/share/fonts/truetype/kiloji/kiloji.ttf",
    };
    const char* const lines[] = {
        "昨日はずっと家にいて、きっと疲れていた。", "いつもよるにやまをゆっくり歩く。",
        "一緒にりょこうに行きましょう、と言った。", "キャンプでジュースとコーヒーを飲んだ。",
        "ユーザーのアイデアでツアーを作る。",       "ウェブのエラーをヨットでフォローした。",
    };
    for (const char* font : faces) {
        if (!std::filesystem::exists(font)) continue;
        VeltoTest::GlyphPainter painter(font);
        ASSERT_TRUE(painter.ok()) << font;
        for (int size : {18, 22, 32}) { // lines of 16 px text may be under KanaBand::kLeastLineRows
            for (const char* text : lines) {
                const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, text, size);
                const Ink::Map ink = Ink::mapOf(line.picture);
                const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
                for (std::size_t i = 0; i < codes.size(); ++i) {
                    if (LineEndKana::twinOf(codes[i]) == 0) continue;
                    const auto band = KanaBand::bandOf(codes, ink, line.cells, i);
                    ASSERT_TRUE(band.has_value()) << font << " " << size << " " << text;
                    const auto lowness = KanaBand::lownessIn(ink, line.cells[i].first, line.cells[i].second, *band);
                    ASSERT_TRUE(lowness.has_value()) << font << " " << size << " " << text << " " << i;
                    const Size seen = KanaBand::sizeOf(*lowness, codes[i]);
                    EXPECT_NE(seen, LineEndKana::isSmall(codes[i]) ? Size::Full : Size::Small)
                        << font << " " << size << " " << text << " " << i << " lowness " << *lowness;
                }
            }
        }
    }
    struct Told {
        const char* font;
        int size;
        const char* text;
        std::size_t at;
    };
    const Told told[] = {
        {"/usr/share/fonts/truetype/migmix/migmix-1p-regular.ttf", 22, lines[0], 4},
        {"/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf", 32, lines[0], 12},
        {"/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf", 32, lines[2], 4},
        {"/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf", 22, lines[3], 1},
    };
    for (const Told& t : told) {
        if (!std::filesystem::exists(t.font)) continue;
        VeltoTest::GlyphPainter painter(t.font);
        const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, t.text, t.size);
        const Ink::Map ink = Ink::mapOf(line.picture);
        const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(t.text);
        const auto band = KanaBand::bandOf(codes, ink, line.cells, t.at);
        ASSERT_TRUE(band.has_value()) << t.font << " " << t.text;
        const auto lowness = KanaBand::lownessIn(ink, line.cells[t.at].first, line.cells[t.at].second, *band);
        ASSERT_TRUE(lowness.has_value()) << t.font << " " << t.text;
        EXPECT_EQ(KanaBand::sizeOf(*lowness, codes[t.at]), Size::Small) << t.font << " " << t.size << " " << t.text;
    }
}

// The choices of a line read as `text`: sure of every character but the one at `at`, which the
// recogniser weighed as given.
LineChoices innerChoicesOf(const std::string& text, std::size_t at, std::vector<CharChoice> weighed) {
    const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
    LineChoices out;
    for (const char32_t c : codes) out.push_back({{c, 1.0f}});
    out[at] = std::move(weighed);
    return out;
}

std::string innerSettledLine(const std::string& read, const LineChoices& choices, const VeltoTest::CelledLine& line) {
    return UnicodeConvert::detail::utf32ToUtf8(InnerKana::settled(UnicodeConvert::detail::utf8ToUtf32(read), choices,
                                                                  line.picture, Ink::mapOf(line.picture), line.cells));
}

TEST(InnerKana, KeepsTheTwinThePictureShowsWhereTheRecogniserWeighedIt) {
    // すっかり read すつかり, the small っ weighed a little: the picture, clearly small, takes it;
    // weighed not at all, the line's em still finds it small. Drawn full-size the same reading
    // stays; so does a kana whose twin was not weighed at all and that the em does not measure
    // (ぁ read あ), and the line's two ends (LineEndKana's).
    VeltoTest::GlyphPainter painter;
    ASSERT_TRUE(painter.ok());
    struct Case {
        const char* drawn;
        const char* read;
        std::size_t at;
        std::vector<CharChoice> weighed;
        const char* expected;
        int smallest = 16; // the picture is clear from this size up
    };
    const Case cases[] = {
        {"道がすっかり白く", "道がすつかり白く", 3, {{U'つ', 0.97f}, {U'っ', 0.03f}}, "道がすっかり白く"},
        {"道がすっかり白く", "道がすつかり白く", 3, {{U'つ', 1.0f}}, "道がすっかり白く"},
        {"またぁした会う", "またあした会う", 2, {{U'あ', 1.0f}}, "またあした会う"},
        {"今日もいつもの道", "今日もいつもの道", 4, {{U'つ', 0.9f}, {U'っ', 0.1f}}, "今日もいつもの道"},
        {"メニューを見る", "メニユーを見る", 2, {{U'ユ', 0.9f}, {U'ュ', 0.1f}}, "メニューを見る"},
        {"タイヤを替える", "タイャを替える", 2, {{U'ャ', 0.6f}, {U'ヤ', 0.4f}}, "タイヤを替える", 22},
        {"またあした会う", "またぁした会う", 2, {{U'ぁ', 0.6f}, {U'あ', 0.4f}}, "またあした会う"},
        {"駅へ行っ", "駅へ行つ", 3, {{U'つ', 0.9f}, {U'っ', 0.1f}}, "駅へ行つ"},
    };
    for (const Case& c : cases) {
        for (int size : {16, 22, 32}) {
            if (size < c.smallest) continue;
            const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, c.drawn, size);
            EXPECT_EQ(innerSettledLine(c.read, innerChoicesOf(c.read, c.at, c.weighed), line), c.expected)
                << size << " " << c.drawn;
        }
    }
    // Choices or cells of another count than the text's change nothing.
    const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, "道がすっかり白く", 22);
    EXPECT_EQ(innerSettledLine("道がすつかり白く", {}, line), "道がすつかり白く");
    VeltoTest::CelledLine fewer = line;
    fewer.cells.pop_back();
    const LineChoices weighed = innerChoicesOf("道がすつかり白く", 3, {{U'つ', 0.9f}, {U'っ', 0.1f}});
    EXPECT_EQ(innerSettledLine("道がすつかり白く", weighed, fewer), "道がすつかり白く");
}

// The choices of a line read as `text` where the recogniser weighed both twins of every kana that
// has one, the one read more.
LineChoices bothTwinsWeighed(const std::u32string& codes) {
    LineChoices out;
    for (const char32_t c : codes) {
        const char32_t twin = LineEndKana::twinOf(c);
        out.push_back(twin != 0 ? std::vector<CharChoice>{{c, 0.6f}, {twin, 0.4f}} : std::vector<CharChoice>{{c, 1.0f}});
    }
    return out;
}

TEST(InnerKana, NoFullSizeKanaIsTakenForSmallInAnyStudiedFace) {
    // つ in つくる, よ in よく, a line's first kana, the kana after a small one and before a kanji,
    // and よ and ゆ after a kana of the i row (きよう, りゆう), and the same in katakana loanwords
    // (ツアー, ヨット, キヨスク, リユース, スーツケース) stay full-size however much the
    // recogniser weighed their small twins, in every studied face, with the face's own small kana
    // beside them and with small kana drawn larger than the face draws them (as rounded gothics
    // draw them), which are still told small.
    const char* const lines[] = {
        "毎日よく歌をつくる。",           "つくえの上によく置いた。", "よるはひとつずつ読む。",
        "ちょっとつよく押してつかんだ。", "きっとよくなるよ。",       "やっぱりゆっくりつくろう。",
        "しょっちゅうつかれている。",     "みっつ目とよっつ目の角。", "きようにりゆうを書いた。",
        "ちゃやの前でじゆうに遊ぶ。",       "海外ツアーに参加する。",   "白いヨットで海に出る。",
        "ユーザーの声を聞く。",           "駅のキヨスクで買う。",     "服のリユースを知る。",
        "重いスーツケースを持つ。",       "大きなベッドとツアーの話。", "私のキャンプとヤマの旅。",
        "古いコンピュータとユニットの本。",
    };
    // Set proportionally (palt), each kana in a cell as narrow as its ink, the face's own kana.
    const std::pair<double, bool> drawings[] = {{0.0, false}, {0.82, false}, {0.86, false}, {0.0, true}};
    for (const auto& drawing : drawings) {
        const double scale = drawing.first;
        const bool proportional = drawing.second;
        VeltoTest::forEachStudiedLine(
            lines,
            [&](const char* text, const VeltoTest::CelledLine& line, const std::string& where) {
                const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
                const LineChoices weighed = bothTwinsWeighed(codes);
                const Ink::Map ink = Ink::mapOf(line.picture);
                const std::u32string inner = InnerKana::settled(codes, weighed, line.picture, ink, line.cells);
                const std::u32string ends = UnicodeConvert::detail::utf8ToUtf32(
                    LineEndKana::settled(text, weighed, line.picture, {}, line.cells));
                for (std::size_t i = 0; i < codes.size(); ++i) {
                    if (LineEndKana::twinOf(codes[i]) == 0 || LineEndKana::isSmall(codes[i])) continue;
                    EXPECT_EQ(inner[i], codes[i]) << where << " " << text << " " << i << " scale " << scale
                                                  << (proportional ? " proportional" : "");
                    EXPECT_EQ(ends[i], codes[i]) << where << " " << text << " " << i << " scale " << scale
                                                 << (proportional ? " proportional" : "");
                }
            },
            scale, proportional);
    }
}

// Each of `faces` found here, its small kana drawn at each scale (0: as the face draws them),
// at each of `sizes` from that scale's smallest up.
template <std::size_t N, typename Fn>
void forEachDrawing(const char* const (&faces)[N], std::initializer_list<std::pair<double, int>> scales,
                    std::initializer_list<int> sizes, Fn&& fn) {
    for (const char* font : faces) {
        if (!std::filesystem::exists(font)) continue;
        VeltoTest::GlyphPainter painter(font);
        ASSERT_TRUE(painter.ok()) << font;
        for (const auto& [scale, smallest] : scales) {
            painter.drawSmallKanaAs(scale);
            for (int size : sizes)
                if (size >= smallest) fn(painter, font, scale, size);
        }
    }
}

TEST(InnerKana, AKanaClearlyShorterThanAnotherOfItsPairIsSmall) {
    // Drawn nearly as large as their twins, small kana reach past any limit on the line's band
    // that keeps clear of every face's full-size kana; beside the line's own full-size つ, よ, や or
    // ゆ they stand clearly shorter. Read full-size and not weighed small at all, they are made
    // small; the full-size ones, and the same kana twice, stay. The face's own small kana and ones
    // drawn at 0.78 of their twins are told from 18 px text up, at 0.82 from 22 px.
    struct Case {
        const char* drawn;
        const char* read;
    };
    const Case cases[] = {
        {"いつもの道がすっかり白くなった。", "いつもの道がすつかり白くなつた。"},
        {"つくえでちょっとよく寝た。", "つくえでちよっとよく寝た。"},
        {"やまでちゃんとゆっくり休む。", "やまでちやんとゆっくり休む。"},
        {"ゆめでしゅくだいをした。", "ゆめでしゆくだいをした。"},
        {"ずっと家でじっと待った。", "ずっと家でじっと待った。"},
    };
    const char* const faces[] = {
        VeltoTest::kJapaneseFont,
        "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
        "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf",
        "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",
        "/usr/share/fonts/truetype/migmix/migmix-1p-regular.ttf",
    };
    forEachDrawing(faces, {{0.0, 18}, {0.78, 18}, {0.82, 22}}, {18, 22, 32},
                   [&](VeltoTest::GlyphPainter& painter, const char* font, double scale, int size) {
                       for (const Case& c : cases) {
                           const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, c.drawn, size);
                           const std::u32string read = UnicodeConvert::detail::utf8ToUtf32(c.read);
                           LineChoices sure;
                           for (const char32_t code : read) sure.push_back({{code, 1.0f}});
                           EXPECT_EQ(innerSettledLine(c.read, sure, line), c.drawn)
                               << font << " " << size << " scale " << scale;
                       }
                   });
}

TEST(InnerKana, TheLinesEmFindsSmallKanaDrawnLargeWithNoTwinBeside) {
    // Most lines hold っ and no つ, ょ and no よ. Drawn as rounded gothics draw them (the full-size
    // twin shrunk to 0.82-0.86 on the baseline) and read full-size surely, the small twin not
    // weighed at all, they stand narrower, shorter and lower than a full-size kana against the
    // line's pitch and the band of its kanji and kana, and are made small: the faces' own small
    // kana from 22 px text up, those drawn at 0.82 at 32 px.
    const char* const lines[] = {
        "駅まで走ったのに電車は行ってしまった。",
        "今日は一緒にりょこうに行く。",
        "写真をちゃんと撮って送った。",
        "しゅくだいを今日中に出す。",
    };
    const char* const faces[] = {
        VeltoTest::kJapaneseFont,
        "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
        "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf",
        "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf",
        "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",
        "/usr/share/fonts/truetype/migmix/migmix-1p-regular.ttf",
    };
    forEachDrawing(faces, {{0.0, 22}, {0.82, 32}}, {22, 32},
                   [&](VeltoTest::GlyphPainter& painter, const char* font, double scale, int size) {
                       for (bool dark : {false, true}) {
                           for (const char* drawn : lines) {
                               const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, drawn, size, dark);
                               std::u32string read = UnicodeConvert::detail::utf8ToUtf32(drawn);
                               for (char32_t& c : read) c = LineEndKana::isSmall(c) ? LineEndKana::twinOf(c) : c;
                               LineChoices sure;
                               for (const char32_t code : read) sure.push_back({{code, 1.0f}});
                               EXPECT_EQ(innerSettledLine(UnicodeConvert::detail::utf32ToUtf8(read), sure, line), drawn)
                                   << font << " " << size << (dark ? " dark" : " light") << " scale " << scale;
                           }
                       }
                   });
}

TEST(InnerKana, TheLinesEmFindsSmallKanaInKatakanaAndInSmallText) {
    // Katakana loanwords hold ッ, ャ and ュ with no full-size twin beside them, and in text of
    // 14-16 px a kana is a few rows high. Read full-size surely, the small kana drawn as the faces
    // draw them and as rounded gothics do (the twin shrunk to 0.82) are made small by the line's em.
    struct Case {
        const char* font;
        int size;
        double scale;
        const char* drawn;
    };
    const char* const sans = VeltoTest::kJapaneseFont;
    const char* const gothic = "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf";
    const char* const mincho = "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf";
    const char* const vl = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
    const Case cases[] = {
        {sans, 32, 0.82, "夏にキャンプへ行く。"},        {gothic, 22, 0.0, "古いコンピュータを使う。"},
        {gothic, 22, 0.82, "新しいベッドを買った。"},    {gothic, 32, 0.0, "夏にキャンプへ行く。"},
        {sans, 14, 0.0, "しゅくだいを今日中に出す。"},   {gothic, 15, 0.82, "しゅくだいを今日中に出す。"},
        {mincho, 15, 0.82, "駅まで走って電車に乗った。"}, {vl, 14, 0.82, "今日は一緒にりょこうに行く。"},
        {vl, 16, 0.0, "駅まで走って電車に乗った。"},   {sans, 16, 0.82, "夏にキャンプへ行く。"},
    };
    for (const Case& c : cases) {
        if (!std::filesystem::exists(c.font)) continue;
        VeltoTest::GlyphPainter painter(c.font);
        ASSERT_TRUE(painter.ok()) << c.font;
        painter.drawSmallKanaAs(c.scale);
        for (bool dark : {false, true}) {
            const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, c.drawn, c.size, dark);
            std::u32string read = UnicodeConvert::detail::utf8ToUtf32(c.drawn);
            for (char32_t& code : read) code = LineEndKana::isSmall(code) ? LineEndKana::twinOf(code) : code;
            LineChoices sure;
            for (const char32_t code : read) sure.push_back({{code, 1.0f}});
            EXPECT_EQ(innerSettledLine(UnicodeConvert::detail::utf32ToUtf8(read), sure, line), c.drawn)
                << c.font << " " << c.size << (dark ? " dark" : " light") << " scale " << c.scale;
        }
    }
}

TEST(InnerKana, ANeighboursStrokeAtTheCellsEdgeLeavesTheKanaMeasurable) {
    // A cell cut loose takes in the first stroke of the next character (に's, 懐's 忄): the kana is
    // measured as it is without it, and never as the neighbour's stroke.
    const char* const lines[] = {"いっしょにいる", "めっちゃ懐かしい", "しゃしんを撮る"};
    VeltoTest::forEachStudiedLine(lines, [](const char* text, VeltoTest::CelledLine line, const std::string& where) {
        const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
        const std::size_t at = codes.find_first_of(U"ょゃ");
        ASSERT_LT(at + 1, line.cells.size());
        const Ink::Map ink = Ink::mapOf(line.picture);
        const auto tight = KanaBand::kanaInkIn(line.picture, ink, line.cells[at]);
        VeltoTest::runCellOn(line, at, 0.25);
        const auto loose = KanaBand::kanaInkIn(line.picture, ink, line.cells[at]);
        if (!tight) return; // a kana too broken up to measure in its own cell
        ASSERT_TRUE(loose.has_value()) << where << " " << text;
        EXPECT_EQ(loose->top, tight->top) << where << " " << text;
        EXPECT_EQ(loose->bottom, tight->bottom) << where << " " << text;
    });
}

} // namespace
