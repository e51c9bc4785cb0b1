#include "velto_app/ocr/rules/kana_size/small_kana_place.h"

#include <string_view>

#include "velto_app/ocr/rules/look_alikes/char_script.h"
#include "velto_app/ocr/rules/kana_size/line_end_kana.h"

namespace Velto::OCR::SmallKanaPlace {

namespace {

using CharScript::Script;
using CharScript::scriptOf;

bool among(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

bool tsu(char32_t c) { return c == U'っ' || c == U'ッ'; }

// What a small tsu never stands before: a katakana vowel, ン, ー or a small kana other than the
// tsu. A hiragana vowel may follow an exclamation (あっいた), so it is not among them.
bool neverAfterTsu(char32_t c) {
    if (among(U"アイウエオンんー", c)) return true;
    return LineEndKana::isSmall(c) && !tsu(c);
}

// The kana a small ゃ, ゅ or ょ may follow: the i row, and in loanwords フ, ヴ, テ and デ
// (フュージョン, ヴュー, テューバ, デュエット; ふゅ, てゅ in their hiragana readings).
bool yaRowFollows(char32_t c) { return among(U"きしちにひみりぎじぢびぴふゔてでキシチニヒミリギジヂビピフヴテデ", c); }

// Whether the small kana at `i` stands where writing never puts one.
bool misplaced(const std::u32string& text, std::size_t i) {
    const char32_t c = text[i];
    if (tsu(c)) return i + 1 < text.size() && neverAfterTsu(text[i + 1]);
    if (i == 0) return false;
    const char32_t before = text[i - 1];
    if (CharScript::boundary(before)) return true;
    if (!among(U"ゃゅょャュョ", c)) return false;
    // After a small kana other than the tsu it may be speech drawn out (ちっちゃゅう): left as read.
    // After a kanji never: neither the dictionary's words nor its example sentences hold one there.
    const Script script = scriptOf(before);
    if (script == Script::Kanji) return true;
    if (script != Script::Hiragana && script != Script::Katakana) return false;
    if (LineEndKana::isSmall(before) && !tsu(before)) return false;
    return !yaRowFollows(before);
}

// What a misplaced small kana is read as: the likeliest of the recogniser's choices there that is a
// full-size kana or a kanji (a hand-lettered 中 read as ゃ, weighed second), the full-size twin
// where it weighed none before that.
char32_t placedAs(char32_t small, const std::vector<CharChoice>& choices) {
    for (const CharChoice& choice : choices) {
        const Script script = scriptOf(choice.code);
        if (script == Script::Other || LineEndKana::isSmall(choice.code) || choice.code == U'ー') continue;
        return choice.code;
    }
    return LineEndKana::twinOf(small);
}

} // namespace

std::u32string settled(const std::u32string& text, const LineChoices& choices) {
    const bool weighed = choices.size() == text.size();
    std::u32string out = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!LineEndKana::isSmall(text[i]) || !misplaced(text, i)) continue;
        out[i] = weighed ? placedAs(text[i], choices[i]) : LineEndKana::twinOf(text[i]);
    }
    return out;
}

} // namespace Velto::OCR::SmallKanaPlace
