/*
 * Replaces characters that look like one of another script, judging each by the scripts of its two
 * neighbours. The text is decoded to code points, each position is looked up in the table its
 * neighbours select, and the result is encoded again. Where the recogniser's choices are given,
 * they also settle whether カ between hiragana is か or 力.
 */
#include "velto_app/ocr/look_alike_fix.h"

#include <unordered_map>

#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::LookAlikes {

namespace {

enum class Script { Hiragana, Katakana, Kanji, Other };

Script scriptOf(char32_t c) {
    if (c >= 0x3041 && c <= 0x309F) return Script::Hiragana;
    // The long-vowel mark ー (U+30FC) lies outside the letters' range but counts as katakana, so a
    // twin beside it is still seen as part of a katakana word.
    if ((c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC) return Script::Katakana;
    if ((c >= 0x4E00 && c <= 0x9FFF) || c == 0x3005) return Script::Kanji;
    return Script::Other;
}

bool japanese(char32_t c) { return scriptOf(c) != Script::Other || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF60); }

// Katakana that the recogniser gives for a hiragana of the same shape.
const std::unordered_map<char32_t, char32_t>& katakanaForHiragana() {
    static const std::unordered_map<char32_t, char32_t> table{
        {U'ヘ', U'へ'}, {U'ベ', U'べ'}, {U'ペ', U'ぺ'}, {U'リ', U'り'}, {U'カ', U'か'},
        {U'レ', U'し'}, {U'ニ', U'こ'}, {U'ン', U'ん'}, {U'ツ', U'っ'}, {U'ロ', U'ろ'}};
    return table;
}

// Kanji and hiragana that the recogniser gives for a katakana of the same shape.
const std::unordered_map<char32_t, char32_t>& katakanaForOthers() {
    static const std::unordered_map<char32_t, char32_t> table{
        {U'力', U'カ'}, {U'二', U'ニ'}, {U'口', U'ロ'}, {U'夕', U'タ'}, {U'工', U'エ'},
        {U'卜', U'ト'}, {U'八', U'ハ'}, {U'へ', U'ヘ'}, {U'べ', U'ベ'}, {U'ぺ', U'ペ'}, {U'り', U'リ'}};
    return table;
}

// Kanji drawn like a katakana that also has a hiragana twin.
const std::unordered_map<char32_t, char32_t>& kanjiForKatakana() {
    static const std::unordered_map<char32_t, char32_t> table{{U'カ', U'力'}};
    return table;
}

// A character the recogniser did not list weighs 0, so it never beats one that was listed with a
// positive probability.
float probabilityOf(const std::vector<CharChoice>& choices, char32_t code) {
    for (const CharChoice& c : choices) {
        if (c.code == code) return c.probability;
    }
    return 0.0f;
}

} // namespace

std::string corrected(const std::string& utf8) { return corrected(utf8, {}); }

std::string corrected(const std::string& utf8, const std::vector<std::vector<CharChoice>>& choices) {
    std::u32string text = UnicodeConvert::detail::utf8ToUtf32(utf8);
    const std::u32string original = text;
    // Choices are matched by position, one list per code point; with any other count they are
    // ignored and the neighbours alone decide.
    const bool weighed = choices.size() == original.size();
    // Scripts are read from the unchanged text, so one correction cannot set off another further
    // along. Past the end counts as Other.
    const auto at = [&](std::size_t i) { return i < original.size() ? scriptOf(original[i]) : Script::Other; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = original[i];
        const Script before = i > 0 ? at(i - 1) : Script::Other;
        const Script after = at(i + 1);
        if (before == Script::Hiragana && after == Script::Hiragana) {
            const auto it = katakanaForHiragana().find(c);
            if (it != katakanaForHiragana().end()) text[i] = it->second;
            const auto kanji = kanjiForKatakana().find(c);
            // Overrides the か just written only when 力 weighs strictly more; a tie keeps か.
            if (weighed && it != katakanaForHiragana().end() && kanji != kanjiForKatakana().end() &&
                probabilityOf(choices[i], kanji->second) > probabilityOf(choices[i], it->second)) {
                text[i] = kanji->second;
            }
        } else if (c == U'一') {
            // After katakana, unless a kanji follows (ド一枚): the long-vowel mark.
            if (before == Script::Katakana && after != Script::Kanji) text[i] = U'ー';
        } else if (after == Script::Katakana && (before == Script::Katakana || before == Script::Other)) {
            // Inside a katakana word, or starting one: カ, ニ, ベ ...
            const auto it = katakanaForOthers().find(c);
            // The line's start counts as Other, so 力メラ becomes カメラ: 力 has Other before it and メ
            // after it.
            if (it != katakanaForOthers().end()) text[i] = it->second;
        }
        // Depends only on the character before, so it applies whichever branch ran above.
        if ((c == U'!' || c == U'?') && i > 0 && japanese(original[i - 1])) text[i] = c == U'!' ? U'！' : U'？';
    }
    return text == original ? utf8 : UnicodeConvert::detail::utf32ToUtf8(text);
}

} // namespace Velto::OCR::LookAlikes
