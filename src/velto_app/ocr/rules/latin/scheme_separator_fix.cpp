#include "velto_app/ocr/rules/latin/scheme_separator_fix.h"

#include <array>
#include <string_view>

#include "velto_app/ocr/rules/latin/latin_chars.h"

namespace Velto::OCR::SchemeSeparator {

namespace {

using LatinChars::letter;

char32_t lower(char32_t c) { return LatinChars::upperLetter(c) ? c - U'A' + U'a' : c; }

bool colonLike(char32_t c) { return std::u32string_view(U":;：；").find(c) != std::u32string_view::npos; }

bool slashLike(char32_t c) { return std::u32string_view(U"/／lI|1!ｌ｜").find(c) != std::u32string_view::npos; }

bool knownScheme(const std::u32string& letters) {
    static const std::array<std::u32string_view, 10> kSchemes{U"http", U"https", U"ftp",  U"ftps", U"sftp",
                                                             U"file", U"ssh",   U"git",  U"ws",   U"wss"};
    for (std::u32string_view s : kSchemes) {
        if (letters == s) return true;
    }
    return false;
}

// A scheme that always takes two slashes, then the two without the colon ("https//"): the colon
// the recogniser lost.
void colonsLost(std::u32string& text) {
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] != U'/' || text[i + 1] != U'/' || !letter(text[i - 1])) continue;
        std::size_t start = i;
        while (start > 0 && letter(text[start - 1])) --start;
        if (start > 0 && (LatinChars::alnum(text[start - 1]) || text[start - 1] == U'_')) continue;
        std::u32string letters;
        for (std::size_t k = start; k < i; ++k) letters += lower(text[k]);
        if (!knownScheme(letters) || letters == U"file") continue;
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(i), U':');
        i += 2;
    }
}

} // namespace

// The end of the separator that starts at `i` after a scheme known to take "//": colon-like
// characters (the first one read otherwise where `colonFirst`), then slashes and bars. 0 when
// the characters there are not one.
std::size_t separatorEnd(const std::u32string& text, std::size_t i, bool colonFirst) {
    const auto bar = [](char32_t c) { return std::u32string_view(U"/／|｜").find(c) != std::u32string_view::npos; };
    std::size_t k = i;
    if (colonFirst && !colonLike(text[k])) ++k;
    while (k < text.size() && k - i < 2 && colonLike(text[k])) ++k;
    const std::size_t colons = k - i;
    while (k < text.size() && k - i - colons < 3 && bar(text[k])) ++k;
    return colons > 0 && k > i + colons ? k : 0;
}

std::u32string settled(const std::u32string& text, const LineChoices& choices) {
    const bool weighed = choices.size() == text.size();
    std::u32string out;
    std::size_t copied = 0;
    // A colon drawn with a thin dot is also read as "!" ("https!//"); so it is where ':' was weighed.
    const auto colonAt = [&](std::size_t i) {
        return colonLike(text[i]) || (weighed && text[i] == U'!' && probabilityOf(choices[i], U':') > 0.0f);
    };
    // After a known scheme an l after ":/" is the host's first letter unless the recogniser
    // weighed the slash as much: the slash lost is mended below ("https:/library" is not
    // "https://ibrary"). A capital I is the slash: a host is lower-case.
    const auto hostLetterAt = [&](std::size_t i) {
        if (!weighed || (text[i] != U'l' && text[i] != U'ｌ')) return false;
        // Of two l's there, the first is the slash wherever the recogniser weighed one.
        const bool doubled = i + 1 < text.size() && text[i + 1] == text[i];
        if (doubled) return probabilityOf(choices[i], U'/') <= 0.0f;
        return probabilityOf(choices[i], U'/') < probabilityOf(choices[i], text[i]);
    };
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (!colonAt(i) || !letter(text[i - 1]) || text.compare(i, 3, U"://") == 0) continue;
        std::size_t start = i;
        while (start > 0 && letter(text[start - 1])) --start;
        // The scheme is a word of its own: "xhttp;//" is not one.
        if (start > 0 && (LatinChars::digit(text[start - 1]) || text[start - 1] == U'_')) continue;
        std::u32string letters;
        for (std::size_t k = start; k < i; ++k) letters += lower(text[k]);
        // The schemes that always take two slashes.
        const bool twoSlashes = knownScheme(letters) && letters != U"file";
        std::size_t end = 0;
        if (i + 2 < text.size() && slashLike(text[i + 1]) && slashLike(text[i + 2]) &&
            !(twoSlashes && hostLetterAt(i + 2))) {
            const bool seen = weighed && probabilityOf(choices[i], U':') > 0.0f &&
                              probabilityOf(choices[i + 1], U'/') > 0.0f && probabilityOf(choices[i + 2], U'/') > 0.0f;
            // With ":/" read right, a letter after it is more likely the host than a slash (or,
            // after file:, a path: "file:/etc").
            const bool rightSoFar = text[i] == U':' && text[i + 1] == U'/';
            if ((knownScheme(letters) && !rightSoFar) || seen) end = i + 3;
        }
        // A stroke of the two slashes read twice, the second slash after it ("https:]I/").
        const bool twice = i + 3 < text.size() && slashLike(text[i + 1]) && slashLike(text[i + 2]) &&
                           (text[i + 3] == U'/' || text[i + 3] == U'／');
        if (twice && twoSlashes) end = i + 4;
        // A slash lost or a colon doubled ("https:/example", "https;://"): only after the
        // schemes that always take two slashes.
        if (end == 0 && twoSlashes) end = separatorEnd(text, i, colonAt(i));
        if (end == 0) continue;
        out.append(text, copied, i - copied);
        out += U"://";
        copied = end;
        i = end - 1;
    }
    out.append(text, copied, std::u32string::npos);
    colonsLost(out);
    return out;
}

} // namespace Velto::OCR::SchemeSeparator
