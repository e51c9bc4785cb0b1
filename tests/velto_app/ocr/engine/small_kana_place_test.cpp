#include <gtest/gtest.h>

#include "studied_lines.h"
#include "velto_app/ocr/rules/kana_size/inner_kana.h"
#include "velto_app/ocr/rules/kana_size/line_end_kana.h"
#include "velto_app/ocr/rules/kana_size/small_kana_place.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using namespace Velto::OCR;

// The choices of a line read as `text` where the recogniser weighed both twins of every kana
// that has one, the one read more.
LineChoices placeTestChoices(const std::u32string& codes) {
    LineChoices out;
    for (const char32_t c : codes) {
        const char32_t twin = LineEndKana::twinOf(c);
        out.push_back(twin != 0 ? std::vector<CharChoice>{{c, 0.6f}, {twin, 0.4f}} : std::vector<CharChoice>{{c, 1.0f}});
    }
    return out;
}

TEST(SmallKanaPlace, NeverUndoesASmallKanaOfRealWordsInAnyStudiedFace) {
    // Small kana in every place writing sets them: after the i row (キャンプ, ちょっと), in loanwords
    // (ファイル, ティー, ヴァイオリン, ウィンドウ, シェア, フュージョン, デュエット), っ at a line's start
    // as in speech and before a consonant. Read correctly and through the rules on the picture
    // before this one, in every studied face, with the face's own small kana and with small kana
    // drawn as rounded gothics draw them, the rule keeps each of them small.
    const char* const lines[] = {
        "キャンプのファイルを開く。", "ティーとヴァイオリンの夜。", "ウィンドウをシェアする。",
        "ってことで、明日また来る。", "フュージョンとデュエット。", "ちょっとしゅくだいをやった。",
        "きっと行ってみよう。",       "ニュースとメニューを見る。", "ジャズとショーの切符。",
    };
    for (const double scale : {0.0, 0.82, 0.86}) {
        VeltoTest::forEachStudiedLine(
            lines,
            [&](const char* text, const VeltoTest::CelledLine& line, const std::string& where) {
                const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
                EXPECT_EQ(SmallKanaPlace::settled(codes), codes) << text;
                const LineChoices weighed = placeTestChoices(codes);
                const Ink::Map ink = Ink::mapOf(line.picture);
                const std::u32string inner = InnerKana::settled(codes, weighed, line.picture, ink, line.cells);
                const std::u32string pictured = UnicodeConvert::detail::utf8ToUtf32(LineEndKana::settled(
                    UnicodeConvert::detail::utf32ToUtf8(inner), weighed, line.picture, {}, line.cells));
                const std::u32string placed = SmallKanaPlace::settled(pictured);
                for (std::size_t i = 0; i < codes.size() && i < placed.size(); ++i) {
                    if (!LineEndKana::isSmall(codes[i]) || pictured[i] != codes[i]) continue;
                    EXPECT_EQ(placed[i], codes[i]) << where << " " << text << " " << i << " scale " << scale;
                }
            },
            scale);
    }
}

} // namespace
