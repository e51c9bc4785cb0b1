#include <gtest/gtest.h>

#include "velto_core/text/counter_reading.h"

namespace {

using CounterReading::DayUse;

struct CounterCase {
    const char* number;
    const char* counter;
    const char* reading;   // how Japanese reads it
    const char* wrong;     // the reading a naive join gives (or another use's), which must not come out
    DayUse use = DayUse::Count;
};

// The special readings and each sound change of the table, with the reading it must not give.
const CounterCase kCases[] = {
    // People: ひとり, ふたり, then にん; よにん.
    {"一", "人", "ひとり", "いちにん"},
    {"二", "人", "ふたり", "ににん"},
    {"三", "人", "さんにん", "みたり"},
    {"四", "人", "よにん", "よんにん"},
    {"何", "人", "なんにん", "なににん"},
    // Days: native readings to ten, 14, 20 and 24; a day of the month 一日 is ついたち.
    {"一", "日", "いちにち", "ついたち"},
    {"一", "日", "ついたち", "いちにち", DayUse::Date},
    {"二", "日", "ふつか", "ににち"},
    {"三", "日", "みっか", "さんにち"},
    {"四", "日", "よっか", "よんにち"},
    {"五", "日", "いつか", "ごにち", DayUse::Date},
    {"六", "日", "むいか", "ろくにち"},
    {"七", "日", "なのか", "ななにち"},
    {"八", "日", "ようか", "はちにち"},
    {"九", "日", "ここのか", "きゅうにち"},
    {"十", "日", "とおか", "じゅうにち"},
    {"十一", "日", "じゅういちにち", "じゅういっか"},
    {"十四", "日", "じゅうよっか", "じゅうよんにち"},
    {"十七", "日", "じゅうしちにち", "じゅうななにち"},
    {"十九", "日", "じゅうくにち", "じゅうきゅうにち"},
    {"二十", "日", "はつか", "にじゅうにち"},
    {"二十四", "日", "にじゅうよっか", "にじゅうよんにち", DayUse::Date},
    {"三十四", "日", "さんじゅうよっか", "さんじゅうよんにち"},
    {"２０", "日", "はつか", "にじゅうにち"},
    // Ages: いっさい, はっさい, じゅっさい; はたち.
    {"一", "歳", "いっさい", "いちさい"},
    {"八", "歳", "はっさい", "はちさい"},
    {"十", "歳", "じゅっさい", "じゅうさい"},
    {"二十", "歳", "はたち", "にじゅっさい"},
    {"六", "歳", "ろくさい", "ろっさい"},
    // Things: ひとつ to ここのつ, and ten is とお.
    {"一", "つ", "ひとつ", "いちつ"},
    {"四", "つ", "よっつ", "よんつ"},
    {"九", "つ", "ここのつ", "きゅうつ"},
    {"十", "つ", "とお", "じゅうつ"},
    // h-row counters: ぽん after a small っ, ぼん after ん, ほん otherwise.
    {"一", "本", "いっぽん", "いちほん"},
    {"二", "本", "にほん", "にぽん"},
    {"三", "本", "さんぼん", "さんほん"},
    {"四", "本", "よんほん", "よんぼん"},
    {"六", "本", "ろっぽん", "ろくほん"},
    {"八", "本", "はっぽん", "はちほん"},
    {"十", "本", "じゅっぽん", "じゅうほん"},
    {"百", "本", "ひゃっぽん", "ひゃくほん"},
    {"千", "本", "せんぼん", "せんほん"},
    {"何", "本", "なんぼん", "なんほん"},
    {"二十一", "本", "にじゅういっぽん", "にじゅういちほん"},
    {"３", "本", "さんぼん", "さんほん"},
    {"3", "本", "さんぼん", "さんほん"},
    {"一", "杯", "いっぱい", "いちはい"},
    {"三", "杯", "さんばい", "さんはい"},
    {"何", "杯", "なんばい", "なんはい"},
    {"一", "匹", "いっぴき", "いちひき"},
    {"三", "匹", "さんびき", "さんひき"},
    {"六", "匹", "ろっぴき", "ろくひき"},
    {"一", "分", "いっぷん", "いちふん"},
    {"二", "分", "にふん", "にぷん"},
    {"三", "分", "さんぷん", "さんふん"},
    {"四", "分", "よんぷん", "よんふん"},
    {"十", "分", "じゅっぷん", "じゅうふん"},
    {"三十", "分", "さんじゅっぷん", "さんじゅうふん"},
    {"５", "分", "ごふん", "ごぷん"},
    // k-row counters: a small っ after 1, 6, 8, 10, 100; 階 voiced after ん.
    {"一", "階", "いっかい", "いちかい"},
    {"三", "階", "さんがい", "さんかい"},
    {"何", "階", "なんがい", "なんかい"},
    {"六", "階", "ろっかい", "ろくかい"},
    {"一", "回", "いっかい", "いちかい"},
    {"三", "回", "さんかい", "さんがい"},
    {"十", "回", "じゅっかい", "じゅうかい"},
    {"一", "個", "いっこ", "いちこ"},
    {"六", "個", "ろっこ", "ろくこ"},
    {"百", "個", "ひゃっこ", "ひゃくこ"},
    {"一", "ヶ月", "いっかげつ", "いちかげつ"},
    // Hours and months: よじ, しちじ, くじ; しがつ, しちがつ, くがつ.
    {"四", "時", "よじ", "よんじ"},
    {"七", "時", "しちじ", "ななじ"},
    {"九", "時", "くじ", "きゅうじ"},
    {"十四", "時", "じゅうよじ", "じゅうよんじ"},
    {"四", "月", "しがつ", "よんがつ"},
    {"七", "月", "しちがつ", "なながつ"},
    {"九", "月", "くがつ", "きゅうがつ"},
    {"十一", "月", "じゅういちがつ", "じゅういっがつ"},
    // A counter with a suffix read the same after any number.
    {"三", "日間", "みっかかん", "さんにちかん"},
    {"四", "時間", "よじかん", "よんじかん"},
    {"九", "時半", "くじはん", "きゅうじはん"},
    {"二", "人目", "ふたりめ", "ににんめ"},
    // The numbers themselves: hundreds and thousands change their own sounds.
    {"三百", "円", "さんびゃくえん", "さんひゃくえん"},
    {"六百", "円", "ろっぴゃくえん", "ろくひゃくえん"},
    {"八千", "円", "はっせんえん", "はちせんえん"},
    {"三千", "円", "さんぜんえん", "さんせんえん"},
    {"一万", "円", "いちまんえん", "まんえん"},
    {"四", "円", "よえん", "よんえん"},
    {"２０２４", "年", "にせんにじゅうよねん", "にせんにじゅうよんねん"},
    {"二〇二四", "年", "にせんにじゅうよねん", "にせんにじゅうよんねん"},
};

TEST(CounterReading, NumbersWithTheirCountersReadAsJapaneseReadsThem) {
    for (const CounterCase& c : kCases) {
        const std::string got = CounterReading::reading(c.number, c.counter, c.use);
        EXPECT_EQ(got, c.reading) << c.number << c.counter;
        EXPECT_NE(got, c.wrong) << c.number << c.counter;
    }
}

TEST(CounterReading, NumbersAreParsedFromKanjiAndDigitsOfEitherWidth) {
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"一", 1}, {"十", 10}, {"二十四", 24}, {"三百五", 305}, {"千二百", 1200}, {"一万", 10000},
        {"三千五百万", 35000000}, {"二〇二四", 2024}, {"2024", 2024}, {"２４", 24}, {"十万", 100000},
    };
    for (const auto& [text, value] : cases) {
        const auto parsed = CounterReading::parseNumber(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->value, value) << text;
    }
    EXPECT_TRUE(CounterReading::parseNumber("何")->question);
    for (const char* text : {"", "本", "一本", "数"}) EXPECT_FALSE(CounterReading::parseNumber(text)) << text;
}

TEST(CounterReading, WhatTheTableDoesNotKnowHasNoReading) {
    EXPECT_EQ(CounterReading::reading("三", "ページ"), "");
    EXPECT_EQ(CounterReading::reading("本", "本"), "");
    EXPECT_EQ(CounterReading::reading("十一", "つ"), "");   // the native count ends at ten
    EXPECT_EQ(CounterReading::numberReading(21), "にじゅういち");
    EXPECT_EQ(CounterReading::numberReading(10000), "いちまん");
}

} // namespace
