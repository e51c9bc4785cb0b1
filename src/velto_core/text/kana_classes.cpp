/*
 * Sorts code points into Japanese character classes by Unicode range and shifts text between the
 * two kana scripts. The classes overlap in one place: the middle dot ・ is both katakana and
 * punctuation. Shifting replaces characters one for one, so the length in characters stays the
 * same.
 */
#include "velto_core/text/kana_proc.h"

#include "velto_core/text/unicode_convert.h"

namespace KanaProc {

bool isJHiragana(char32_t c) { return c >= 0x3041 && c <= 0x309F; }

bool isJKatakana(char32_t c) {
    return (c >= 0x30A0 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F);
}

bool isJKana(char32_t c) { return isJHiragana(c) || isJKatakana(c); }

// The repetition mark 々 (0x3005) lies in the CJK punctuation block but stands for a kanji, so it
// counts here and is cut out of isJPunctuation.
bool isJKanji(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF) || c == 0x3005;
}

bool isJPunctuation(char32_t c) {
    // The gaps between the full-width ranges are the digits and letters.
    return (c >= 0x3000 && c <= 0x303F && c != 0x3005) || (c >= 0xFF01 && c <= 0xFF0F) ||
           (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65) ||
           c == 0x30FB;
}

bool isSmallKana(char32_t c) {
    switch (c) {
    case U'ゃ': case U'ゅ': case U'ょ': case U'ぁ': case U'ぃ': case U'ぅ': case U'ぇ': case U'ぉ': case U'ゎ':
    case U'ャ': case U'ュ': case U'ョ': case U'ァ': case U'ィ': case U'ゥ': case U'ェ': case U'ォ': case U'ヮ':
        return true;
    default:
        return false;
    }
}

namespace {
std::string shiftKana(std::string_view text, bool toKata) {
    std::u32string s = UnicodeConvert::detail::utf8ToUtf32(text);
    for (char32_t& c : s) {
        // The scripts lie 0x60 apart: か is 0x304B, カ is 0x30AB. ー and half-width kana stay as they
        // are.
        if (toKata && c >= 0x3041 && c <= 0x3096) c += 0x60;
        else if (!toKata && c >= 0x30A1 && c <= 0x30F6) c -= 0x60;
        else if (toKata && (c == 0x309D || c == 0x309E)) c += 0x60;   // ゝゞ
        else if (!toKata && (c == 0x30FD || c == 0x30FE)) c -= 0x60;
    }
    return UnicodeConvert::detail::utf32ToUtf8(s);
}
} // namespace

std::string toHiragana(std::string_view text) { return shiftKana(text, false); }
std::string toKatakana(std::string_view text) { return shiftKana(text, true); }

} // namespace KanaProc
