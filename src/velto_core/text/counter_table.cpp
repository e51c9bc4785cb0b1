// The counters and how a number sounds before each. Source: the standard sound-change rules
// of Japanese counters as general Japanese grammar teaches them (a small gemination いっ ろっ
// はっ じゅっ ひゃっ before k-, s-, t- and h-row counters, h-row counters half-voiced after it
// and voiced or half-voiced after ん, the native readings of days, people and things), with
// each reading as the common entries of EDICT list the compound where they do.
//
// Columns:
//   writing     the counter as written
//   reading     its own reading
//   geminates   the final parts of a number that shorten to a small っ before it: 1 いっ, 6 ろっ,
//               8 はっ, 10 じゅっ, 100 ひゃっ
//   geminated   the counter's reading after such a number (ぽん of いっぽん); empty: unchanged
//   afterN      its reading after さん, なん, せん, まん (ぼん of さんぼん); empty: unchanged
//   afterYon    its reading after よん (ぷん of よんぷん); empty: unchanged
//   digits      final digits read otherwise before it (4=よ: よじ)
//   whole       numbers read as a whole with it (1=ひとり), the counter included
//   ending      final digits read as a whole with it after a longer number (4=よっか: にじゅうよっか)
//   dates       readings as a day of the month where they differ from a count of days
#include "velto_core/text/counter_table.h"

namespace CounterReading::detail {

const std::vector<CounterRow>& counterTable() {
    static const std::vector<CounterRow> kTable = {
        // writing  reading     geminates         geminated  afterN  afterYon digits            whole / ending / dates
        {"人", "にん", "", "", "", "", "4=よ,7=しち", "1=ひとり,2=ふたり", "", ""},
        {"日", "にち", "", "", "", "", "7=しち,9=く",
         "1=いちにち,2=ふつか,3=みっか,4=よっか,5=いつか,6=むいか,7=なのか,8=ようか,9=ここのか,10=とおか,14=じゅうよっか,"
         "20=はつか,24=にじゅうよっか",
         "4=よっか", "1=ついたち"},
        {"つ", "つ", "", "", "", "", "",
         "1=ひとつ,2=ふたつ,3=みっつ,4=よっつ,5=いつつ,6=むっつ,7=ななつ,8=やっつ,9=ここのつ,10=とお", "", ""},
        {"歳", "さい", "1,8,10", "", "", "", "", "20=はたち", "", ""},
        {"才", "さい", "1,8,10", "", "", "", "", "20=はたち", "", ""},
        {"時", "じ", "", "", "", "", "4=よ,7=しち,9=く", "", "", ""},
        {"月", "がつ", "", "", "", "", "4=し,7=しち,9=く", "", "", ""},
        {"年", "ねん", "", "", "", "", "4=よ", "", "", ""},
        {"円", "えん", "", "", "", "", "4=よ", "", "", ""},
        {"本", "ほん", "1,6,8,10,100", "ぽん", "ぼん", "", "", "", "", ""},
        {"杯", "はい", "1,6,8,10,100", "ぱい", "ばい", "", "", "", "", ""},
        {"匹", "ひき", "1,6,8,10,100", "ぴき", "びき", "", "", "", "", ""},
        {"分", "ふん", "1,6,8,10,100", "ぷん", "ぷん", "ぷん", "", "", "", ""},
        {"泊", "はく", "1,6,8,10,100", "ぱく", "ぱく", "ぱく", "", "", "", ""},
        {"発", "はつ", "1,6,8,10,100", "ぱつ", "ぱつ", "", "", "", "", ""},
        {"階", "かい", "1,6,8,10,100", "", "がい", "", "", "", "", ""},
        {"回", "かい", "1,6,8,10,100", "", "", "", "", "", "", ""},
        {"個", "こ", "1,6,8,10,100", "", "", "", "", "", "", ""},
        {"軒", "けん", "1,6,8,10,100", "", "げん", "", "", "", "", ""},
        {"曲", "きょく", "1,6,8,10,100", "", "", "", "", "", "", ""},
        {"件", "けん", "1,6,8,10,100", "", "", "", "", "", "", ""},
        {"ヶ月", "かげつ", "1,6,8,10,100", "", "", "", "", "", "", ""},
        {"か月", "かげつ", "1,6,8,10,100", "", "", "", "", "", "", ""},
        {"カ月", "かげつ", "1,6,8,10,100", "", "", "", "", "", "", ""},
        {"箇月", "かげつ", "1,6,8,10,100", "", "", "", "", "", "", ""},
        {"冊", "さつ", "1,8,10", "", "", "", "", "", "", ""},
        {"足", "そく", "1,8,10", "", "ぞく", "", "", "", "", ""},
        {"着", "ちゃく", "1,8,10", "", "", "", "", "", "", ""},
        {"頭", "とう", "1,8,10", "", "", "", "", "", "", ""},
        {"通", "つう", "1,8,10", "", "", "", "", "", "", ""},
        {"点", "てん", "1,8,10", "", "", "", "", "", "", ""},
        {"週", "しゅう", "1,8,10", "", "", "", "", "", "", ""},
        {"枚", "まい", "", "", "", "", "", "", "", ""},
        {"台", "だい", "", "", "", "", "", "", "", ""},
        {"番", "ばん", "", "", "", "", "", "", "", ""},
        {"度", "ど", "", "", "", "", "", "", "", ""},
        {"倍", "ばい", "", "", "", "", "", "", "", ""},
        {"秒", "びょう", "", "", "", "", "", "", "", ""},
        {"名", "めい", "", "", "", "", "", "", "", ""},
        {"位", "い", "", "", "", "", "", "", "", ""},
    };
    return kTable;
}

} // namespace CounterReading::detail
