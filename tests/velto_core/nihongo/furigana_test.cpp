#include <gtest/gtest.h>

#include "velto_core/nihongo/furigana.h"

namespace {

using Nihongo::FuriganaSegment;

// Segments written as "base(ruby)" joined by spaces, a bare base without parentheses.
std::string show(const std::vector<FuriganaSegment>& segments) {
    std::string out;
    for (const auto& s : segments) {
        if (!out.empty()) out += ' ';
        out += s.base;
        if (!s.ruby.empty()) out += "(" + s.ruby + ")";
    }
    return out;
}

TEST(Furigana, ReadingIsSpreadOverKanjiRunsAroundTheKana) {
    struct Case {
        const char* text;
        const char* reading;
        const char* expected;
    };
    const Case cases[] = {
        {"食べる", "たべる", "食(た) べる"},
        {"食べ物", "たべもの", "食(た) べ 物(もの)"},
        {"大きい", "おおきい", "大(おお) きい"},
        {"日本語", "にほんご", "日本語(にほんご)"},
        {"取り込み", "とりこみ", "取(と) り 込(こ) み"},
        {"お茶", "おちゃ", "お 茶(ちゃ)"},
        {"読みました", "よみました", "読(よ) みました"},
        {"コーヒー豆", "こーひーまめ", "コーヒー 豆(まめ)"},
        {"一ヶ月", "いっかげつ", "一ヶ月(いっかげつ)"},
        {"人々", "ひとびと", "人々(ひとびと)"},
        // Jukujikun and readings that do not fit stay one segment.
        {"今日", "きょう", "今日(きょう)"},
        {"お土産", "みやげ", "お土産(みやげ)"},
        {"食べる", "のむ", "食べる(のむ)"},
        // Kana only, or no reading: nothing to put over it.
        {"ひらがな", "ひらがな", "ひらがな"},
        {"カタカナ", "かたかな", "カタカナ"},
        {"漢字", "", "漢字"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(Nihongo::distributeFurigana(c.text, c.reading)), c.expected) << c.text;
    EXPECT_TRUE(Nihongo::distributeFurigana("", "よみ").empty());
}

TEST(Furigana, DisplayFormKeepsTheStemReadingAndLeavesTheEndingBare) {
    struct Case {
        const char* surface;
        const char* dictionary;
        const char* reading;
        const char* expected;
    };
    const Case cases[] = {
        {"読みました", "読む", "よむ", "読(よ) みました"},
        {"食べさせられなかった", "食べる", "たべる", "食(た) べさせられなかった"},
        {"来ない", "来る", "くる", "来(こ) ない"},
        {"来ます", "来る", "くる", "来(き) ます"},
        {"来れば", "来る", "くる", "来(く) れば"},
        {"勉強しない", "勉強する", "べんきょうする", "勉強(べんきょう) しない"},
        {"高かった", "高い", "たかい", "高(たか) かった"},
        {"よみました", "読む", "よむ", "よみました"},
        {"読む", "読む", "よむ", "読(よ) む"},
        {"読む", "", "よむ", "読(よ) む"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(Nihongo::distributeFuriganaForDisplay(c.surface, c.dictionary, c.reading)), c.expected)
            << c.surface;
}

} // namespace
