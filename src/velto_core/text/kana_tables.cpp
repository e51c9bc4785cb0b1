/*
 * Holds the kana spelling data and turns it into three lookup maps. One row table feeds both
 * directions: kana to Latin or Cyrillic text straight from its columns, and typed romaji back to
 * kana by reading the rows in reverse after a list of extra input spellings. Each map is built on
 * the first call of its accessor and kept in a function-local static, so later calls return the
 * same object and initialization is thread-safe. Row order carries meaning for the reverse map,
 * because the first kana to claim a spelling keeps it.
 */
#include "velto_core/text/kana_tables.h"

#include "velto_core/text/unicode_convert.h"

namespace KanaProc::tables {
namespace {

// A row is used forwards by two maps and backwards by the third, so a change to its romaji also
// changes what can be typed.
struct Row {
    // Becomes the key of the output maps, so it must be unique among the rows: emplace would
    // silently ignore a second one.
    const char* kana;
    const char* romaji;
    // Output only, and not reversible: せ and しぇ both give сэ, ち and てぃ both give ти.
    const char* cyrillic;
};

// One row per syllable: kana, Hepburn romaji, Polivanov Cyrillic.
constexpr Row kRows[] = {
    {"あ", "a", "а"}, {"い", "i", "и"}, {"う", "u", "у"}, {"え", "e", "э"}, {"お", "o", "о"},
    {"か", "ka", "ка"}, {"き", "ki", "ки"}, {"く", "ku", "ку"}, {"け", "ke", "кэ"}, {"こ", "ko", "ко"},
    {"さ", "sa", "са"}, {"し", "shi", "си"}, {"す", "su", "су"}, {"せ", "se", "сэ"}, {"そ", "so", "со"},
    {"た", "ta", "та"}, {"ち", "chi", "ти"}, {"つ", "tsu", "цу"}, {"て", "te", "тэ"}, {"と", "to", "то"},
    {"な", "na", "на"}, {"に", "ni", "ни"}, {"ぬ", "nu", "ну"}, {"ね", "ne", "нэ"}, {"の", "no", "но"},
    {"は", "ha", "ха"}, {"ひ", "hi", "хи"}, {"ふ", "fu", "фу"}, {"へ", "he", "хэ"}, {"ほ", "ho", "хо"},
    {"ま", "ma", "ма"}, {"み", "mi", "ми"}, {"む", "mu", "му"}, {"め", "me", "мэ"}, {"も", "mo", "мо"},
    {"や", "ya", "я"}, {"ゆ", "yu", "ю"}, {"よ", "yo", "ё"},
    {"ら", "ra", "ра"}, {"り", "ri", "ри"}, {"る", "ru", "ру"}, {"れ", "re", "рэ"}, {"ろ", "ro", "ро"},
    {"わ", "wa", "ва"}, {"ゐ", "wi", "ви"}, {"ゑ", "we", "вэ"}, {"を", "wo", "о"}, {"ん", "n", "н"},
    {"が", "ga", "га"}, {"ぎ", "gi", "ги"}, {"ぐ", "gu", "гу"}, {"げ", "ge", "гэ"}, {"ご", "go", "го"},
    {"ざ", "za", "дза"}, {"じ", "ji", "дзи"}, {"ず", "zu", "дзу"}, {"ぜ", "ze", "дзэ"}, {"ぞ", "zo", "дзо"},
    {"だ", "da", "да"}, {"ぢ", "ji", "дзи"}, {"づ", "zu", "дзу"}, {"で", "de", "дэ"}, {"ど", "do", "до"},
    {"ば", "ba", "ба"}, {"び", "bi", "би"}, {"ぶ", "bu", "бу"}, {"べ", "be", "бэ"}, {"ぼ", "bo", "бо"},
    {"ぱ", "pa", "па"}, {"ぴ", "pi", "пи"}, {"ぷ", "pu", "пу"}, {"ぺ", "pe", "пэ"}, {"ぽ", "po", "по"},
    {"ゔ", "vu", "ву"},
    {"きゃ", "kya", "кя"}, {"きゅ", "kyu", "кю"}, {"きょ", "kyo", "кё"},
    {"しゃ", "sha", "ся"}, {"しゅ", "shu", "сю"}, {"しょ", "sho", "сё"}, {"しぇ", "she", "сэ"},
    {"ちゃ", "cha", "тя"}, {"ちゅ", "chu", "тю"}, {"ちょ", "cho", "тё"}, {"ちぇ", "che", "тэ"},
    {"にゃ", "nya", "ня"}, {"にゅ", "nyu", "ню"}, {"にょ", "nyo", "нё"},
    {"ひゃ", "hya", "хя"}, {"ひゅ", "hyu", "хю"}, {"ひょ", "hyo", "хё"},
    {"みゃ", "mya", "мя"}, {"みゅ", "myu", "мю"}, {"みょ", "myo", "мё"},
    {"りゃ", "rya", "ря"}, {"りゅ", "ryu", "рю"}, {"りょ", "ryo", "рё"},
    {"ぎゃ", "gya", "гя"}, {"ぎゅ", "gyu", "гю"}, {"ぎょ", "gyo", "гё"},
    {"じゃ", "ja", "дзя"}, {"じゅ", "ju", "дзю"}, {"じょ", "jo", "дзё"}, {"じぇ", "je", "дзэ"},
    {"ぢゃ", "ja", "дзя"}, {"ぢゅ", "ju", "дзю"}, {"ぢょ", "jo", "дзё"},
    {"びゃ", "bya", "бя"}, {"びゅ", "byu", "бю"}, {"びょ", "byo", "бё"},
    {"ぴゃ", "pya", "пя"}, {"ぴゅ", "pyu", "пю"}, {"ぴょ", "pyo", "пё"},
    {"ふぁ", "fa", "фа"}, {"ふぃ", "fi", "фи"}, {"ふぇ", "fe", "фэ"}, {"ふぉ", "fo", "фо"},
    {"てぃ", "ti", "ти"}, {"でぃ", "di", "ди"}, {"とぅ", "tu", "ту"}, {"どぅ", "du", "ду"},
    {"うぃ", "wi", "ви"}, {"うぇ", "we", "вэ"}, {"うぉ", "wo", "во"},
    {"ゔぁ", "va", "ва"}, {"ゔぃ", "vi", "ви"}, {"ゔぇ", "ve", "вэ"}, {"ゔぉ", "vo", "во"},
    {"つぁ", "tsa", "ца"}, {"つぃ", "tsi", "ци"}, {"つぇ", "tse", "цэ"}, {"つぉ", "tso", "цо"},
    {"いぇ", "ye", "йэ"},
    {"ぁ", "a", "а"}, {"ぃ", "i", "и"}, {"ぅ", "u", "у"}, {"ぇ", "e", "э"}, {"ぉ", "o", "о"},
    {"ゃ", "ya", "я"}, {"ゅ", "yu", "ю"}, {"ょ", "yo", "ё"}, {"ゎ", "wa", "ва"},
    {"ゕ", "ka", "ка"}, {"ゖ", "ke", "кэ"},
};

// Spellings accepted on input beyond the Hepburn ones above.
constexpr std::pair<const char*, const char*> kExtraInput[] = {
    {"si", "し"}, {"ti", "ち"}, {"tu", "つ"}, {"hu", "ふ"}, {"zi", "じ"}, {"di", "ぢ"}, {"du", "づ"},
    {"dzu", "づ"}, {"dji", "ぢ"}, {"va", "ゔぁ"}, {"vi", "ゔぃ"}, {"vu", "ゔ"}, {"ve", "ゔぇ"}, {"vo", "ゔぉ"},
    {"sya", "しゃ"}, {"syu", "しゅ"}, {"syo", "しょ"}, {"sye", "しぇ"},
    {"tya", "ちゃ"}, {"tyu", "ちゅ"}, {"tyo", "ちょ"}, {"cya", "ちゃ"}, {"cyu", "ちゅ"}, {"cyo", "ちょ"},
    {"zya", "じゃ"}, {"zyu", "じゅ"}, {"zyo", "じょ"}, {"jya", "じゃ"}, {"jyu", "じゅ"}, {"jyo", "じょ"},
    {"dya", "ぢゃ"}, {"dyu", "ぢゅ"}, {"dyo", "ぢょ"}, {"ja", "じゃ"}, {"ju", "じゅ"}, {"jo", "じょ"},
    {"ji", "じ"}, {"je", "じぇ"}, {"thi", "てぃ"}, {"dhi", "でぃ"},
    {"xa", "ぁ"}, {"xi", "ぃ"}, {"xu", "ぅ"}, {"xe", "ぇ"}, {"xo", "ぉ"},
    {"la", "ぁ"}, {"li", "ぃ"}, {"lu", "ぅ"}, {"le", "ぇ"}, {"lo", "ぉ"},
    {"xya", "ゃ"}, {"xyu", "ゅ"}, {"xyo", "ょ"}, {"lya", "ゃ"}, {"lyu", "ゅ"}, {"lyo", "ょ"},
    {"xtu", "っ"}, {"ltu", "っ"}, {"xtsu", "っ"}, {"ltsu", "っ"}, {"xwa", "ゎ"}, {"lwa", "ゎ"},
    {"wi", "うぃ"}, {"we", "うぇ"}, {"wo", "を"}, {"ye", "いぇ"},
    {"ka", "か"}, {"ca", "か"}, {"cu", "く"}, {"co", "こ"}, {"qa", "くぁ"},
};

} // namespace

// Keys are one or two kana long. きゃ is a key, but so are き and ゃ, so a caller has to try two
// characters before one to get kya instead of kiya. っ and the long mark ー have no row, so looking
// them up finds nothing.
const SyllableMap& hepburn() {
    static const SyllableMap map = [] {
        SyllableMap m;
        for (const Row& row : kRows) m.emplace(UnicodeConvert::detail::utf8ToUtf32(row.kana), row.romaji);
        return m;
    }();
    return map;
}

const SyllableMap& kiriji() {
    static const SyllableMap map = [] {
        SyllableMap m;
        for (const Row& row : kRows) m.emplace(UnicodeConvert::detail::utf8ToUtf32(row.kana), row.cyrillic);
        return m;
    }();
    return map;
}

// Keys are lower-case and at most four letters (xtsu, ltsu). A doubled consonant such as kka has
// no entry of its own; only the explicit spellings like xtu give っ.
const std::unordered_map<std::string, std::u32string>& romajiInput() {
    static const std::unordered_map<std::string, std::u32string> map = [] {
        std::unordered_map<std::string, std::u32string> m;
        // These go in first so that they win over the rows: ti stays ち although the てぃ row also
        // spells ti, and wi gives うぃ, not ゐ. てぃ is still reachable as thi.
        for (const auto& [romaji, kana] : kExtraInput) m[romaji] = UnicodeConvert::detail::utf8ToUtf32(kana);
        // The table's own spellings; a kana that two rows share (ぢ and じ as "ji") keeps the first.
        for (const Row& row : kRows) {
            // Converted to code points so that size() counts kana, not UTF-8 bytes.
            const std::u32string kana = UnicodeConvert::detail::utf8ToUtf32(row.kana);
            if (kana.size() == 1 && (kana[0] == U'ん')) continue;   // n is handled by its own rule
            // The size test keeps pairs such as きゃ, which also end in a small kana. Without the
            // skip, あ would still hold "a" because its row comes earlier; with it, that does not
            // hang on the row order.
            if (kana.size() >= 1 && (kana.back() == U'ぁ' || kana.back() == U'ぃ' || kana.back() == U'ぅ' ||
                                     kana.back() == U'ぇ' || kana.back() == U'ぉ' || kana.back() == U'ゃ' ||
                                     kana.back() == U'ゅ' || kana.back() == U'ょ' || kana.back() == U'ゎ') &&
                kana.size() == 1)
                continue;   // small kana are typed with x/l
            // emplace leaves an existing spelling alone: zu goes to ず, whose row precedes づ, and づ
            // is typed as du or dzu.
            m.emplace(row.romaji, kana);
        }
        return m;
    }();
    return map;
}

} // namespace KanaProc::tables
