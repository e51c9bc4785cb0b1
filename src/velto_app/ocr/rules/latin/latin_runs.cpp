#include "velto_app/ocr/rules/latin/latin_runs.h"

#include <algorithm>
#include <string_view>

#include "velto_app/ocr/rules/look_alikes/char_script.h"
#include "velto_app/ocr/rules/latin/latin_chars.h"

namespace Velto::OCR::LatinRuns {

namespace {

using LatinChars::alnum;
using LatinChars::digit;
using LatinChars::halfWidth;
using LatinChars::letter;
using LatinChars::lowerLetter;
using LatinChars::plainLetter;
using LatinChars::upperLetter;

using LatinChars::folded;
using LatinChars::fullWidth;
using LatinChars::in;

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
        if (mark != 0 && alnum(text[i - 1]) && alnum(text[i + 1])) text[i] = mark;
    }
    // Option hyphens: one or two dash-likes after a space or the line's start, then a word of
    // Latin letters (-v, --help).
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && text[i - 1] != U' ' && text[i - 1] != U'　') continue;
        std::size_t k = i;
        while (k < text.size() && k - i < 2 && (text[k] == U'-' || latinMark(text[k]) == U'-')) ++k;
        const bool word = k < text.size() && letter(text[k]) &&
                          (k + 1 == text.size() || letter(text[k + 1]) || text[k + 1] == U' ');
        if (k == i || !word) continue;
        for (std::size_t d = i; d < k; ++d) text[d] = U'-';
        i = k;
    }
}

// Letters and digits drawn alike, settled by the word of Latin letters or digits around them.
void lettersAndDigits(std::u32string& text, const LineChoices& choices) {
    const bool weighed = choices.size() == text.size();
    for (std::size_t start = 0; start < text.size();) {
        if (!alnum(text[start]) && text[start] != U'|') {
            ++start;
            continue;
        }
        std::size_t end = start;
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
// host of an address after "://" or an @ is lower-case where one letter alone stands up among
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
        for (std::size_t k = start; k < end && letters; ++k) {
            if (text[k] == U'[') opened = true;
            else if (text[k] == U']' && !opened) text[k] = U'/';
        }
        // The host starts after "://" or an e-mail address's @.
        const std::u32string run = text.substr(start, end - start);
        const std::size_t scheme = run.find(U"://"), at = run.find(U'@');
        const std::size_t host = scheme != std::u32string::npos ? scheme + 3 : at != std::u32string::npos ? at + 1 : run.size();
        if (host < run.size()) {
            std::size_t hostEnd = start + host;
            while (hostEnd < end && text[hostEnd] != U'/') ++hostEnd;
            for (std::size_t k = start + host + 1; k + 1 < hostEnd; ++k) {
                const bool alone = !upperLetter(text[k - 1]) && lowerLetter(text[k + 1]);
                if (upperLetter(text[k]) && alone) text[k] = text[k] - U'A' + U'a';
            }
        }
        start = end;
    }
}

// A Japanese line's Latin has no accents: the recogniser gives é and í for e and i drawn close
// to a neighbour's stroke, and ℃ for a c after a dot ("example.℃om").
void plainLetters(std::u32string& text) {
    bool japanese = false;
    for (char32_t c : text) japanese = japanese || CharScript::scriptOf(c) != CharScript::Script::Other;
    if (!japanese) return;
    const auto latinAt = [&](std::size_t i) { return i < text.size() && letter(text[i]); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool besideLatin = latinAt(i + 1) || (i > 0 && latinAt(i - 1));
        if (const char32_t p = plainLetter(text[i]); p != 0 && besideLatin) text[i] = p;
        else if (text[i] == U'℃' && i > 0 && (letter(text[i - 1]) || text[i - 1] == U'.') && i + 1 < text.size() &&
                 alnum(text[i + 1])) {
            text[i] = U'c';
        }
    }
}

// A version number (1.92.2): digits parted by two or more marks. The recogniser reads some of
// its dots as commas or full-width stops; a comma in a number whose groups are not thousands
// (three digits each) is a dot too.
void versionNumbers(std::u32string& text) {
    const auto separator = [](char32_t c) { return in(U".,．，", c); };
    for (std::size_t start = 0; start < text.size();) {
        if (!digit(text[start])) {
            ++start;
            continue;
        }
        // The number: digits with single marks between them.
        std::size_t end = start;
        int marks = 0;
        bool thousands = true;
        while (end < text.size()) {
            if (digit(text[end])) {
                ++end;
                continue;
            }
            if (!separator(text[end]) || end + 1 >= text.size() || !digit(text[end + 1])) break;
            std::size_t group = end + 1;
            while (group < text.size() && digit(text[group])) ++group;
            thousands = thousands && folded(text[end]) == U',' && group - end - 1 == 3;
            ++marks;
            end += 1;
        }
        if (marks >= 2 && !thousands) {
            for (std::size_t k = start; k < end; ++k) {
                if (separator(text[k])) text[k] = U'.';
            }
        }
        start = end;
    }
}

// A full-width colon between two half-width digits is the colon of a time (12:30), and a
// full-width digit beside a half-width one in a number is half-width too ("1.92.２").
void times(std::u32string& text) {
    const auto fullDigit = [](char32_t c) { return c >= U'０' && c <= U'９'; };
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == U'：' && digit(text[i - 1]) && digit(text[i + 1])) text[i] = U':';
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!fullDigit(text[i])) continue;
        const bool after = i >= 2 && in(U".:", text[i - 1]) && digit(text[i - 2]);
        const bool before = i + 2 < text.size() && in(U".:", text[i + 1]) && digit(text[i + 2]);
        if ((i > 0 && digit(text[i - 1])) || after || before) text[i] = folded(text[i]);
    }
}

