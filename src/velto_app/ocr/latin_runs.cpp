/*
 * Corrects the Latin words, numbers and addresses inside a recognised line, where full-width
 * forms, Japanese marks or look-alike characters stand in for the right ones. The main entry
 * copies the line and sends it through four passes, the later ones building on what the earlier
 * ones wrote. Every pass overwrites characters in place and none adds or removes one, so an index
 * means the same character in the original, the working text and the recogniser's choices. Closing
 * up gaps between Japanese characters is a separate step outside that chain, and it can shorten
 * the text.
 */
#include "velto_app/ocr/latin_runs.h"

#include <string_view>

#include "velto_app/ocr/char_script.h"

namespace Velto::OCR::LatinRuns {

namespace {

bool lowerLetter(char32_t c) { return c >= U'a' && c <= U'z'; }
bool upperLetter(char32_t c) { return c >= U'A' && c <= U'Z'; }
bool letter(char32_t c) { return lowerLetter(c) || upperLetter(c); }
bool digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool alnum(char32_t c) { return letter(c) || digit(c); }
// The space is left out, so it ends a run and each word is judged by itself.
bool halfWidth(char32_t c) { return c > U' ' && c < 0x7F; }
bool fullWidth(char32_t c) { return c >= 0xFF01 && c <= 0xFF5E; }
// The two blocks run in the same order, a fixed distance apart: Ａ is 0xFF21, and less 0xFEE0 that
// is 0x41, A.
char32_t folded(char32_t c) { return fullWidth(c) ? c - 0xFEE0 : c; }
bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// The Latin mark a Japanese character between two Latin ones stands for, or 0.
char32_t latinMark(char32_t c) {
    if (in(U"ー一－‐", c)) return U'-';
    if (in(U"。", c)) return U'.';
    if (in(U"ノ", c)) return U'/';
    return 0;
}

// Full-width forms in runs of Latin that are mostly half-width or hold "://".
void foldRuns(std::u32string& text) {
    for (std::size_t start = 0; start < text.size();) {
        if (!halfWidth(text[start]) && !fullWidth(text[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        int half = 0, full = 0;
        bool address = false;
        while (end < text.size() && (halfWidth(text[end]) || fullWidth(text[end]))) {
            const char32_t c = folded(text[end]);
            // Only letters vote; digits and marks are folded along with their run. "ＡBC" counts
            // half 2, full 1 and becomes "ABC"; "ＡＢc" counts 1 and 2 and stays.
            if (letter(c)) (halfWidth(text[end]) ? half : full) += 1;
            if (c == U':' && end + 1 < text.size() && folded(text[end + 1]) == U'/') address = true;
            ++end;
        }
        if ((half >= 2 && half >= full) || (address && half + full >= 2)) {
            for (std::size_t k = start; k < end; ++k) text[k] = folded(text[k]);
        }
        start = end;
    }
}

void marksBetweenLatin(std::u32string& text, const std::u32string& original) {
    for (std::size_t i = 1; i + 1 < original.size(); ++i) {
        const char32_t mark = latinMark(original[i]);
        // The neighbours are tested after folding. Two marks in a row ("aーーb") both stay, as each
        // has the other for a neighbour.
        if (mark != 0 && alnum(text[i - 1]) && alnum(text[i + 1])) text[i] = mark;
    }
    // Option hyphens: one or two dash-likes after a space or the line's start, then a word of
    // Latin letters (-v, --help).
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && text[i - 1] != U' ' && text[i - 1] != U'　') continue;
        std::size_t k = i;
        while (k < text.size() && k - i < 2 && (text[k] == U'-' || latinMark(text[k]) == U'-')) ++k;
        // "-v" and "--help" pass; "-1" and "-v2" do not. Of three dashes the third stands where
        // the letter should, so they stay too.
        const bool word = k < text.size() && letter(text[k]) &&
                          (k + 1 == text.size() || letter(text[k + 1]) || text[k + 1] == U' ');
        if (k == i || !word) continue;
        for (std::size_t d = i; d < k; ++d) text[d] = U'-';
        i = k;
    }
}

// Letters and digits drawn alike, settled by the word of Latin letters or digits around them.
void lettersAndDigits(std::u32string& text, const LineChoices& choices) {
    // Choices of another length cannot be matched to the characters, so they are ignored and never
    // indexed.
    const bool weighed = choices.size() == text.size();
    for (std::size_t start = 0; start < text.size();) {
        if (!alnum(text[start]) && text[start] != U'|') {
            ++start;
            continue;
        }
        std::size_t end = start;
        // Counted over the whole word before anything in it is replaced; a | counts as neither.
        int letters = 0, digits = 0;
        while (end < text.size() && (alnum(text[end]) || text[end] == U'|')) {
            letters += letter(text[end]) ? 1 : 0;
            digits += digit(text[end]) ? 1 : 0;
            ++end;
        }
        for (std::size_t i = start; i < end; ++i) {
            const char32_t c = text[i];
            const bool inside = i > start && i + 1 < end;
            if (!inside) continue;
            const char32_t before = text[i - 1], after = text[i + 1];
            // A digit may be the word's only one, itself: "he1p" (3 letters, 1 digit) becomes
            // "help", while "a1b2c" keeps both. A | allows no digit at all.
            if ((digit(c) || c == U'|') && letters >= 2 && digits <= (digit(c) ? 1 : 0) && letter(before) &&
                letter(after)) {
                // A word of letters with this one digit in it.
                const bool upper = upperLetter(before) && upperLetter(after);
                if (c == U'1' || c == U'|') text[i] = upper ? U'I' : U'l';
                else if (c == U'0') text[i] = upper ? U'O' : U'o';
            } else if (letter(c) && letters == 1 && digits >= 2 && digit(before) && digit(after)) {
                // A number with this one letter in it.
                if (c == U'O' || c == U'o') text[i] = U'0';
                else if (c == U'l' || c == U'I') text[i] = U'1';
            } else if (c == U'I' && lowerLetter(before) && lowerLetter(after) && weighed &&
                       probabilityOf(choices[i], U'l') > 0.0f) {
                text[i] = U'l';
            }
        }
        start = end;
    }
}

// Inside a run of Latin: a ] with no [ before it is a slash drawn thin ("org]docs"), and the
// host of an address after "://" is lower-case where one letter alone stands up among
// lower-case ones (".Org").
void addresses(std::u32string& text) {
    for (std::size_t start = 0; start < text.size();) {
        if (!halfWidth(text[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        bool opened = false, letters = false;
        for (; end < text.size() && halfWidth(text[end]); ++end) letters = letters || letter(text[end]);
        // Without a letter in the run ("1]2") the bracket stays. After the first [ every later ]
        // stays as well.
        for (std::size_t k = start; k < end && letters; ++k) {
            if (text[k] == U'[') opened = true;
            else if (text[k] == U']' && !opened) text[k] = U'/';
        }
        const std::size_t scheme = text.substr(start, end - start).find(U"://");
        if (scheme != std::u32string::npos) {
            std::size_t hostEnd = start + scheme + 3;
            while (hostEnd < end && text[hostEnd] != U'/') ++hostEnd;
            // Starts at the host's second character and stops before its last, so both neighbours
            // lie within the host. In ".Org" the O follows a dot and precedes r, so it is lowered;
            // in "exAMple" neither capital is.
            for (std::size_t k = start + scheme + 4; k + 1 < hostEnd; ++k) {
                const bool alone = !upperLetter(text[k - 1]) && lowerLetter(text[k + 1]);
                if (upperLetter(text[k]) && alone) text[k] = text[k] - U'A' + U'a';
            }
        }
        start = end;
    }
}

} // namespace

std::u32string settled(const std::u32string& original, const LineChoices& choices) {
    std::u32string text = original;
    foldRuns(text);
    marksBetweenLatin(text, original);
    lettersAndDigits(text, choices);
    addresses(text);
    return text;
}

std::u32string withoutGapsInJapanese(const std::u32string& text) {
    bool latin = false;
    // Two half-width letters side by side are needed; otherwise the line keeps its spaces.
    for (std::size_t i = 0; i + 1 < text.size() && !latin; ++i) latin = letter(text[i]) && letter(text[i + 1]);
    if (!latin) return text;
    const auto kanaOrKanji = [](char32_t c) { return CharScript::scriptOf(c) != CharScript::Script::Other; };
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool gap = text[i] == U' ' && i > 0 && i + 1 < text.size() && kanaOrKanji(text[i - 1]) &&
                         kanaOrKanji(text[i + 1]);
        if (!gap) out += text[i];
    }
    return out;
}

} // namespace Velto::OCR::LatinRuns
