/*
 * Turns a ー before a kanji into 一 by the character on its left, in one pass that reads `text` and
 * writes `out`, keeping the line's length.
 */
#include "velto_app/ocr/rules/look_alikes/kanji_one_fix.h"

#include "velto_app/ocr/rules/look_alikes/char_script.h"

namespace Velto::OCR::KanjiOne {

using CharScript::Script;
using CharScript::scriptOf;

std::u32string settled(const std::u32string& text, const LineChoices& choices) {
    const bool weighed = choices.size() == text.size();
    std::u32string out = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != U'ー' || i + 1 >= text.size() || scriptOf(text[i + 1]) != Script::Kanji) continue;
        const char32_t before = i > 0 ? text[i - 1] : 0;
        const Script script = scriptOf(before);
        const bool wordStart = script == Script::Kanji || CharScript::boundary(before);
        // `weighed` is tested before choices[i] is read: with a list of another size the index
        // could run past its end.
        const bool weighedOne = script == Script::Hiragana && weighed && probabilityOf(choices[i], U'一') > 0.0f;
        if (wordStart || weighedOne) out[i] = U'一';
    }
    return out;
}

} // namespace Velto::OCR::KanjiOne