// The host of an e-mail address has only dots between its words: a comma, colon or Japanese
// stop read there is a dot ("info@example:com"). So is one before the two or three lower-case
// letters that end a host ("example:com", "example,jp"); "std::string" and "key:value" stay.
void hostDots(std::u32string& text) {
    const std::size_t at = text.find(U'@');
    if (at != std::u32string::npos) {
        for (std::size_t i = at + 2; i + 1 < text.size() && (alnum(text[i]) || in(U".-,:。．", text[i])); ++i) {
            if (in(U",:。．", text[i]) && alnum(text[i - 1]) && letter(text[i + 1])) text[i] = U'.';
        }
    }
    for (std::size_t i = 3; i + 2 < text.size(); ++i) {
        if (!in(U",:", text[i]) || !letter(text[i - 1]) || !letter(text[i - 2]) || !letter(text[i - 3])) continue;
        std::size_t end = i + 1;
        while (end < text.size() && lowerLetter(text[end])) ++end;
        const bool endsRun = end == text.size() || !(alnum(text[end]) || in(U".:/-_", text[end]));
        if (end - i - 1 >= 2 && end - i - 1 <= 3 && endsRun && (i < 4 || !in(U",:", text[i - 4]))) text[i] = U'.';
    }
}

// Whether the word of letters [start, end) is part of an address, host or path: joined by a
// dot, an @ or a slash to another word of letters.
bool inAddress(const std::u32string& text, std::size_t start, std::size_t end) {
    const auto joins = [&](std::size_t mark, std::size_t next) {
        return mark < text.size() && in(U".@/", text[mark]) && next < text.size() && letter(text[next]);
    };
    // A space read after the mark is a wide letter's gap ("old. 10g").
    const bool gap = start >= 3 && text[start - 1] == U' ' && joins(start - 2, start - 3);
    return joins(end, end + 1) || (start >= 2 && joins(start - 1, start - 2)) || gap;
}

// In an address or path, a group of up to two 0s or 1s between letters is the letters drawn
// alike ("inf00", "c0m"), wherever other digits are; at the word's start, before its letters, in
// a word with no other digits ("/var/10g/"); at its end ("inf0@") only where the recogniser
// weighed the letters too (a version's "/v1/" stays).
void lettersInAddresses(std::u32string& text, const LineChoices& choices) {
    const bool weighedAll = choices.size() == text.size();
    const auto letterOf = [](char32_t d) { return d == U'0' ? U'o' : U'l'; };
    const auto weighed = [&](std::size_t from, std::size_t to) {
        if (!weighedAll) return false;
        for (std::size_t d = from; d < to; ++d) {
            if (probabilityOf(choices[d], letterOf(text[d])) <= 0.0f) return false;
        }
        return true;
    };
    for (std::size_t start = 0; start < text.size();) {
        if (!alnum(text[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        int letters = 0, digits = 0;
        for (; end < text.size() && alnum(text[end]); ++end) (letter(text[end]) ? letters : digits) += 1;
        // Its digits: only a group of 0s and 1s opening it.
        std::size_t opening = start;
        while (opening < end && (text[opening] == U'0' || text[opening] == U'1')) ++opening;
        const bool opens = opening > start && static_cast<int>(opening - start) == digits && opening < end &&
                           lowerLetter(text[opening]);
        if ((letters >= 2 * digits || opens) && inAddress(text, start, end)) {
            for (std::size_t i = start; i < end; ++i) {
                std::size_t k = i;
                while (k < end && (text[k] == U'0' || text[k] == U'1')) ++k;
                if (k == i || k - i > 2) continue;
                const bool before = i > start && letter(text[i - 1]), after = k < end && letter(text[k]);
                if ((before && after) || (opens && i == start) || ((before || after) && weighed(i, k))) {
                    for (std::size_t d = i; d < k; ++d) text[d] = letterOf(text[d]);
                }
                i = k;
            }
        }
        start = end;
    }
}

// An e-mail address without its @: the recogniser gave a letter (o, a, c) for it and weighed
// ＠ there. The address is a word of letters, the @, then a host with a dot.
void addressAt(std::u32string& text, const LineChoices& choices) {
    if (choices.size() != text.size() || text.find(U'@') != std::u32string::npos) return;
    std::size_t best = text.size();
    float bestWeight = 0.0f;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (!alnum(text[i - 1]) || !alnum(text[i + 1])) continue;
        const float weight = std::max(probabilityOf(choices[i], U'＠'), probabilityOf(choices[i], U'@'));
        if (weight <= bestWeight) continue;
        // A host with a dot follows.
        std::size_t k = i + 1;
        while (k < text.size() && (alnum(text[k]) || text[k] == U'-')) ++k;
        if (k + 1 < text.size() && text[k] == U'.' && letter(text[k + 1])) {
            best = i;
            bestWeight = weight;
        }
    }
    if (best < text.size()) text[best] = U'@';
}

} // namespace

std::u32string settled(const std::u32string& original, const LineChoices& choices) {
    std::u32string text = original;
    foldRuns(text);
    plainLetters(text);
    versionNumbers(text);
    times(text);
    marksBetweenLatin(text, original);
    lettersAndDigits(text, choices);
    lettersInAddresses(text, choices);
    addressAt(text, choices);
    hostDots(text);
    addresses(text);
    return text;
}

std::u32string withoutGapsInJapanese(const std::u32string& text) {
    bool latin = false;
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
