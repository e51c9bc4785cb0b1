#include "velto_app/ocr/rules/look_alikes/look_alike_fix.h"

#include <string_view>
#include <unordered_map>

#include "velto_app/ocr/rules/look_alikes/char_script.h"
#include "velto_app/ocr/rules/look_alikes/context_twins.h"
#include "velto_app/ocr/rules/look_alikes/kanji_one_fix.h"
#include "velto_app/ocr/rules/latin/latin_edges.h"
#include "velto_app/ocr/rules/latin/latin_runs.h"
#include "velto_app/ocr/rules/latin/scheme_separator_fix.h"
#include "velto_app/ocr/rules/kana_size/small_kana_fix.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::LookAlikes {

namespace {

using CharScript::japanese;
using CharScript::Script;
using CharScript::scriptOf;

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

// The twins settled by the script on both sides, and the full-width marks.
std::u32string byScriptAround(const std::u32string& original, const LineChoices& choices) {
    std::u32string text = original;
    const bool weighed = choices.size() == original.size();
    const auto at = [&](std::size_t i) { return i < original.size() ? scriptOf(original[i]) : Script::Other; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = original[i];
        const Script before = i > 0 ? at(i - 1) : Script::Other;
        const Script after = at(i + 1);
        // A word's last kana before its punctuation or the line's end counts as followed by
        // hiragana: a katakana word of one kana right after hiragana is rare (つまリ、).
        const bool wordEnds = i + 1 == original.size() || std::u32string_view(U"、。，．！？」』)）").find(original[i + 1]) != std::u32string_view::npos;
        if (before == Script::Hiragana && (after == Script::Hiragana || wordEnds)) {
            const auto it = katakanaForHiragana().find(c);
            if (it != katakanaForHiragana().end()) text[i] = it->second;
            const auto kanji = kanjiForKatakana().find(c);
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
            if (it != katakanaForOthers().end()) text[i] = it->second;
        }
        if ((c == U'!' || c == U'?') && i > 0 && japanese(original[i - 1])) text[i] = c == U'!' ? U'！' : U'？';
    }
    return text;
}

} // namespace

std::string corrected(const std::string& utf8) { return corrected(utf8, {}); }

std::string corrected(const std::string& utf8, const LineChoices& choices, const LineDecoder* decoder) {
    const std::u32string original = UnicodeConvert::detail::utf8ToUtf32(utf8);
    // The rules up to the Latin runs keep the line's length, so the choices stay with their characters.
    std::u32string text = byScriptAround(original, choices);
    text = SmallKana::settled(text);
    text = KanjiOne::settled(text, choices);
    text = ContextTwins::settled(text, choices, decoder);
    text = LatinEdges::lettersAtTheEdge(text, choices);
    text = LatinRuns::settled(text, choices);
    text = SchemeSeparator::settled(text, choices);
    text = LatinEdges::marksAndSpaces(text);
    text = LatinRuns::withoutGapsInJapanese(text);
    return text == original ? utf8 : UnicodeConvert::detail::utf32ToUtf8(text);
}

} // namespace Velto::OCR::LookAlikes
