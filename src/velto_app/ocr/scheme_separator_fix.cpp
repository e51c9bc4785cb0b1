/*
 * Restores "://" after a URL scheme where the colon or the slashes were read as characters that
 * look like them. settled finds such a triple, collects the letters before it, and rewrites it if
 * they spell a known scheme or if the recogniser itself gave the right characters some probability
 * at all three places.
 */
#include "velto_app/ocr/scheme_separator_fix.h"

#include <array>
#include <string_view>

namespace Velto::OCR::SchemeSeparator {

namespace {

bool asciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

char32_t lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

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

} // namespace

std::u32string settled(const std::u32string& text, const LineChoices& choices) {
    // Choices of another length cannot be matched to the characters; the list of schemes then
    // decides alone.
    const bool weighed = choices.size() == text.size();
    std::u32string out = text;
    for (std::size_t i = 1; i + 2 < text.size(); ++i) {
        if (!colonLike(text[i]) || !slashLike(text[i + 1]) || !slashLike(text[i + 2])) continue;
        if (text.compare(i, 3, U"://") == 0 || !asciiLetter(text[i - 1])) continue;
        std::size_t start = i;
        while (start > 0 && asciiLetter(text[start - 1])) --start;
        // The scheme is a word of its own: "xhttp;//" is not one.
        if (start > 0 && ((text[start - 1] >= U'0' && text[start - 1] <= U'9') || text[start - 1] == U'_')) continue;
        std::u32string letters;
        for (std::size_t k = start; k < i; ++k) letters += lower(text[k]);
        const bool seen = weighed && probabilityOf(choices[i], U':') > 0.0f &&
                          probabilityOf(choices[i + 1], U'/') > 0.0f && probabilityOf(choices[i + 2], U'/') > 0.0f;
        if (!knownScheme(letters) && !seen) continue;
        // "file:/etc" names a path with one slash.
        if (letters == U"file" && text[i] == U':' && text[i + 1] == U'/' && !seen) continue;
        out.replace(i, 3, U"://");
        i += 2;
    }
    return out;
}

} // namespace Velto::OCR::SchemeSeparator
