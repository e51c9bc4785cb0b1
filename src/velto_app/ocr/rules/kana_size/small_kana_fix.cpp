/*
 * Swaps a small kana for its full-size twin where the character before it shows a word starting
 * and the one after it carries on in the same script.
 */
#include "velto_app/ocr/rules/kana_size/small_kana_fix.h"

#include <unordered_map>

#include "velto_app/ocr/rules/look_alikes/char_script.h"

namespace Velto::OCR::SmallKana {

namespace {

using CharScript::Script;
using CharScript::scriptOf;

// The small tsu, ヵ and ヶ have no entry, so the lookup in settled() passes them by.
const std::unordered_map<char32_t, char32_t>& fullSize() {
    static const std::unordered_map<char32_t, char32_t> table{
        {U'ぁ', U'あ'}, {U'ぃ', U'い'}, {U'ぅ', U'う'}, {U'ぇ', U'え'}, {U'ぉ', U'お'}, {U'ゃ', U'や'},
        {U'ゅ', U'ゆ'}, {U'ょ', U'よ'}, {U'ゎ', U'わ'}, {U'ァ', U'ア'}, {U'ィ', U'イ'}, {U'ゥ', U'ウ'},
        {U'ェ', U'エ'}, {U'ォ', U'オ'}, {U'ャ', U'ヤ'}, {U'ュ', U'ユ'}, {U'ョ', U'ヨ'}, {U'ヮ', U'ワ'}};
    return table;
}

} // namespace

std::u32string settled(const std::u32string& text) {
    std::u32string out = text;
    // The last character has no next one to compare, so it is never changed; writing the bound as
    // i + 1 also keeps empty text from wrapping around.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto it = fullSize().find(text[i]);
        if (it == fullSize().end()) continue;
        const Script script = scriptOf(text[i]);
        // The word goes on in the same script: a lone small kana is left as read.
        if (scriptOf(text[i + 1]) != script) continue;
        const char32_t before = i > 0 ? text[i - 1] : 0;
        const Script previous = scriptOf(before);
        // In このァルバム, ァ at index 2 follows の and precedes ル, so it becomes ア; a small hiragana
        // after kanji gets no such treatment.
        const bool katakanaWordStarts =
            script == Script::Katakana && (previous == Script::Hiragana || previous == Script::Kanji);
        if (CharScript::boundary(before) || katakanaWordStarts) out[i] = it->second;
    }
    return out;
}

} // namespace Velto::OCR::SmallKana
