/*
 * Sorts characters by fixed code point ranges, keeping no state; the two yes-or-no tests build on
 * the script lookup and add the ranges it leaves as Other.
 */
#include "velto_app/ocr/rules/look_alikes/char_script.h"

namespace Velto::OCR::CharScript {

Script scriptOf(char32_t c) {
    if (c >= 0x3041 && c <= 0x309F) return Script::Hiragana;
    // The middle dot ・ (0x30FB) falls between the two ranges, so it is Other and counts as a
    // boundary.
    if ((c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC) return Script::Katakana;
    if ((c >= 0x4E00 && c <= 0x9FFF) || c == 0x3005) return Script::Kanji;
    return Script::Other;
}

bool japanese(char32_t c) {
    return scriptOf(c) != Script::Other || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF60);
}

bool boundary(char32_t c) {
    if (scriptOf(c) != Script::Other) return false;
    const auto within = [c](char32_t lo, char32_t hi) { return c >= lo && c <= hi; };
    if (within(U'0', U'9') || within(U'A', U'Z') || within(U'a', U'z')) return false;
    if (within(U'０', U'９') || within(U'Ａ', U'Ｚ') || within(U'ａ', U'ｚ')) return false;
    // Other letters (Latin with accents, Greek, Cyrillic, half-width kana) are words too.
    if (within(0x00C0, 0x024F) || within(0x0370, 0x04FF) || within(0xFF66, 0xFF9F)) return false;
    // The 0 that stands for a line's end matches no range above and arrives here.
    return true;
}

} // namespace Velto::OCR::CharScript
