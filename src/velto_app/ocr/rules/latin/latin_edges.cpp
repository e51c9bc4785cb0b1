#include "velto_app/ocr/rules/latin/latin_edges.h"

#include <algorithm>
#include <string_view>

#include "velto_app/ocr/rules/look_alikes/char_script.h"
#include "velto_app/ocr/rules/latin/latin_chars.h"

namespace Velto::OCR::LatinEdges {

namespace {

using CharScript::japanese;
using CharScript::Script;
using CharScript::scriptOf;

using LatinChars::alnum;
using LatinChars::digit;
using LatinChars::halfWidth;
using LatinChars::letter;
using LatinChars::lowerLetter;
using LatinChars::upperLetter;
bool kana(char32_t c) { return scriptOf(c) == Script::Hiragana || scriptOf(c) == Script::Katakana; }
bool kanaOrKanji(char32_t c) { return scriptOf(c) != Script::Other; }
bool colon(char32_t c) { return c == U':' || c == U'：'; }

// How surely the recogniser must have seen a colon where it read a space for the space to be one.
constexpr float kColonSeen = 0.2f;

// Full-width signs, whose em holds its own blank.
bool fullWidthSign(char32_t c) {
    return std::u32string_view(U"：；、。，．！？「」『』（）【】［］〈〉《》").find(c) != std::u32string_view::npos;
}

// The likeliest choice that passes `wanted`, or 0.
template <typename Wanted>
char32_t likeliest(const std::vector<CharChoice>& choices, Wanted wanted) {
    char32_t best = 0;
    float weight = 0.0f;
    for (const CharChoice& c : choices) {
        if (wanted(c.code) && c.probability > weight) best = c.code, weight = c.probability;
    }
    return best;
}

bool holdsJapanese(const std::u32string& text) {
    for (char32_t c : text) {
        if (kanaOrKanji(c)) return true;
    }
    return false;
}

} // namespace

std::u32string lettersAtTheEdge(const std::u32string& original, const LineChoices& choices) {
    if (choices.size() != original.size() || !holdsJapanese(original)) return original;
    std::u32string text = original;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char32_t next = i + 1 < text.size() ? original[i + 1] : 0;
        if (!lowerLetter(original[i]) || !kana(original[i - 1])) continue;
        // A word of Japanese ends at the sign: the letter is its last kana drawn alike, unless
        // that kana is the one before it, read a second time ("せt").
        if (next == U' ' || colon(next) || fullWidthSign(next)) {
            if (const char32_t k = likeliest(choices[i], kana); k != 0 && k != original[i - 1]) text[i] = k;
        }
    }
    for (std::size_t i = 2; i + 2 < text.size(); ++i) {
        if (!letter(original[i]) || original[i - 1] != U' ' || original[i + 1] != U' ') continue;
        if (!japanese(original[i - 2]) || !halfWidth(original[i + 2])) continue;
        if (const char32_t c = likeliest(choices[i], colon); c != 0) text[i] = U'：';
    }
    // A space between Japanese and Latin where the recogniser saw a colon: the sign's mark,
    // which the decoder let go for the blank around it.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (original[i] != U' ' || !japanese(original[i - 1])) continue;
        if (original[i + 1] != U' ' && !halfWidth(original[i + 1])) continue;
        const float seen = std::max(probabilityOf(choices[i], U'：'), probabilityOf(choices[i], U':'));
        if (seen >= kColonSeen) text[i] = U'：';
    }
    return text;
}

std::u32string marksAndSpaces(const std::u32string& text) {
    if (!holdsJapanese(text)) return text;
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        const char32_t before = out.empty() ? 0 : out.back();
        const char32_t after = i + 1 < text.size() ? text[i + 1] : 0;
        if (c == U' ' && (fullWidthSign(before) || fullWidthSign(after))) continue;
        // A colon after Japanese with a space read beside it: the full-width one, its blank read.
        if (c == U':' && (before == U' ' || after == U' ')) {
            std::size_t back = out.size();
            while (back > 0 && out[back - 1] == U' ') --back;
            if (back > 0 && kanaOrKanji(out[back - 1])) {
                out.resize(back);
                out += U'：';
                continue;
            }
        }
        out += c;
    }
    // A path, host or e-mail address: a word of Latin holding a slash or an @ has no spaces
    // after its dots and slashes ("config. ini", "example. com").
    for (std::size_t i = 1; i + 1 < out.size(); ++i) {
        if (out[i] != U' ' || (out[i - 1] != U'.' && out[i - 1] != U'/') || !alnum(out[i + 1])) continue;
        std::size_t start = i;
        while (start > 0 && halfWidth(out[start - 1])) --start;
        const std::u32string_view word(out.data() + start, i - start);
        if (word.find_first_of(U"/@") != std::u32string_view::npos) out.erase(i--, 1);
    }
    // An address: from "://" to the first character that is neither Latin nor a space. Its
    // host is lower-case: a capital alone among lower-case letters is drawn alike (an l read as
    // I, ".Jp"). A "!" in it is a slash cut short, as the line's last one often is ("ja!").
    // A space read in the host's first word, before its first dot, is a wide letter's gap
    // ("https://I ibrary.example").
    for (std::size_t at = out.find(U"://"); at != std::u32string::npos; at = out.find(U"://", at + 3)) {
        std::size_t word = at + 3;
        while (word < out.size() && alnum(out[word])) ++word;
        std::size_t rest = word + 1;
        while (rest < out.size() && alnum(out[rest])) ++rest;
        const bool gap = word > at + 3 && word < out.size() && out[word] == U' ' && rest > word + 1 &&
                         rest < out.size() && out[rest] == U'.';
        if (gap) out.erase(word, 1);
        bool inHost = true;
        for (std::size_t i = at + 3; i < out.size() && halfWidth(out[i]); ++i) {
            if (out[i] == U'!') out[i] = U'/';
            if (out[i] == U'/') inHost = false;
            const bool capital = upperLetter(out[i]);
            const bool alone = (i == at + 3 || !letter(out[i - 1]) || lowerLetter(out[i - 1])) && i + 1 < out.size() &&
                               lowerLetter(out[i + 1]);
            if (inHost && capital && alone) out[i] = out[i] == U'I' ? U'l' : out[i] - U'A' + U'a';
        }
    }
    // A number's dot read twice, as a dot and a comma side by side ("1.,2.3").
    for (std::size_t i = 1; i + 2 < out.size(); ++i) {
        const auto mark = [](char32_t c) { return c == U'.' || c == U','; };
        if (digit(out[i - 1]) && mark(out[i]) && mark(out[i + 1]) && out[i] != out[i + 1] && digit(out[i + 2])) {
            out.erase(i, 1);
            out[i] = U'.';
        }
    }
    // A full stop after Japanese at the line's end or before more Japanese: the Japanese one.
    for (std::size_t i = 1; i < out.size(); ++i) {
        const bool ends = i + 1 == out.size() || kanaOrKanji(out[i + 1]);
        if (out[i] == U'.' && kanaOrKanji(out[i - 1]) && ends) out[i] = U'。';
    }
    return out;
}

} // namespace Velto::OCR::LatinEdges
