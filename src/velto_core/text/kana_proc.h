#pragma once
// Kana and romaji: character classes, conversions between the two kana scripts, romaji
// input to kana, kana to Hepburn romaji and kana to the Polivanov Cyrillic transcription.
#include <string>
#include <string_view>

namespace KanaProc {

enum KanaType : int { Hiragana = 0, Katakana = 1 };
// Hepburn writes し/ち/つ/ふ as shi/chi/tsu/fu; Kunrei as si/ti/tu/hu.
enum RomanizationType : int { Hepburn = 0, Kunrei = 1 };

bool isJHiragana(char32_t c);   // U+3041..U+309F
bool isJKatakana(char32_t c);   // U+30A0..U+30FF, U+31F0..U+31FF, half-width U+FF66..U+FF9F
bool isJKana(char32_t c);
bool isJKanji(char32_t c);      // CJK ideographs, extensions and compatibility, and 々
bool isJPunctuation(char32_t c);
bool isSmallKana(char32_t c);   // ゃゅょぁぃぅぇぉゎ and their katakana (not っ)

std::string toHiragana(std::string_view text);
std::string toKatakana(std::string_view text);
// Romaji to kana; what is not romaji (kana, kanji, digits) passes through.
std::string fromRomaji(std::string_view text, KanaType type);
// Kana (either script) to romaji; other characters pass through.
std::string toRomaji(std::string_view text, RomanizationType type);
// Kana to Cyrillic by Polivanov's system.
std::string toKiriji(std::string_view text);

} // namespace KanaProc
