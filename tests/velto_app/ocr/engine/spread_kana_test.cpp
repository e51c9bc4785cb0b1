#include <gtest/gtest.h>

#include <string>

#include "glyph_painter_helpers.h"
#include "studied_lines.h"
#include "velto_app/ocr/rules/kana_size/line_end_kana.h"
#include "velto_app/ocr/rules/kana_size/spread_kana.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using namespace Velto::OCR;

// Lines holding full-size kana where their small twins are common: いつも, きよう, ツアー after
// a kanji, フアン, a line's last つ.
const char* const kFullSizeLines[] = {
    "今日もいつもの道を歩く。", "今日はきようも来ない。", "海外ツアーに参加する。",
    "熱心なフアンが集まる。",   "ひとつずつ選んで持つ。", "一つの道をつくる。",
};

// `text` with every full-size kana that has a small twin made small.
std::u32string allSmall(const std::u32string& text) {
    std::u32string out = text;
    for (char32_t& c : out) {
        if (!LineEndKana::isSmall(c) && LineEndKana::twinOf(c) != 0) c = LineEndKana::twinOf(c);
    }
    return out;
}

// A reading of `text`, the recogniser sure of each character.
RecText readingOf(const std::u32string& text) {
    RecText out{UnicodeConvert::detail::utf32ToUtf8(text), 1.0f, {}, 0.0f};
    for (const char32_t c : text) out.choices.push_back({{c, 1.0f}});
    return out;
}

TEST(SpreadKana, AFullSizeKanaSetFullWidthStaysWhateverASecondReadingSays) {
    // Set full-width, a full-size kana stands in a cell as wide as a kanji's, or shows itself
    // full-size against the line's em: whatever a second reading would say, it stays, in every
    // studied face.
    VeltoTest::forEachStudiedLine(kFullSizeLines, [&](const char* text, const VeltoTest::CelledLine& line,
                                                      const std::string& where) {
        const std::u32string drawn = UnicodeConvert::detail::utf8ToUtf32(text);
        const SpreadKana::Reader reader = [&](const cv::Mat&) { return readingOf(allSmall(drawn)); };
        EXPECT_EQ(UnicodeConvert::detail::utf32ToUtf8(SpreadKana::settled(drawn, line.picture, line.cells, reader)), text)
            << where;
    });
}

TEST(SpreadKana, TheSmallKanaOfALineSetProportionallyAreReadSpread) {
    // Set proportionally, a small kana stands in a cell as narrow as its ink: the line is read
    // again spread to its kanji's pitch, and the kana that reading finds small where small kana are
    // common are taken small; others (いつも's つ, read full-size again) and a line's ends stay.
    struct Case {
        const char* read;
        const char* spreadReading;
        const char* expected;
    };
    const Case cases[] = {
        {"駅まで走つて電車に乗つた。", "駅まで走って電車に乗った。", "駅まで走って電車に乗った。"},
        {"友達といつしよに映画を見た。", "友達といっしょに映画を見た。", "友達といっしょに映画を見た。"},
        {"新しいフアイルを保存する。", "新しいファイルを保存する。", "新しいファイルを保存する。"},
        {"今日もいつもの道を歩く。", "今日もいつもの道を歩く。", "今日もいつもの道を歩く。"},
        // A second reading of another length says nothing of the line's characters.
        {"駅まで走つて電車に乗つた。", "駅まで走って電車乗った。", "駅まで走つて電車に乗つた。"},
    };
    for (const char* font : {VeltoTest::kJapaneseFont, "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf"}) {
        VeltoTest::GlyphPainter painter(font);
        ASSERT_TRUE(painter.ok()) << font;
        painter.setKanaProportionally(true);
        for (int size : {16, 22, 32}) {
            for (const Case& c : cases) {
                const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, c.expected, size);
                int wider = 0;
                const SpreadKana::Reader reader = [&](const cv::Mat& picture) {
                    wider = picture.cols - line.picture.cols;
                    return readingOf(UnicodeConvert::detail::utf8ToUtf32(c.spreadReading));
                };
                const std::u32string read = UnicodeConvert::detail::utf8ToUtf32(c.read);
                EXPECT_EQ(UnicodeConvert::detail::utf32ToUtf8(SpreadKana::settled(read, line.picture, line.cells, reader)),
                          c.expected)
                    << font << " " << size << " " << c.read;
                if (std::string(c.read) != c.expected) {
                    EXPECT_GT(wider, 0) << font << " " << size << " " << c.read;
                }
            }
        }
    }
}

} // namespace
