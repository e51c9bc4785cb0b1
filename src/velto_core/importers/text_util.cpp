/*
 * Text helpers for line-based sources: reading and splitting files, checking and converting UTF-8,
 * and reducing glosses and kana to comparable forms. They keep no state between calls apart from a
 * constant word list. The strict and the lenient side are separate: validUtf8 reports malformed
 * bytes, while toUtf32 replaces or decodes what it finds and never fails, so importers call
 * validUtf8 when damage must be noticed.
 */
#include "velto_core/importers/text_util.h"

#include <cctype>
#include <stdexcept>
#include <unordered_set>

#include "velto_core/importers/archive.h"

namespace Import::Text {

bool validUtf8(const std::string& s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length: 0xE6 >> 4 is 0xE, so three bytes. A
        // continuation byte in lead position gives 0 and fails, as does a sequence running past
        // the end. The empty string is valid.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > n) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

std::string readTextFile(const std::string& path) { return Archive::readDecompressed(path, Archive::kMaxLineBytes); }

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// n separators give n + 1 fields, empty ones included. "" gives one empty field, and text ending
// in a line break gives an empty last line, which callers have to skip.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

// Apostrophes and hyphens vanish without ending the word, and any other character that is not a
// letter or digit ends it: "to don't, e.g. x-ray" gives "dont" and "xray". The single letters e
// and g are in the filler list because "e.g." splits into them.
std::vector<std::string> glossWords(const std::string& gloss) {
    static const std::unordered_set<std::string> filler{"to", "a", "an", "the", "of", "be", "in", "on", "or",
                                                        "and", "for", "as", "at", "by", "e", "g", "etc"};
    std::vector<std::string> out;
    std::string word;
    auto flush = [&] {
        if (!word.empty() && !filler.count(word)) out.push_back(word);
        word.clear();
    };
    for (unsigned char c : gloss) {
        if (std::isalnum(c)) word += static_cast<char>(std::tolower(c));
        else if (c == '\'' || c == '-') continue;
        else flush();
    }
    // The last word has no separator after it.
    flush();
    return out;
}

std::u32string toUtf32(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c >> 5) == 0x6) { cp = c & 0x1F; len = 2; }
        else if ((c >> 4) == 0xE) { cp = c & 0x0F; len = 3; }
        else if ((c >> 3) == 0x1E) { cp = c & 0x07; len = 4; }
        else { out.push_back(0xFFFD); ++i; continue; }
        // A sequence cut off by the end of the string becomes a single U+FFFD and ends the
        // decoding.
        if (i + len > s.size()) { out.push_back(0xFFFD); break; }
        // Each continuation byte adds six bits: E6 97 A5 gives 0x6, then 0x197, then 0x65E5 (日).
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// The reverse of toUtf32's arithmetic: U+65E5 gives E6 97 A5. The range of the code point picks
// one to four bytes.
std::string toUtf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string toUtf8(const std::u32string& s) {
    std::string out;
    out.reserve(s.size() * 3);
    for (char32_t cp : s) out += toUtf8(cp);
    return out;
}

// Text that is empty or ends in a line break passes unchecked, so callers must detect an empty
// file themselves. The check is a plain function pointer, so a lambda passed here cannot capture
// anything.
void requireWholeLastLine(const std::string& text, const std::string& source, bool (*lineIsWhole)(const std::string&)) {
    if (text.empty() || text.back() == '\n') return;
    size_t start = text.find_last_of('\n');
    std::string last = text.substr(start == std::string::npos ? 0 : start + 1);
    // A cut can fall inside a character, so the bytes are checked before the columns.
    if (!validUtf8(last) || !lineIsWhole(last))
        throw std::runtime_error(source + " is cut off (its last line is incomplete)");
}

std::string katakanaToHiragana(const std::string& s) {
    std::u32string u = toUtf32(s);
    // The two kana blocks run parallel, 0x60 apart: カ U+30AB becomes か U+304B. The long-vowel mark
    // ー (U+30FC) lies outside the range and stays.
    for (auto& cp : u)
        if (cp >= 0x30A1 && cp <= 0x30F6) cp -= 0x60;
    return toUtf8(u);
}

} // namespace Import::Text
