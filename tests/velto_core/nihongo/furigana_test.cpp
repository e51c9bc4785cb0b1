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
        // A する verb's entry is its noun: the reading lacks the する its form ends in.
        {"散歩しません", "散歩する", "さんぽ", "散歩(さんぽ) しません"},
        {"帰宅した", "帰宅する", "きたく", "帰宅(きたく) した"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(Nihongo::distributeFuriganaForDisplay(c.surface, c.dictionary, c.reading)), c.expected)
            << c.surface;
}

// Every kanji run of a joined word gets its reading: the text's own reading fills what the
// dictionary form leaves bare, and never overrides the dictionary's reading of the stem.
TEST(Furigana, AJoinedWordGetsAReadingOverEachKanjiRun) {
    struct Case {
        const char* surface;
        const char* dictionary;
        const char* reading;
        const char* heard;
        const char* expected;
    };
    const Case cases[] = {
        {"買い過ぎた", "買う", "かう", "かいすぎた", "買(か) い 過(す) ぎた"},
        {"散歩しません", "散歩する", "さんぽ", "さんぽしません", "散歩(さんぽ) しません"},
        {"読み始めた", "読む", "よむ", "よみはじめた", "読(よ) み 始(はじ) めた"},
        // A text reading at odds with the dictionary's over the stem is not taken.
        {"買い過ぎた", "買う", "かう", "ばいすぎた", "買(か) い過ぎた"},
        // Without the text's reading the ending stays bare, as before.
        {"買い過ぎた", "買う", "かう", "", "買(か) い過ぎた"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(Nihongo::distributeFuriganaOfWord(c.surface, c.dictionary, c.reading, c.heard)), c.expected)
            << c.surface << " " << c.heard;
}

} // namespace

namespace {

// Readings as the kanji dictionary lists them, for the kanji of the cases below.
std::vector<std::string> listedReadings(char32_t c) {
    switch (c) {
    case U'引': return {"イン", "ひ.く", "ひ.ける"};
    case U'数': return {"スウ", "ス", "かず", "かぞ.える"};
    case U'学': return {"ガク", "まな.ぶ"};
    case U'校': return {"コウ", "キョウ"};
    case U'出': return {"シュツ", "スイ", "で.る", "だ.す"};
    case U'口': return {"コウ", "ク", "くち"};
    case U'日': return {"ニチ", "ジツ", "ひ", "-び", "-か"};
    case U'本': return {"ホン", "もと"};
    case U'手': return {"シュ", "て", "て-", "-て"};
    case U'紙': return {"シ", "かみ"};
    default: return {};
    }
}

} // namespace

// Each kanji of a compound gets its own part of the reading where its listed readings spell it;
// a reading they do not explain (にほん: 日 lists no に) stays over the whole run.
TEST(Furigana, AKanjiRunIsSplitKanjiByKanjiWhereTheirReadingsSpellIt) {
    struct Case {
        const char* text;
        const char* reading;
        const char* expected;
    };
    const Case cases[] = {
        {"引数", "ひきすう", "引(ひき) 数(すう)"},
        {"学校", "がっこう", "学(がっ) 校(こう)"},
        {"出口", "でぐち", "出(で) 口(ぐち)"},
        {"手紙", "てがみ", "手(て) 紙(がみ)"},
        {"手紙を出す", "てがみをだす", "手(て) 紙(がみ) を 出(だ) す"},
        {"引数", "ヒキスウ", "引(ヒキ) 数(スウ)"},
        {"日本", "にほん", "日本(にほん)"},
        {"今日", "きょう", "今日(きょう)"},
        {"数", "すう", "数(すう)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(Nihongo::splitOverKanji(Nihongo::distributeFurigana(c.text, c.reading), listedReadings)),
                  c.expected)
            << c.text;
    EXPECT_EQ(show(Nihongo::splitOverKanji(Nihongo::distributeFurigana("引数", "ひきすう"), {})), "引数(ひきすう)");
}
